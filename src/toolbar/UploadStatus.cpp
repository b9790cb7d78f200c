/*
 * Shows the progress of the background upload in a main window's status bar and offers a button to
 * cancel it. The widget keeps no upload state of its own: the one BackgroundUpload instance sends
 * started, progressed and finished, which show the widget, update its label and hide it again.
 * Since each window's widget listens to that same instance, they follow the same run, and a cancel
 * pressed in one of them stops it for all. The closing result goes to the status bar itself,
 * because the widget is hidden by then.
 */
#include "UploadStatus.h"

#include "prefs/BackgroundUpload.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolButton>

namespace dv {

UploadStatus::UploadStatus(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_cancel(new QToolButton(this)) {
    // The name is the key by which of() finds the widget again; with another name here, each call
    // of of() would add one more widget to the bar.
    setObjectName(QStringLiteral("uploadStatus"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    layout->addWidget(m_cancel);
    m_cancel->setText(tr("Cancel upload"));
    m_cancel->setAccessibleName(tr("Cancel upload"));
    m_cancel->setAutoRaise(true);
    BackgroundUpload& runner = BackgroundUpload::instance();
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        BackgroundUpload::instance().cancel();
        // Stays until the next progress signal or the next start overwrites it; the widget goes
        // away only with finished.
        m_label->setText(tr("Cancelling the upload..."));
    });
    connect(&runner, &BackgroundUpload::started, this, [this] {
        m_label->setText(tr("Uploading..."));
        show();
    });
    connect(&runner, &BackgroundUpload::progressed, this, &UploadStatus::progressed);
    connect(&runner, &BackgroundUpload::finished, this, &UploadStatus::finished);
    // A window opened in the middle of a run has missed started, so the runner is asked directly.
    setVisible(runner.running());
}

UploadStatus* UploadStatus::of(QWidget* inside) {
    auto* window = inside ? qobject_cast<QMainWindow*>(inside->window()) : nullptr;
    if (!window)
        return nullptr;
    // QMainWindow::statusBar() creates an empty bar when there is none, so null comes back only
    // for a null inside or a window that is no QMainWindow.
    QStatusBar* bar = window->statusBar();
    if (auto* existing = bar->findChild<UploadStatus*>(QStringLiteral("uploadStatus")))
        return existing;
    auto* status = new UploadStatus(bar);
    bar->addPermanentWidget(status);
    // Set once more after the bar has taken the widget in, so that its visibility follows the
    // runner whatever the insertion did to it.
    status->setVisible(BackgroundUpload::instance().running());
    return status;
}

void UploadStatus::showMessage(const QString& text) {
    // Works only while the parent is the status bar, as of() arranges it; under another parent the
    // text is dropped.
    if (auto* bar = qobject_cast<QStatusBar*>(parentWidget()))
        bar->showMessage(text);
}

void UploadStatus::progressed(int sent, int pending) {
    m_label->setText(tr("Uploading: %1 of %2 words sent").arg(sent).arg(pending));
}

void UploadStatus::finished(const UploadRun& run) {
    hide();
    // A run that had no words to send ends without a message.
    if (run.pending == 0)
        return;
    QString text = tr("Upload: %1").arg(uploadOutcome(run));
    // A run that stopped early carries its reason in brackets after the outcome.
    if (run.stopped)
        text += QStringLiteral(" (%1)").arg(run.error);
    showMessage(text);
}

} // namespace dv
