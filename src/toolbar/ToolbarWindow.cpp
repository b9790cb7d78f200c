#include "ToolbarWindow.h"

#include "FileWatch.h"
#include "ToolbarResources.h"
#include "UploadStatus.h"
#include "flows/Flows.h"
#include "navigation/Navigation.h"
#include "platform/module/LibraryObjects.h"
#include "platform/module/Locations.h"
#include "platform/ui/qt/QtUi.h"
#include "prefs/LetterSetting.h"
#include "prefs/PreferenceStore.h"
#include "prefs/UploadMode.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QStyleOptionFocusRect>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolBar>
#include <QToolButton>
#include <QtMath>
#include <algorithm>

namespace dv {

namespace {

// The toolbar's own settings, beside the preferences.
const QString kToolbarSection = QStringLiteral("Toolbar");
const QString kCypherValue = QStringLiteral("Cypher");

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
    ToolbarWidget(ToolbarWindow& owner, QWidget* parent)
        : QToolBar(parent)
        , m_owner(owner) {}

protected:
    bool event(QEvent* e) override {
        bool handled = false;
        switch (e->type()) {
        case QEvent::Resize:
            QToolBar::event(e);
            m_owner.handleMessage(wm::Size, 0, 0, &handled);
            return true;
        // Only keys aimed at the toolbar window itself, not those its controls pass up.
        case QEvent::KeyPress:
            if (!hasFocus())
                break;
            m_owner.handleMessage(wm::KeyDown, 0, 0, &handled);
            return true;
        case QEvent::KeyRelease:
            if (!hasFocus())
                break;
            m_owner.handleMessage(wm::KeyUp, 0, 0, &handled);
            return true;
        default:
            break;
        }
        return QToolBar::event(e);
    }

private:
    ToolbarWindow& m_owner;
};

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

bool SelectedCypher::value(const QString& text, std::int32_t* out) const {
    std::int32_t v = 0;
    com::HRESULT hr = com::E_FAIL;
    if (builtIn)
        hr = builtIn->GetCypherEquivalent(text, &v);
    else if (stored)
        hr = stored->GetCypherEquivalent(text, &v);
    if (com::failed(hr))
        return false;
    *out = v;
    return true;
}

ToolbarWindow::ToolbarWindow() {
    // The text box's own objects.
    m_textGematria = library::create<IGematria>(CLSID_Gematria);
    m_textArchive = library::create<IXDatabase>(CLSID_XDatabase);
    m_libraryFolder = QFileInfo(library::path()).absolutePath();
    loadUploadMode();
    followLetterSetting();
    m_carrier = library::create<IBrowser>(CLSID_Browser);
    m_gematria = library::create<IGematria>(CLSID_Gematria);
    m_archive = library::create<IXDatabase>(CLSID_XDatabase);
    m_cypherDatabase = library::create<ICypherDatabase>(CLSID_CypherDatabase);
    // This build decides where the stores of the library live (beside it, or for an
    // installed library in the user's data folder).
    m_storesFolder = makeStoresFolder(m_libraryFolder);
    if (m_archive)
        m_archive->OpenDatabase(m_storesFolder);
    if (m_cypherDatabase)
        m_cypherDatabase->OpenCypherDatabase(m_storesFolder);
}

ToolbarWindow::~ToolbarWindow() {
    setBrowser(nullptr);
    m_carrier.reset();
    m_gematria.reset();
    m_archive.reset();
    m_cypherDatabase.reset();
    m_cypherMap.clear();
    delete m_window.data();
    m_textGematria.reset();
    m_textArchive.reset();
    m_dropDownBrowser.reset();
}

QWidget* ToolbarWindow::window() const {
    return m_window.data();
}

QToolButton* ToolbarWindow::button(int index) const {
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)].data() : nullptr;
}

void ToolbarWindow::create(QWidget* parent, const QRect& rect) {
    auto* bar = new ToolbarWidget(*this, parent);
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
    // Messages sent or posted to the window's handle reach the toolbar's handling. The
    // process's toolbar window is the one created last.
    const window::WindowHandle self = window::handleOf(bar);
    window::setMessageHandler(self, [this](window::Message m, window::WParam w, window::LParam l) {
        bool handled = false;
        return handleMessage(m, w, l, &handled);
    });
    ui::setToolbarWindow(self);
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
            QObject::connect(b, &QToolButton::pressed, bar, [this, notify]() mutable {
                notify.from = ui::handleOf(m_window);
                sendToSink(wm::Notify, 0, reinterpret_cast<qintptr>(&notify));
            });
        } else {
            QObject::connect(b, &QToolButton::clicked, bar, [this, id] {
                sendToSink(wm::Command, commandParam(id), qintptr(ui::handleOf(m_window)));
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
    const auto focusReport = [this] { sendToSink(wm::Command, commandParam(0, kEditSetFocus), 0); };
    m_textBox->onKeyRelease = [this] { liveValue(); };
    m_textBox->onFocusIn = focusReport;
    m_valueBox->onFocusIn = focusReport;
    m_valueBox->toolTipText = [this] { return valuesToolTip(); };
    m_cypherList->onPopup = [this] { showValuesInList(); };
    // Only a choice of the user's is remembered, not the list's own selection.
    QObject::connect(m_cypherList, &QComboBox::activated, bar,
                     [this](int index) { rememberCypher(index); });
    fillCypherList();
    selectRememberedCypher();
    const std::vector<QWidget*> chain = tabChain();
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    // A change of the cypher store by anyone, another process included, rebuilds the
    // list as the cypher-list message does.
    if (m_cypherDatabase)
        m_cypherWatch =
            std::make_unique<FileWatch>(m_storesFolder + QStringLiteral("/CypherDB.xml"),
                                        [self] { window::post(self, ui::kCypherListMessage); });
    for (QWidget* w :
         {static_cast<QWidget*>(m_textBox.data()), static_cast<QWidget*>(m_dropDown.data()),
          static_cast<QWidget*>(m_valueBox.data()), static_cast<QWidget*>(m_cypherList.data())})
        w->show();
    layout();
}

std::vector<QWidget*> ToolbarWindow::tabChain() const {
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
        if (onCommand(commandId(wParam), commandCode(wParam)))
            return 0;
        break;
    case wm::Size:
        layout();
        return 0;
    case ui::kCypherListMessage:
        refreshCypherList();
        return 0;
    case ui::kUploadModeMessage:
        // The setting and the flag at once; the upload it starts runs off this thread.
        setUploadImmediately(wParam != 0);
        (void)storeUploadMode(wParam != 0, nullptr, nullptr);
        if (wParam != 0)
            startUpload(false);
        return 0;
    default:
        break;
    }
    // The drop-down handler's own messages: its notification, its two menu commands and
    // the edit boxes' focus reports.
    if (message == wm::Notify && lParam) {
        const auto* notify = reinterpret_cast<const ToolbarNotify*>(lParam);
        if (notify->code == kToolbarDropDown && notify->item == cmd::OmbrelResearch) {
            dropDownMenu(notify->item);
            return 0;
        }
    }
    if (message == wm::Command && commandCode(wParam) == 0) {
        const int id = commandId(wParam);
        if (id == cmd::Info || id == cmd::Preferences) {
            openPage(m_dropDownBrowser.get(), id == cmd::Info ? kAboutPage : kPreferencesPage);
            return 0;
        }
    }
    if (message == wm::Command && commandCode(wParam) == kEditSetFocus) {
        if (m_focusReport)
            m_focusReport(true);
        return 0;
    }
    // The value box's handling, then the text box's.
    if (m_valueBox && message == wm::KeyDown) {
        m_valueBox->keyDown();
        return 0;
    }
    // A key release changes nothing: the value box keeps its value.
    if (m_valueBox && message == wm::KeyUp)
        return 0;
    *handled = false;
    return 0;
}

void ToolbarWindow::layout() {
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

void ToolbarWindow::setBrowser(browser::IWebBrowser2* browser) {
    m_browser.reset();
    com::ComPtr<browser::IWebBrowser2> held(browser);
    if (m_carrier)
        m_carrier->put_Browser(browser);
    m_dropDownBrowser = held;
    m_browser = held;
}

void ToolbarWindow::fillCypherList() {
    if (!m_cypherList)
        return;
    m_cypherList->addItem(flows::kBuiltInCypher);
    if (m_cypherDatabase) {
        com::Variant cyphers;
        m_cypherDatabase->GetCyphers(&cyphers);
        if (cyphers.type() == com::VarType::DispatchArray) {
            int index = 0;
            for (const com::ComPtr<com::IDispatch>& element : cyphers.toDispatchArray()) {
                ++index;
                const com::ComPtr<ICypherType> cypher = element.as<ICypherType>();
                QString name;
                if (cypher)
                    cypher->get_Name(&name);
                if (cypher)
                    m_cypherMap[name] = cypher;
                m_cypherList->insertItem(index, name);
            }
        }
    }
    m_cypherList->setCurrentIndex(0);
}

void ToolbarWindow::refreshCypherList() {
    if (m_cypherList)
        m_cypherList->clear();
    m_cypherMap.clear();
    fillCypherList();
}

QStringList ToolbarWindow::cypherMapNames() const {
    QStringList out;
    for (const auto& [name, cypher] : m_cypherMap)
        out << name;
    return out;
}

void ToolbarWindow::showValuesInList() {
    if (!m_cypherList || !m_textBox)
        return;
    const std::vector<flows::CypherValue> values =
        flows::valuesUnderEveryCypher(m_gematria, m_cypherDatabase.get(), m_textBox->text());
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

QString ToolbarWindow::valuesToolTip() const {
    if (!m_textBox || m_textBox->text().isEmpty())
        return {};
    QStringList lines;
    for (const flows::CypherValue& v :
         flows::valuesUnderEveryCypher(m_gematria, m_cypherDatabase.get(), m_textBox->text()))
        lines << v.cypher + QStringLiteral(": ") +
                     (v.value ? QString::number(*v.value) : QStringLiteral("-"));
    return lines.join(QLatin1Char('\n'));
}

void ToolbarWindow::selectRememberedCypher() {
    if (!m_cypherList)
        return;
    const QString name =
        productPreferences().ReadString(kToolbarSection, kCypherValue, flows::kBuiltInCypher);
    // The built-in cypher when the remembered one is gone.
    const int index = m_cypherList->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_cypherList->setCurrentIndex(std::max(index, 0));
}

void ToolbarWindow::rememberCypher(int index) {
    if (!m_cypherList)
        return;
    const QString name = index <= 0 ? flows::kBuiltInCypher : m_cypherList->itemText(index);
    // Not remembering is no failure worth a word: the list works as before.
    (void)productPreferences().WriteString(kToolbarSection, kCypherValue, name);
}

SelectedCypher ToolbarWindow::selectedCypher() {
    SelectedCypher s;
    const int index = m_cypherList ? m_cypherList->currentIndex() : 0;
    const QString current = m_cypherList ? m_cypherList->currentText() : QString();
    if (index <= 0) {
        s.builtIn = m_gematria;
        s.name = flows::kBuiltInCypher;
        return s;
    }
    s.name = current;
    if (auto it = m_cypherMap.find(current); it != m_cypherMap.end())
        s.stored = it->second;
    return s;
}

} // namespace dv
