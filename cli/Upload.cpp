// numyx upload: sends every unsent word to the upload server, as the toolbar or the
// maintenance page does.
#include "Archive.h"
#include "Command.h"
#include "Progress.h"
#include "Session.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int) {
    g_interrupted = true;
}

// Ctrl+C ends the run after the word in flight, its marks kept; a second Ctrl+C ends the
// program at once, as usual.
class InterruptStopsTheRun {
public:
    InterruptStopsTheRun() {
        g_interrupted = false;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptStopsTheRun() { ::sigaction(SIGINT, &m_previous, nullptr); }
    InterruptStopsTheRun(const InterruptStopsTheRun&) = delete;
    InterruptStopsTheRun& operator=(const InterruptStopsTheRun&) = delete;

private:
    struct sigaction m_previous {};
};

class Upload : public Command {
public:
    Upload()
        : Command(QStringLiteral("upload"),
                  QStringLiteral("send every unsent word to the upload server (Ctrl+C stops "
                                 "after the word in flight)"),
                  {},
                  {{QStringLiteral("maintenance"),
                    QStringLiteral("send word=value pairs, as the maintenance page does")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const auto variant = line.isSet(QStringLiteral("maintenance"))
                                 ? dv::UploadVariant::MaintenancePage
                                 : dv::UploadVariant::Toolbar;
        // numyx's own run beside the library: no wait cursor, settings read afresh.
        dv::IXDatabase& archive = session.archive();
        dv::UploadRun run;
        {
            const InterruptStopsTheRun interrupt;
            ProgressLine progress;
            run = dv::bulkUpload(
                archive, variant, nullptr,
                [&](int sent, int pending) {
                    progress.show(
                        QStringLiteral("uploading: %1 of %2 words sent").arg(sent).arg(pending),
                        sent == 0 || sent == pending);
                },
                &g_interrupted);
        }
        out(dv::uploadOutcome(run) + QLatin1Char('\n'));
        return reportUpload(run);
    }
};

} // namespace

std::unique_ptr<Command> makeUpload() {
    return std::make_unique<Upload>();
}
