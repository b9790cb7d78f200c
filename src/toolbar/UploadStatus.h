#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace dv {

struct UploadRun;

// The upload's place in a browser window's status bar: the progress of the run going on
// and a button that cancels it; hidden while no run goes on.
class UploadStatus : public QWidget {
    Q_OBJECT
public:
    explicit UploadStatus(QWidget* parent = nullptr);

    // The status widget of the main window that holds `inside`, made on first use; null
    // when that window has no status bar.
    static UploadStatus* of(QWidget* inside);
    // Shows text in the window's status bar until the next message.
    void showMessage(const QString& text);

    QToolButton* cancelButton() const { return m_cancel; }
    QLabel* label() const { return m_label; }

private:
    void progressed(int sent, int pending);
    void finished(const UploadRun& run);

    QLabel* m_label = nullptr;
    QToolButton* m_cancel = nullptr;
};

} // namespace dv
