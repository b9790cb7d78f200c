#include "ToolbarWindow.h"

#include "FileWatch.h"
#include "platform/ui/qt/QtUi.h"

#include <QComboBox>

namespace dv {

ToolbarWindow::ToolbarWindow() = default;

ToolbarWindow::~ToolbarWindow() {
    // The objects go before the window, as the band releases them.
    m_controller.release();
    m_view.destroy();
}

void ToolbarWindow::create(QWidget* parent, const QRect& rect) {
    m_view.create(
        parent, rect,
        [this](unsigned m, quintptr w, qintptr l) {
            bool handled = false;
            return handleMessage(m, w, l, &handled);
        },
        [this](unsigned m, quintptr w, qintptr l) { return sendToSink(m, w, l); });
    // Messages sent or posted to the window's handle reach the toolbar's handling. The
    // process's toolbar window is the one created last.
    const window::WindowHandle self = window::handleOf(m_view.window());
    window::setMessageHandler(self, [this](window::Message m, window::WParam w, window::LParam l) {
        bool handled = false;
        return handleMessage(m, w, l, &handled);
    });
    ui::setToolbarWindow(self);

    m_view.textBox()->onKeyRelease = [this] { m_controller.liveValue(); };
    m_view.valueBox()->toolTipText = [this] { return valuesToolTip(); };
    CypherTypesList* list = m_view.cypherList();
    list->onPopup = [this] { showValuesInList(); };
    // Only a choice of the user's is remembered, not the list's own selection.
    QObject::connect(list, &QComboBox::activated, m_view.window(), [this, list](int index) {
        m_controller.rememberCypher(index, list->itemText(index));
    });
    m_view.fillCypherList(m_controller.loadCyphers());
    m_view.selectCypher(m_controller.rememberedCypher());
    // A change of the cypher store by anyone, another process included, rebuilds the
    // list as the cypher-list message does.
    if (m_controller.hasCypherDatabase())
        m_cypherWatch = std::make_unique<FileWatch>(
            m_controller.storesFolder() + QStringLiteral("/CypherDB.xml"),
            [self] { window::post(self, ui::kCypherListMessage); });
    for (QWidget* w :
         {static_cast<QWidget*>(m_view.textBox()), static_cast<QWidget*>(m_view.dropDown()),
          static_cast<QWidget*>(m_view.valueBox()), static_cast<QWidget*>(list)})
        w->show();
    m_view.layout();
}

qintptr ToolbarWindow::sendToSink(unsigned message, quintptr wParam, qintptr lParam) {
    if (m_sink)
        return m_sink(message, wParam, lParam);
    bool handled = false;
    return handleMessage(message, wParam, lParam, &handled);
}

qintptr ToolbarWindow::handleMessage(unsigned message, quintptr wParam, qintptr lParam,
                                     bool* handled) {
    *handled = true;
    switch (message) {
    case wm::Command:
        // Commands with another notification code are not the toolbar's.
        if (commandCode(wParam) == 0 && m_controller.command(commandId(wParam)))
            return 0;
        break;
    case wm::Size:
        m_view.layout();
        return 0;
    case ui::kCypherListMessage:
        refreshCypherList();
        return 0;
    case ui::kUploadModeMessage:
        m_controller.uploadModeChanged(wParam != 0);
        return 0;
    default:
        break;
    }
    // The drop-down handler's own messages: its notification, its two menu commands and
    // the edit boxes' focus reports.
    if (message == wm::Notify && lParam) {
        const auto* notify = reinterpret_cast<const ToolbarNotify*>(lParam);
        if (notify->code == kToolbarDropDown && notify->item == cmd::OmbrelResearch) {
            // The menu is the toolbar window's: its commands arrive there.
            if (const int chosen = m_view.dropDownMenu(notify->item)) {
                bool menuHandled = false;
                handleMessage(wm::Command, commandParam(chosen), 0, &menuHandled);
            }
            return 0;
        }
    }
    if (message == wm::Command && commandCode(wParam) == 0) {
        const int id = commandId(wParam);
        if (id == cmd::Info || id == cmd::Preferences) {
            m_controller.openMenuPage(id);
            return 0;
        }
    }
    if (message == wm::Command && commandCode(wParam) == kEditSetFocus) {
        if (m_focusReport)
            m_focusReport(true);
        return 0;
    }
    // The value box's handling, then the text box's.
    if (m_view.valueBox() && message == wm::KeyDown) {
        m_view.valueBox()->keyDown();
        return 0;
    }
    // A key release changes nothing: the value box keeps its value.
    if (m_view.valueBox() && message == wm::KeyUp)
        return 0;
    *handled = false;
    return 0;
}

void ToolbarWindow::refreshCypherList() {
    m_view.fillCypherList(m_controller.loadCyphers());
}

void ToolbarWindow::showValuesInList() {
    if (!m_view.cypherList() || !m_view.textBox())
        return;
    m_view.showValuesInList(m_controller.valuesOf(m_view.typedText()));
}

QString ToolbarWindow::valuesToolTip() const {
    const QString text = m_view.typedText();
    if (text.isEmpty())
        return {};
    return ToolbarView::valuesToolTip(m_controller.valuesOf(text));
}

} // namespace dv
