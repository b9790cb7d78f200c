/*
 * Runs one bulk upload at a time on a worker thread and keeps at most one further request waiting.
 * The worker posts its progress and its end back as queued calls, so it never touches m_status or
 * m_current itself. ended() joins the thread, reports the result and launches the waiting request.
 */
#include "BackgroundUpload.h"

#include <QCoreApplication>

namespace dv {

BackgroundUpload& BackgroundUpload::instance() {
    static BackgroundUpload runner;
    return runner;
}

BackgroundUpload::BackgroundUpload() {
    qRegisterMetaType<dv::UploadRun>();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &BackgroundUpload::stop);
}

BackgroundUpload::~BackgroundUpload() {
    stop();
}

void BackgroundUpload::start(com::ComPtr<IXDatabase> archive, UploadVariant variant,
                             QObject* context, Done done) {
    if (!archive)
        return;
    Request request{std::move(archive), variant, context, context != nullptr, std::move(done)};
    if (m_running) {
        // A single slot: with A running, starting B and then C leaves only C waiting, and B's done
        // is never called.
        m_next = std::move(request);
        return;
    }
    launch(std::move(request));
}

void BackgroundUpload::launch(Request request) {
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (m_thread.joinable())
        m_thread.join();
    m_cancel = false;
    m_running = true;
    const com::ComPtr<IXDatabase> archive = request.archive;
    const UploadVariant variant = request.variant;
    m_current = std::move(request);
    m_status = QStringLiteral("Uploading");
    emit started();
    // The thread shows no wait cursor and no UI: what it has to say goes back to the
    // window's thread through queued calls.
    m_thread = std::thread([this, archive, variant] {
        const UploadRun run = bulkUpload(
            *archive, variant, nullptr,
            [this](int sent, int pending) {
                QMetaObject::invokeMethod(
                    this,
                    [this, sent, pending] {
                        m_status =
                            QStringLiteral("Uploading: %1 sent, %2 pending").arg(sent).arg(pending);
                        emit progressed(sent, pending);
                    },
                    Qt::QueuedConnection);
            },
            &m_cancel);
        QMetaObject::invokeMethod(
            this, [this, run] { ended(run); }, Qt::QueuedConnection);
    });
}

void BackgroundUpload::ended(const UploadRun& run) {
    // stop() may have run while this call was queued; the run is then already cleared away.
    if (!m_running)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    // Taken out before the signal, since a slot that calls start() would overwrite m_current.
    std::optional<Request> done = std::move(m_current);
    m_current.reset();
    m_status = uploadOutcome(run);
    if (run.cancelled)
        m_status += QStringLiteral(" (cancelled)");
    else if (run.stopped)
        m_status += QStringLiteral("\n") + run.error;
    emit finished(run);
    // hasContext tells a request made without a context, which is still called back, from one
    // whose context has since become null.
    if (done && done->done && (!done->hasContext || done->context))
        done->done(run);
    // A slot or the callback may have started a run; m_next then waits for that one to end.
    if (m_next && !m_running) {
        Request next = std::move(*m_next);
        m_next.reset();
        launch(std::move(next));
    }
}

void BackgroundUpload::cancel() {
    // Dropped too, or ended() would launch it after the cancelled run.
    m_next.reset();
    m_cancel = true;
}

void BackgroundUpload::stop() {
    cancel();
    if (m_thread.joinable())
        m_thread.join();
    // The queued end of the run may never be delivered now.
    m_running = false;
    m_current.reset();
}

} // namespace dv
