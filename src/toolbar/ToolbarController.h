#pragma once

#include "archive/IXDatabase.h"
#include "core/ICypherType.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "flows/Flows.h"
#include "navigation/IBrowser.h"
#include "platform/browser/Automation.h"
#include "platform/component/Expected.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <map>

namespace dv {

// The cypher chosen in the list: the built-in one for item 0, else the stored cypher of
// that name (null when the map has none).
struct SelectedCypher {
    com::ComPtr<IGematria> builtIn;
    com::ComPtr<ICypherType> stored;
    // The name recorded with a word: "GoN" for the built-in cypher.
    QString name;
    // The value of text, or why there is none (no such cypher, or its computation failed).
    com::Expected<std::int32_t> value(const QString& text) const;
};

// What the toolbar's commands need of its view. Every part works before the view has
// built its window (and after it is gone): it then shows nothing and reads empty texts.
class ToolbarDisplay {
public:
    virtual ~ToolbarDisplay() = default;

    // The text box's text.
    virtual QString typedText() const = 0;
    // Puts text into the text box, showing its beginning.
    virtual void showText(const QString& text) = 0;
    // Puts a value into the value box.
    virtual void showNumber(std::int32_t value) = 0;
    // The cypher list's current item and its text (item 0 when there is no list).
    virtual int cypherIndex() const = 0;
    virtual QString cypherText() const = 0;

    // The toolbar's warnings, each the box (and beep) the user knows.
    enum class Warning { NoTextSelected, NoWord, AddRefused };
    virtual void warn(Warning warning) = 0;
    // The word dialog for word and its value: the note, empty when cancelled.
    virtual QString askNote(const QString& word, std::int32_t value) = 0;
    // Shows the upload's progress and returns what the upload lives no longer than.
    virtual QObject* showUploadProgress() = 0;
    // Shows an upload's report; it may be called after the view is gone.
    using Report = std::function<void(const QString&)>;
    virtual Report uploadReporter() const = 0;
};

// The toolbar's logic without its widgets: the service objects, the browser it holds,
// the cypher map behind the list, the page selection, the live value, the four commands
// (value the selection, add a word, list identical values, upload) and the pages it
// opens. It exists before the view's window and may outlive it.
class ToolbarController {
public:
    // Its objects come from the library it lives in (library::create), and the stores
    // live by the library's file (library::path).
    explicit ToolbarController(ToolbarDisplay& display);
    ~ToolbarController();
    ToolbarController(const ToolbarController&) = delete;
    ToolbarController& operator=(const ToolbarController&) = delete;

    // Holds browser (or none) and hands it to the carrier.
    void setBrowser(browser::IWebBrowser2* browser);
    browser::IWebBrowser2* browser() const { return m_browser.get(); }
    // Lets go of the browser and every service object, before the view goes.
    void release();

    // Reloads the cypher map: the names for the list, "GoN" first, then every stored
    // cypher in the database's order (an unreadable one as an empty name).
    QStringList loadCyphers();
    // Names in the cypher map, in key order.
    QStringList cypherMapNames() const;
    SelectedCypher selectedCypher() const;
    // The text's value under every cypher, the built-in one first.
    std::vector<flows::CypherValue> valuesOf(const QString& text) const;
    // The cypher the user chose last ("GoN" when none was), and remembering a choice of
    // list item index with the text itemText.
    QString rememberedCypher() const;
    void rememberCypher(int index, const QString& itemText);

    // The text selected in the held browser's page without trailing blanks, or why there
    // is none (no page, no document, no text selection).
    com::Expected<QString> readPageSelection() const;
    // Empties that same selection; nothing without a page.
    void clearPageSelection() const;

    // A key was released in the text box: its value under the built-in cypher.
    void liveValue();
    // Puts text into the text box and shows its value under the selected cypher.
    void showValue(const QString& text);

    // The command id from a button or the menu. True for the three buttons; the others
    // run too but the message goes on down the toolbar's handling.
    bool command(int id);
    // Info and Preferences from the menu: those pages in the held browser.
    void openMenuPage(int id);
    // The upload-mode message: the setting and the flag at once, and an upload when on.
    void uploadModeChanged(bool on);

    IXDatabase* archive() const { return m_archive.get(); }
    bool hasCypherDatabase() const { return bool(m_cypherDatabase); }
    const QString& libraryFolder() const { return m_libraryFolder; }
    const QString& storesFolder() const { return m_storesFolder; }

private:
    void computeValue();
    void addWord();
    void listIdentical();
    // The toolbar's bulk upload, off the window's thread with its progress in the status
    // bar. `tellUser`: a run that stopped early or had words refused is reported in a
    // message box, not only in the status bar.
    void startUpload(bool tellUser);
    // Nothing without a browser.
    void openPage(int page) const;
    void openPageFromCarrier(int page) const;
    com::ComPtr<browser::IHTMLSelectionObject> pageSelection() const;

    ToolbarDisplay& m_display;
    com::ComPtr<browser::IWebBrowser2> m_browser;
    com::ComPtr<IBrowser> m_carrier;
    com::ComPtr<IGematria> m_gematria;
    com::ComPtr<IXDatabase> m_archive;
    com::ComPtr<ICypherDatabase> m_cypherDatabase;
    QString m_libraryFolder;
    QString m_storesFolder;
    std::map<QString, com::ComPtr<ICypherType>> m_cypherMap;
};

} // namespace dv
