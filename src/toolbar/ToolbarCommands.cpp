// The toolbar's commands: the live value, the three buttons, the menu and the pages.
#include "ToolbarResources.h"
#include "ToolbarWindow.h"
#include "UploadStatus.h"
#include "WordDialogModel.h"
#include "flows/Flows.h"
#include "navigation/Navigation.h"
#include "platform/module/LibraryObjects.h"
#include "platform/ui/qt/QtUi.h"
#include "prefs/BackgroundUpload.h"
#include "prefs/UploadMode.h"

#include <QMenu>
#include <QToolButton>

namespace dv {

namespace {

const QString kWarning = QStringLiteral("Warning");

// Builds a popup from menu entries; *chosen receives the id of the command triggered.
void fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries, int* chosen) {
    // An entry with items becomes a submenu and its own id is not used; only leaves can write to
    // chosen. The same pointer goes down every level, so it must stay valid for as long as the
    // menu can trigger.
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

// The page's selection object; null when any step fails.
com::ComPtr<browser::IHTMLSelectionObject> selectionOf(browser::IWebBrowser2* browser) {
    if (!browser)
        return {};
    com::ComPtr<com::IDispatch> document;
    if (com::failed(browser->get_Document(document.put())) || !document)
        return {};
    // The query gives null when the document is not HTML, which the test below treats like a
    // failed call.
    const auto html = document.as<browser::IHTMLDocument2>();
    com::ComPtr<browser::IHTMLSelectionObject> selection;
    if (!html || com::failed(html->get_selection(selection.put())))
        return {};
    return selection;
}

} // namespace

// Runs the command with this id and tells whether the message is finished with. A nonzero code is
// turned down before the id is looked at, so such a notification never starts a command.
bool ToolbarWindow::onCommand(int id, unsigned code) {
    if (code != 0)
        return false;
    switch (id) {
    case cmd::ComputeValue:
        computeValue();
        return true;
    case cmd::AddWord:
        addWord();
        return true;
    case cmd::ListIdentical:
        listIdentical();
        return true;
    case cmd::Cyphers:
        openPageFromCarrier(kCypherPage);
        break;
    case cmd::ArchivedWords:
        openPageFromCarrier(kArchivePage);
        break;
    case cmd::Description:
        openPageFromCarrier(kDescriptionPage);
        break;
    case cmd::Upload:
        startUpload(true);
        break;
    default:
        break;
    }
    // Only the three buttons count as handled; the rest goes on down the handling.
    return false;
}

// Writes to text only on success, so a caller's string is untouched when there is no text
// selection. A selection made of spaces alone still succeeds, with an empty text.
bool ToolbarWindow::readPageSelection(QString* text) const {
    const auto selection = selectionOf(m_browser.get());
    if (!selection)
        return false;
    QString type;
    // The type is checked first because a selection can also be empty or hold controls, and those
    // have no text range to read.
    if (com::failed(selection->get_type(&type)) || type != QLatin1String("Text"))
        return false;
    com::ComPtr<com::IDispatch> range;
    if (com::failed(selection->createRange(range.put())) || !range)
        return false;
    const auto textRange = range.as<browser::IHTMLTxtRange>();
    QString found;
    if (!textRange || com::failed(textRange->get_text(&found)))
        return false;
    // Only trailing spaces go: "abc  " becomes "abc", while leading spaces and other white space
    // such as line breaks stay.
    while (found.endsWith(QLatin1Char(' ')))
        found.chop(1);
    *text = found;
    return true;
}

// Shows text and its value under the selected cypher. An empty text changes neither box, and a
// text without a value leaves the number as it was.
void ToolbarWindow::showValue(const QString& text) {
    if (text.isEmpty())
        return;
    if (m_textBox) {
        m_textBox->setText(text);
        // Like an edit box given a text, it shows the text's beginning.
        m_textBox->setCursorPosition(0);
    }
    const SelectedCypher cypher = selectedCypher();
    // Turns the cypher's success flag into an optional. It holds cypher by reference, so it must
    // not be kept beyond this call.
    const flows::Valuer valuer = [&cypher](const QString& t) -> std::optional<std::int32_t> {
        std::int32_t v = 0;
        return cypher.value(t, &v) ? std::optional(v) : std::nullopt;
    };
    const std::optional<std::int32_t> value =
        m_archive ? flows::valueWord(*m_archive, valuer, text) : valuer(text);
    if (value && m_valueBox)
        m_valueBox->setText(QString::number(*value));
}

// Values what is in the text box while the user types, with m_textGematria and not the cypher
// selected in the list. A failed valuation returns before anything is stored or cleared.
void ToolbarWindow::liveValue() {
    if (!m_textBox || !m_textGematria)
        return;
    const QString text = m_textBox->text();
    std::int32_t value = 0;
    if (com::failed(m_textGematria->GetCypherEquivalent(text, &value)) || !m_valueBox)
        return;
    m_valueBox->setText(QString::number(value));
    if (m_textArchive) {
        m_textArchive->put_CurrentText(text);
        m_textArchive->put_NumericEquivalent(value);
    }
    // addWord prefers a page selection to the text box, so an old selection left standing would
    // win over the word just typed.
    clearPageSelection();
}

// Hands this window's browser to the carrier first, so the selection emptied is the one in this
// window's page. Without a browser here, the one the carrier already holds is used.
void ToolbarWindow::clearPageSelection() const {
    if (!m_carrier)
        return;
    if (m_browser)
        m_carrier->put_Browser(m_browser.get());
    if (const auto selection = selectionOf(heldBrowser(*m_carrier).get()))
        selection->empty();
}

void ToolbarWindow::computeValue() {
    QString text;
    // A missing m_gematria ends in the same warning as a missing selection. A selection of spaces
    // passes this test and then changes nothing in showValue.
    if (!readPageSelection(&text) || !m_gematria) {
        ui::services().beep(ui::Beep::Warning);
        ui::services().messageBox({QStringLiteral("Currently there is not any text selected!"),
                                   kWarning, ui::Icon::None, ui::handleOf(m_window)});
        return;
    }
    showValue(text);
}

// Takes the word from the page or the text box, values it, asks for a note and adds it to the
// archive. Without an archive it does nothing.
void ToolbarWindow::addWord() {
    if (!m_archive)
        return;
    QString word;
    // The box is read only when no text is selected. A selection of spaces counts as found, so it
    // leads to the warning below and not to the box's word.
    if (!readPageSelection(&word))
        word = m_textBox ? m_textBox->text() : QString();
    if (word.isEmpty()) {
        ui::services().messageBox(
            {QStringLiteral(
                 "Currently there is not any word selected. or you have not entered any text."),
             kWarning, ui::Icon::None, ui::handleOf(m_window)});
        return;
    }
    const SelectedCypher cypher = selectedCypher();
    std::int32_t value = 0;
    // A word the cypher cannot value ends here without a message, before the boxes change or the
    // dialog opens.
    if (!cypher.value(word, &value))
        return;
    showValue(word);

    WordDialogModel dialog(word, value);
    // Cancelling the dialog only drops the note; the word is still added, with an empty one.
    const QString note =
        ui::services().runModal(dialog, 0) == ui::kIdOk ? dialog.note() : QString();
    // Added in any case; a refusal is reported, and only a new word is uploaded at once
    // (with every other word not yet sent).
    const flows::AddResult result =
        flows::addWord(*m_archive, word, value, cypher.name, note, false, nullptr);
    if (!result.added)
        flows::warnAddRefused(ui::services(), ui::handleOf(m_window));
    else if (uploadImmediately())
        startUpload(false);
}

void ToolbarWindow::startUpload(bool tellUser) {
    if (!m_archive)
        return;
    (void)UploadStatus::of(m_window);
    BackgroundUpload::Done done;
    // Without tellUser, done stays empty and no message box follows. The callback runs after this
    // method has returned, so it captures the owner's handle by value and not this.
    if (tellUser)
        done = [owner = ui::handleOf(m_window)](const UploadRun& run) {
            if (const QString report = uploadReport(run); !report.isEmpty())
                ui::services().messageBox(
                    {report, QStringLiteral("Upload"), ui::Icon::Exclamation, owner});
        };
    BackgroundUpload::instance().start(m_archive, UploadVariant::Toolbar, m_window.data(),
                                       std::move(done));
}

void ToolbarWindow::listIdentical() {
    // Stays -1 when there is no archive, and then no page opens. A stored value of -1 has the same
    // effect.
    std::int32_t value = -1;
    if (m_archive)
        m_archive->get_NumericEquivalent(&value);
    if (value == -1)
        return;
    openPage(m_browser.get(), kIdenticalValuesPage);
}

void ToolbarWindow::openPage(browser::IWebBrowser2* browser, int page) const {
    if (browser)
        navigateToPage(*browser, library::path(), page);
}

void ToolbarWindow::openPageFromCarrier(int page) const {
    // The carrier is shared by every window: it follows the one whose band is used.
    dv::openPage(page, m_browser.get());
}

// Finds the button by its commandId property, shows the menu under it and waits for a choice. The
// command runs only after the menu has closed.
void ToolbarWindow::dropDownMenu(int item) {
    QToolButton* b = nullptr;
    for (const auto& button : m_buttons)
        if (button && button->property("commandId").toInt() == item)
            b = button;
    if (!b || !m_window)
        return;
    const std::vector<MenuEntry> menu = loadMenu(209);
    if (menu.empty())
        return;
    QMenu popup(m_window);
    popup.setObjectName(QStringLiteral("menu209"));
    // 0 means the menu was dismissed, so an entry with id 0 would do nothing when picked.
    int chosen = 0;
    // Only the entries below the first top-level item are shown; that item's own text does not
    // appear.
    fillMenu(&popup, menu.front().items, &chosen);
    // Under the button, left-aligned with it.
    popup.exec(b->mapToGlobal(QPoint(0, b->height())));
    b->setDown(false);
    // The menu is the toolbar window's: its commands arrive there.
    bool handled = false;
    // Sent as a command message and not called directly, so a menu choice passes through the same
    // handling as a button's command.
    if (chosen)
        handleMessage(wm::Command, commandParam(chosen), 0, &handled);
}

} // namespace dv
