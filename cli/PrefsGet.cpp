// numyx prefs get: one setting as stored, or its default.
#include "Command.h"
#include "Prefs.h"
#include "prefs/PreferenceStore.h"

namespace {

// Checks the name, then prints the stored value, with the setting's default handed to the store as
// the fallback.
class PrefsGet : public Command {
public:
    PrefsGet()
        : Command(QStringLiteral("prefs get"),
                  QStringLiteral("NAME: Server, Page, UploadImmediate or CountAllLetters"),
                  {{QStringLiteral("NAME")}}) {}

protected:
    int execute(const Line& line, Session&) const override {
        const QString& name = line.positional[0];
        // Must come before the read: settingDefault() answers "False" for a name it does not know,
        // which would look like a real setting.
        expectSetting(name);
        out(dv::productPreferences().ReadString(dv::kPreferencesSection, name,
                                                settingDefault(name)) +
            QLatin1Char('\n'));
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makePrefsGet() {
    return std::make_unique<PrefsGet>();
}
