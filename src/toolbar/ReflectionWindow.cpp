/*
 * Ties a hidden widget to the toolbar it hosts, so that whatever reaches the widget ends in the
 * toolbar's message handling. Native messages, the buttons' commands and the widget's own resizes
 * all pass through handleMessage. The handler and the sink are set before the toolbar is created,
 * so messages sent during its creation already have their route.
 */
#include "ReflectionWindow.h"

#include "platform/window/Window.h"

#include <QResizeEvent>
#include <QWidget>

namespace dv {

namespace {

// Its size changes are the toolbar's too.
class ReflectionWidget : public QWidget {
public:
    ReflectionWidget(ReflectionWindow& owner, QWidget* parent)
        : QWidget(parent)
        , m_owner(owner) {}

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        m_owner.handleMessage(wm::Size, 0, 0);
    }

private:
    ReflectionWindow& m_owner;
};

} // namespace

ReflectionWindow::~ReflectionWindow() {
    // The pointer is null if the parent has already deleted the widget. Deleting here, before the
    // members go, keeps m_toolbar alive while its host is torn down.
    delete m_window.data();
}

void ReflectionWindow::create(QWidget* parent, const QRect& rect) {
    auto* w = new ReflectionWidget(*this, parent);
    w->setObjectName(QStringLiteral("ReflectionWindow"));
    w->setGeometry(rect);
    w->hide();
    m_window = w;
    window::setMessageHandler(window::handleOf(w),
                              [this](window::Message m, window::WParam wp, window::LParam lp) {
                                  return handleMessage(m, wp, lp);
                              });
    // The toolbar's buttons send their commands here, as to the window they were made in.
    m_toolbar.setMessageSink(
        [this](unsigned m, quintptr wp, qintptr lp) { return handleMessage(m, wp, lp); });
    m_toolbar.create(w, QRect(QPoint(0, 0), rect.size()));
}

window::LResult ReflectionWindow::handleMessage(window::Message message, window::WParam wParam,
                                                window::LParam lParam) {
    bool handled = false;
    return m_toolbar.handleMessage(message, wParam, lParam, &handled);
}

} // namespace dv
