// numyx upload: sends every unsent word to the upload server, as the toolbar or the
// maintenance page does.
#include "Archive.h"
#include "Command.h"
#include "Session.h"

namespace {

class Upload : public Command {
public:
    Upload()
        : Command(QStringLiteral("upload"),
                  QStringLiteral("send every unsent word to the upload server"), {},
                  {{QStringLiteral("maintenance"),
                    QStringLiteral("send word=value pairs, as the maintenance page does")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const auto variant = line.isSet(QStringLiteral("maintenance"))
                                 ? dv::UploadVariant::MaintenancePage
                                 : dv::UploadVariant::Toolbar;
        // numyx's own run beside the library: no wait cursor, settings read afresh.
        const dv::UploadRun run = dv::bulkUpload(session.archive(), variant, nullptr);
        out(QStringLiteral("%1 of %2 pending words sent\n").arg(run.delivered).arg(run.pending));
        return reportUpload(run);
    }
};

} // namespace

std::unique_ptr<Command> makeUpload() {
    return std::make_unique<Upload>();
}
