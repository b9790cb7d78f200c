#pragma once

#include "BulkUpload.h"
#include "platform/component/Unknown.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace dv {

// Bulk uploads off the window's thread, one at a time for the process: the browser stays
// usable while a run goes on, hears its progress, can cancel it, and quitting cancels it
// after the word in flight with its marks kept. The archive is shared safely: its
// operations run one at a time among threads.
class BackgroundUpload : public QObject {
    Q_OBJECT
public:
    // What a caller hears when its run has ended, on the thread that started it.
    using Done = std::function<void(const UploadRun&)>;

    // The runner of this copy of the library; made on first use, on the window's thread.
    static BackgroundUpload& instance();
    ~BackgroundUpload() override;

    // Starts a run unless one is going; then this one follows it (a later request
    // replaces an earlier one still waiting). `done` runs while `context` lives.
    void start(com::ComPtr<IXDatabase> archive, UploadVariant variant, QObject* context = nullptr,
               Done done = {});
    bool running() const { return m_running; }
    // The run going on ("Uploading: 3 sent, 5 pending"), or what the last one did (its
    // counts, and the reason when it stopped early); empty before the first run.
    QString status() const { return m_status; }
    // Ends the run after the word in flight; a waiting run is dropped.
    void cancel();
    // Cancels and waits until the thread has ended (quitting).
    void stop();

signals:
    void started();
    void progressed(int sent, int pending);
    void finished(const dv::UploadRun& run);

private:
    struct Request {
        com::ComPtr<IXDatabase> archive;
        UploadVariant variant;
        QPointer<QObject> context;
        bool hasContext = false;
        Done done;
    };

    BackgroundUpload();
    void launch(Request request);
    // Back on the window's thread once a run has ended.
    void ended(const UploadRun& run);

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    QString m_status;
    std::optional<Request> m_current;
    std::optional<Request> m_next;
};

} // namespace dv
