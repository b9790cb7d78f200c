#pragma once

#include "ToolbarControls.h"
#include "ToolbarItems.h"
#include "archive/IXDatabase.h"
#include "core/ICypherType.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "navigation/IBrowser.h"
#include "platform/browser/Automation.h"

#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <map>
#include <memory>

class QFont;
class QToolButton;

namespace dv {

// The cypher chosen in the list: the built-in one for item 0, else the stored cypher of
// that name (null when the map has none).
struct SelectedCypher {
    com::ComPtr<IGematria> builtIn;
    com::ComPtr<ICypherType> stored;
    // The name recorded with a word: "GoN" for the built-in cypher.
    QString name;
    // The value of text; false when there is no cypher or it fails.
    bool value(const QString& text, std::int32_t* out) const;
};

// The band's pixel widths for a font: the design widths scaled by the font's average
// character width, the value box never narrower than valueBoxFloor, and the separators
// before each control at least as wide as it.
struct BandWidths {
    int valueBox = 0;
    int textBox = 0;
    int cypherList = 0;
    // The width of each toolbar item that is a separator (0 for buttons).
    std::array<int, kToolbarItems.size()> separators{};
};
BandWidths bandWidths(const QFont& font, int valueBoxFloor);

// The visible band: four image buttons, the text box, the value box and the cypher list,
// and the service objects its commands use. The object exists before its window
// (create) and may outlive it.
class ToolbarWindow {
public:
    // Its objects come from the library it lives in (library::create), and the stores
    // live by the library's file (library::path).
    ToolbarWindow();
    ~ToolbarWindow();
    ToolbarWindow(const ToolbarWindow&) = delete;
    ToolbarWindow& operator=(const ToolbarWindow&) = delete;

    // The creation message: builds the toolbar window as a child of parent over rect.
    void create(QWidget* parent, const QRect& rect);
    // Where the toolbar's buttons send their commands and notifications: the window the
    // toolbar was created in. Until set, its own handling.
    using MessageSink = std::function<qintptr(unsigned, quintptr, qintptr)>;
    void setMessageSink(MessageSink sink) { m_sink = std::move(sink); }
    // The band's FocusChange, called when the text box or value box gains the focus.
    void setFocusReport(std::function<void(bool)> report) { m_focusReport = std::move(report); }

    // The window's message handling, in the toolbar's order; *handled tells whether an
    // entry took the message.
    qintptr handleMessage(unsigned message, quintptr wParam, qintptr lParam, bool* handled);
    // Sends a message to the sink, as the platform's toolbar control does.
    qintptr sendToSink(unsigned message, quintptr wParam, qintptr lParam);

    // Null before creation and after the window was destroyed.
    QWidget* window() const;
    QToolButton* button(int index) const;
    CypherTextBox* textBox() const { return m_textBox; }
    LogoDropDown* dropDown() const { return m_dropDown; }
    ValueBox* valueBox() const { return m_valueBox; }
    CypherTypesList* cypherList() const { return m_cypherList; }
    // The controls that Tab moves through, in order: the buttons and boxes left to right.
    std::vector<QWidget*> tabChain() const;

    // Holds browser (or none) and hands it to the carrier and the drop-down handler.
    void setBrowser(browser::IWebBrowser2* browser);
    browser::IWebBrowser2* browser() const { return m_browser.get(); }
    browser::IWebBrowser2* dropDownBrowser() const { return m_dropDownBrowser.get(); }

    // "GoN" and every stored cypher; item 0 selected.
    void fillCypherList();
    // Puts beside each item of the cypher list the text box's value under that cypher.
    void showValuesInList();
    // The text box's value under every cypher, one line each; empty for an empty text box.
    QString valuesToolTip() const;
    SelectedCypher selectedCypher();
    // Names in the cypher map, in key order.
    QStringList cypherMapNames() const;

    // The text selected in the browser's page, without trailing blanks; false when there is
    // no text selection.
    bool readPageSelection(QString* text) const;
    // Puts text into the text box and shows its value under the selected cypher.
    void showValue(const QString& text);
    // A key was released in the text box: its value under the built-in cypher.
    void liveValue();

    // The widths the band was laid out with.
    const BandWidths& widths() const { return m_widths; }

    IXDatabase* archive() const { return m_archive.get(); }
    const QString& libraryFolder() const { return m_libraryFolder; }

private:
    bool onCommand(int id, unsigned code);
    // The cypher chosen the last time, when the list still holds it.
    void selectRememberedCypher();
    void rememberCypher(int index);
    void layout();
    void refreshCypherList();
    void dropDownMenu(int item);
    // Nothing without a browser.
    void openPage(browser::IWebBrowser2* browser, int page) const;
    void openPageFromCarrier(int page) const;
    void computeValue();
    void addWord();
    // The toolbar's bulk upload, off the window's thread with its progress in the status
    // bar. `tellUser`: a run that stopped early or had words refused is reported in a
    // message box, not only in the status bar.
    void startUpload(bool tellUser);
    void listIdentical();
    void clearPageSelection() const;

    QPointer<QWidget> m_window;
    QPointer<CypherTextBox> m_textBox;
    QPointer<LogoDropDown> m_dropDown;
    QPointer<ValueBox> m_valueBox;
    QPointer<CypherTypesList> m_cypherList;
    std::vector<QPointer<QToolButton>> m_buttons;

    com::ComPtr<browser::IWebBrowser2> m_browser;
    com::ComPtr<IBrowser> m_carrier;
    com::ComPtr<IGematria> m_gematria;
    com::ComPtr<IXDatabase> m_archive;
    com::ComPtr<ICypherDatabase> m_cypherDatabase;
    QString m_libraryFolder;
    QString m_storesFolder;
    // Follows the cypher database's file, whoever changes it.
    std::unique_ptr<QObject> m_cypherWatch;
    std::map<QString, com::ComPtr<ICypherType>> m_cypherMap;

    // The text box's own built-in cypher and archive.
    com::ComPtr<IGematria> m_textGematria;
    com::ComPtr<IXDatabase> m_textArchive;
    // The drop-down handler's browser.
    com::ComPtr<browser::IWebBrowser2> m_dropDownBrowser;

    BandWidths m_widths;
    MessageSink m_sink;
    std::function<void(bool)> m_focusReport;
};

} // namespace dv
