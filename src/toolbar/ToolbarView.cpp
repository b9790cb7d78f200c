#include "ToolbarView.h"

#include "ToolbarResources.h"
#include "UploadStatus.h"
#include "WordDialogModel.h"
#include "platform/ui/qt/QtUi.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QStyleOptionFocusRect>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolBar>
#include <QToolButton>
#include <QtMath>
#include <algorithm>

namespace dv {

namespace {

const QString kWarning = QStringLiteral("Warning");

// A button of the band: Space presses it, and so does Enter.
class BandButton : public QToolButton {
public:
    explicit BandButton(QWidget* parent)
        : QToolButton(parent) {
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            !(e->modifiers() & ~Qt::KeypadModifier)) {
            e->accept();
            click();
            return;
        }
        QToolButton::keyPressEvent(e);
    }
    // The focus shows whatever the style thinks of tool buttons.
    void paintEvent(QPaintEvent* e) override {
        QToolButton::paintEvent(e);
        if (!hasFocus())
            return;
        QStylePainter painter(this);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = palette().color(QPalette::Button);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
};

// The whole button is a drop-down: it shows the arrow of one.
class DropDownButton : public BandButton {
public:
    using BandButton::BandButton;

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        option->features |= QStyleOptionToolButton::HasMenu;
    }
};

// The toolbar window: hands its size changes and key messages to the toolbar's handling.
class ToolbarWidget : public QToolBar {
public:
    ToolbarWidget(ToolbarView::Messages messages, QWidget* parent)
        : QToolBar(parent)
        , m_messages(std::move(messages)) {}

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::Resize:
            QToolBar::event(e);
            m_messages(wm::Size, 0, 0);
            return true;
        // Only keys aimed at the toolbar window itself, not those its controls pass up.
        case QEvent::KeyPress:
            if (!hasFocus())
                break;
            m_messages(wm::KeyDown, 0, 0);
            return true;
        case QEvent::KeyRelease:
            if (!hasFocus())
                break;
            m_messages(wm::KeyUp, 0, 0);
            return true;
        default:
            break;
        }
        return QToolBar::event(e);
    }

private:
    ToolbarView::Messages m_messages;
};

// Builds a popup from menu entries; *chosen receives the id of the command triggered.
void fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries, int* chosen) {
    for (const MenuEntry& e : entries) {
        if (!e.items.empty()) {
            fillMenu(menu->addMenu(e.text), e.items, chosen);
            continue;
        }
        QAction* a = menu->addAction(e.text);
        const int id = e.id;
        QObject::connect(a, &QAction::triggered, menu, [chosen, id] { *chosen = id; });
    }
}

} // namespace

BandWidths bandWidths(const QFont& font, int valueBoxFloor) {
    const double scale = QFontMetricsF(font).averageCharWidth() / kDesignCharWidth;
    const auto scaled = [scale](int design) { return qCeil(design * scale); };
    BandWidths w;
    w.valueBox = std::max(scaled(kValueBoxWidth), valueBoxFloor);
    w.textBox = scaled(kTextBoxWidth);
    w.cypherList = scaled(kCypherListWidth);
    for (size_t i = 0; i < kToolbarItems.size(); ++i)
        w.separators[i] = kToolbarItems[i].image < 0 ? scaled(kToolbarItems[i].separatorWidth) : 0;
    // The separators after a button make the room its control is placed in (one pixel
    // right of the button): widen the first of them when the control needs more.
    const auto makeRoom = [&w](int after, int width) {
        int room = -1;
        size_t i = size_t(after) + 1;
        for (; i < kToolbarItems.size() && kToolbarItems[i].image < 0; ++i)
            room += w.separators[i];
        if (room < width)
            w.separators[size_t(after) + 1] += width - room;
    };
    makeRoom(kValueBoxAfter, w.valueBox);
    makeRoom(kTextBoxAfter, w.textBox);
    makeRoom(kCypherListAfter, w.cypherList);
    return w;
}

ToolbarView::~ToolbarView() {
    destroy();
}

void ToolbarView::destroy() {
    delete m_window.data();
}

QWidget* ToolbarView::window() const {
    return m_window.data();
}

QToolButton* ToolbarView::button(int index) const {
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)].data() : nullptr;
}

void ToolbarView::create(QWidget* parent, const QRect& rect, Messages own, Messages sink) {
    auto* bar = new ToolbarWidget(std::move(own), parent);
    m_window = bar;
    bar->setObjectName(QStringLiteral("NUMYXTOOLBAR"));
    bar->setAccessibleName(QStringLiteral("Ombrel Research"));
    bar->setAccessibleDescription(QStringLiteral("Values words and the page selection"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(20, 20));
    // One row of flat buttons, as tight as the band the host gives it.
    bar->layout()->setContentsMargins(1, 1, 1, 1);
    bar->layout()->setSpacing(0);
    // Tab moves through the controls, never onto the toolbar window itself.
    bar->setFocusPolicy(Qt::ClickFocus);
    bar->setGeometry(rect);
    // The upload's progress and cancel button in the status bar of the browser window.
    (void)UploadStatus::of(bar);

    // Mixed buttons: only the button with the show-text style shows its label beside its
    // image; the others show the label as a tool tip.
    m_buttons.clear();
    const QFont font = QApplication::font();
    m_widths = bandWidths(font, ValueBox::widthToShow(font, QString::fromLatin1(kWidestValue)));
    for (size_t i = 0; i < kToolbarItems.size(); ++i) {
        const ToolbarItem& item = kToolbarItems[i];
        if (item.image < 0) {
            auto* gap = new QWidget(bar);
            gap->setFixedWidth(m_widths.separators[i]);
            gap->setAttribute(Qt::WA_TransparentForMouseEvents);
            bar->addWidget(gap);
            m_buttons.emplace_back(nullptr);
            continue;
        }
        const bool dropDown = item.style & tb::WholeDropDown;
        QToolButton* b = dropDown ? new DropDownButton(bar) : new BandButton(bar);
        const QString label = QString::fromLatin1(item.label);
        b->setIcon(QIcon(loadMaskedBitmap(item.bitmap, item.mask)));
        b->setText(label);
        b->setToolTip(label);
        b->setAccessibleName(label);
        b->setAccessibleDescription(dropDown ? QStringLiteral("Opens the Ombrel Research menu")
                                             : label);
        b->setToolButtonStyle((item.style & tb::ShowText) ? Qt::ToolButtonTextBesideIcon
                                                          : Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        b->setEnabled(item.state & tb::Enabled);
        b->setProperty("commandId", item.command);
        const int id = item.command;
        if (dropDown) {
            ToolbarNotify notify;
            notify.idFrom = 0;
            notify.code = kToolbarDropDown;
            notify.item = id;
            QObject::connect(b, &QToolButton::pressed, bar, [this, sink, notify]() mutable {
                notify.from = ui::handleOf(m_window);
                sink(wm::Notify, 0, reinterpret_cast<qintptr>(&notify));
            });
        } else {
            QObject::connect(b, &QToolButton::clicked, bar, [this, sink, id] {
                sink(wm::Command, commandParam(id), qintptr(ui::handleOf(m_window)));
            });
        }
        bar->addWidget(b);
        m_buttons.emplace_back(b);
    }

    m_textBox = new CypherTextBox(bar);
    m_dropDown = new LogoDropDown(bar);
    m_valueBox = new ValueBox(bar);
    m_cypherList = new CypherTypesList(bar);
    for (QWidget* w :
         {static_cast<QWidget*>(m_textBox.data()), static_cast<QWidget*>(m_dropDown.data()),
          static_cast<QWidget*>(m_valueBox.data()), static_cast<QWidget*>(m_cypherList.data())})
        w->setFont(font);
    // The drop-down handler has no size and is never placed, so it is never seen.
    m_dropDown->setGeometry(0, 0, 0, 0);
    // The edit boxes report their focus to the window they were made in.
    const auto focusReport = [sink] { sink(wm::Command, commandParam(0, kEditSetFocus), 0); };
    m_textBox->onFocusIn = focusReport;
    m_valueBox->onFocusIn = focusReport;
    const std::vector<QWidget*> chain = tabChain();
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

std::vector<QWidget*> ToolbarView::tabChain() const {
    std::vector<QWidget*> chain;
    const auto add = [&chain](QWidget* w) {
        if (w)
            chain.push_back(w);
    };
    add(button(0));
    add(button(kValueBoxAfter));
    add(m_valueBox);
    add(button(kTextBoxAfter));
    add(m_textBox);
    add(button(kCypherListAfter));
    add(m_cypherList);
    return chain;
}

void ToolbarView::layout() {
    if (!m_window)
        return;
    const QRect client = m_window->contentsRect();
    const auto place = [&](QWidget* control, int after, int width) {
        QToolButton* b = button(after);
        if (!control || !b)
            return;
        // One pixel right of the button's right edge (the first column past it).
        const QRect r = b->geometry();
        control->setGeometry(r.x() + r.width() + 1, client.top(), width, client.height());
    };
    place(m_valueBox, kValueBoxAfter, m_widths.valueBox);
    place(m_textBox, kTextBoxAfter, m_widths.textBox);
    place(m_cypherList, kCypherListAfter, m_widths.cypherList);
}

void ToolbarView::fillCypherList(const QStringList& names) {
    if (!m_cypherList)
        return;
    m_cypherList->clear();
    m_cypherList->addItems(names);
    m_cypherList->setCurrentIndex(0);
}

void ToolbarView::selectCypher(const QString& name) {
    if (!m_cypherList)
        return;
    const int index = m_cypherList->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_cypherList->setCurrentIndex(std::max(index, 0));
}

void ToolbarView::showValuesInList(const std::vector<flows::CypherValue>& values) {
    if (!m_cypherList)
        return;
    for (int i = 0; i < m_cypherList->count(); ++i) {
        QString shown;
        // The list and the store agree until another change arrives; a row that no longer
        // matches shows no value rather than another cypher's.
        if (size_t(i) < values.size() && values[size_t(i)].cypher == m_cypherList->itemText(i) &&
            values[size_t(i)].value)
            shown = QString::number(*values[size_t(i)].value);
        m_cypherList->setItemData(i, shown, CypherTypesList::kValueRole);
    }
}

QString ToolbarView::valuesToolTip(const std::vector<flows::CypherValue>& values) {
    QStringList lines;
    for (const flows::CypherValue& v : values)
        lines << v.cypher + QStringLiteral(": ") +
                     (v.value ? QString::number(*v.value) : QStringLiteral("-"));
    return lines.join(QLatin1Char('\n'));
}

int ToolbarView::dropDownMenu(int item) {
    QToolButton* b = nullptr;
    for (const auto& button : m_buttons)
        if (button && button->property("commandId").toInt() == item)
            b = button;
    if (!b || !m_window)
        return 0;
    const std::vector<MenuEntry> menu = loadMenu(209);
    if (menu.empty())
        return 0;
    QMenu popup(m_window);
    popup.setObjectName(QStringLiteral("menu209"));
    int chosen = 0;
    fillMenu(&popup, menu.front().items, &chosen);
    // Under the button, left-aligned with it.
    popup.exec(b->mapToGlobal(QPoint(0, b->height())));
    b->setDown(false);
    return chosen;
}

QString ToolbarView::typedText() const {
    return m_textBox ? m_textBox->text() : QString();
}

void ToolbarView::showText(const QString& text) {
    if (!m_textBox)
        return;
    m_textBox->setText(text);
    // Like an edit box given a text, it shows the text's beginning.
    m_textBox->setCursorPosition(0);
}

void ToolbarView::showNumber(std::int32_t value) {
    if (m_valueBox)
        m_valueBox->setText(QString::number(value));
}

int ToolbarView::cypherIndex() const {
    return m_cypherList ? m_cypherList->currentIndex() : 0;
}

QString ToolbarView::cypherText() const {
    return m_cypherList ? m_cypherList->currentText() : QString();
}

void ToolbarView::warn(Warning warning) {
    const ui::WindowHandle owner = ui::handleOf(m_window);
    switch (warning) {
    case Warning::NoTextSelected:
        ui::services().beep(ui::Beep::Warning);
        ui::services().messageBox({QStringLiteral("Currently there is not any text selected!"),
                                   kWarning, ui::Icon::None, owner});
        return;
    case Warning::NoWord:
        // The stray full stop is kept: the box has always read so, and tests compare it.
        ui::services().messageBox(
            {QStringLiteral(
                 "Currently there is not any word selected. or you have not entered any text."),
             kWarning, ui::Icon::None, owner});
        return;
    case Warning::AddRefused:
        flows::warnAddRefused(ui::services(), owner);
        return;
    }
}

QString ToolbarView::askNote(const QString& word, std::int32_t value) {
    WordDialogModel dialog(word, value);
    return ui::services().runModal(dialog, 0) == ui::kIdOk ? dialog.note() : QString();
}

QObject* ToolbarView::showUploadProgress() {
    (void)UploadStatus::of(m_window);
    return m_window.data();
}

ToolbarDisplay::Report ToolbarView::uploadReporter() const {
    return [owner = ui::handleOf(m_window)](const QString& report) {
        ui::services().messageBox({report, QStringLiteral("Upload"), ui::Icon::Exclamation, owner});
    };
}

} // namespace dv
