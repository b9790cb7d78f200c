// numyx register-browsers: tells Chromium and Firefox, for this user, where the native
// host of this build is, so that the extension can reach the stores.
#include "BrowserHosts.h"
#include "Command.h"

#include <QFileInfo>

namespace {

class RegisterBrowsers : public Command {
public:
    RegisterBrowsers()
        : Command(QStringLiteral("register-browsers"),
                  QStringLiteral("write the host manifests with which Chromium and Firefox start "
                                 "this build's native host for the extension (--unregister: "
                                 "remove them)"),
                  {}, {{QStringLiteral("unregister"), QStringLiteral("remove the manifests")}}) {}

protected:
    int execute(const Line& line, Session&) const override {
        namespace hosts = dv::browserhosts;
        if (line.isSet(QStringLiteral("unregister"))) {
            const auto removed = hosts::unregisterForUser();
            if (!removed)
                throw Refusal{removed.error().text};
            for (const QString& f : *removed)
                out(QStringLiteral("removed ") + f + QLatin1Char('\n'));
            return 0;
        }
        // The host beside this numyx: the build tree's or the installed one.
        const QString host = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                             QLatin1Char('/') + hosts::kHostProgram;
        if (!QFileInfo(host).isExecutable())
            throw Refusal{QStringLiteral("there is no native host at %1").arg(host)};
        const auto written = hosts::registerForUser(host);
        if (!written)
            throw Refusal{written.error().text};
        for (const QString& f : *written)
            out(QStringLiteral("wrote ") + f + QLatin1Char('\n'));
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeRegisterBrowsers() {
    return std::make_unique<RegisterBrowsers>();
}
