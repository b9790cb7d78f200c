// numyx prefs set: changes a setting as the preferences page does.
#include "Archive.h"
#include "Command.h"
#include "Prefs.h"
#include "Session.h"
#include "prefs/PreferenceStore.h"
#include "prefs/UploadMode.h"

namespace {

// Checks the setting's name, then takes one of three paths. UploadImmediate and Server go through
// shared routines because changing them also affects the words in the archive; the other settings
// are plain writes to the preference store. Only the first path can return a status other than 0.
class PrefsSet : public Command {
public:
    PrefsSet()
        : Command(QStringLiteral("prefs set"),
                  QStringLiteral("change a setting (a new Server marks every word as not sent; "
                                 "UploadImmediate True sends every pending word; "
                                 "CountAllLetters True counts every letter, not only A-Z)"),
                  {{QStringLiteral("NAME")}, {QStringLiteral("VALUE")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const QString& name = line.positional[0];
        const QString& value = line.positional[1];
        expectSetting(name);
        // Only the exact text "True" turns the mode on; "true" or "1" is passed on as off.
        if (name == dv::kUploadImmediateValue) {
            // numyx keeps no upload flag of its own: the setting is all there is.
            const dv::UploadRun run =
                dv::storeUploadMode(value == QLatin1String("True"), &session.archive(), nullptr);
            return reportUpload(run);
        }
        if (name == dv::kServerValue) {
            const auto change = dv::flows::changeServer(&session.archive(), value);
            // Storing and marking are reported apart: when marking fails, the new server is
            // already stored.
            if (!change.stored)
                throw Refusal{QStringLiteral("cannot write the setting %1").arg(name)};
            refuseOnFailure(change.marked, "marking the words");
            return 0;
        }
        // Page and CountAllLetters arrive here, and neither opens the archive.
        if (!dv::productPreferences().WriteString(dv::kPreferencesSection, name, value))
            throw Refusal{QStringLiteral("cannot write the setting %1").arg(name)};
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makePrefsSet() {
    return std::make_unique<PrefsSet>();
}
