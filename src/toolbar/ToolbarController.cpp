#include "ToolbarController.h"

#include "ToolbarItems.h"
#include "navigation/Navigation.h"
#include "platform/module/LibraryObjects.h"
#include "platform/module/Locations.h"
#include "prefs/BackgroundUpload.h"
#include "prefs/LetterSetting.h"
#include "prefs/PreferenceStore.h"
#include "prefs/UploadMode.h"

#include <QFileInfo>

namespace dv {

namespace {

// The toolbar's own settings, beside the preferences.
const QString kToolbarSection = QStringLiteral("Toolbar");
const QString kCypherValue = QStringLiteral("Cypher");

com::Failure noSelection(com::HRESULT hr = com::E_FAIL) {
    return {com::failed(hr) ? hr : com::E_FAIL, QStringLiteral("The page has no text selection.")};
}

} // namespace

com::Expected<std::int32_t> SelectedCypher::value(const QString& text) const {
    std::int32_t v = 0;
    com::HRESULT hr = com::E_FAIL;
    if (builtIn)
        hr = builtIn->GetCypherEquivalent(text, &v);
    else if (stored)
        hr = stored->GetCypherEquivalent(text, &v);
    else
        return com::Failure{com::E_FAIL, QStringLiteral("There is no cypher \"%1\".").arg(name)};
    if (com::failed(hr))
        return com::Failure{
            hr, QStringLiteral("The cypher \"%1\" failed to value the text.").arg(name)};
    return v;
}

ToolbarController::ToolbarController(ToolbarDisplay& display)
    : m_display(display) {
    m_libraryFolder = QFileInfo(library::path()).absolutePath();
    loadUploadMode();
    followLetterSetting();
    m_carrier = library::create<IBrowser>(CLSID_Browser).valueOr(nullptr);
    m_gematria = library::create<IGematria>(CLSID_Gematria).valueOr(nullptr);
    m_archive = library::create<IXDatabase>(CLSID_XDatabase).valueOr(nullptr);
    m_cypherDatabase = library::create<ICypherDatabase>(CLSID_CypherDatabase).valueOr(nullptr);
    // This build decides where the stores of the library live (beside it, or for an
    // installed library in the user's data folder).
    m_storesFolder = makeStoresFolder(m_libraryFolder);
    if (m_archive)
        m_archive->OpenDatabase(m_storesFolder);
    if (m_cypherDatabase)
        m_cypherDatabase->OpenCypherDatabase(m_storesFolder);
}

ToolbarController::~ToolbarController() {
    release();
}

void ToolbarController::release() {
    setBrowser(nullptr);
    m_carrier.reset();
    m_gematria.reset();
    m_archive.reset();
    m_cypherDatabase.reset();
    m_cypherMap.clear();
}

void ToolbarController::setBrowser(browser::IWebBrowser2* browser) {
    m_browser.reset();
    com::ComPtr<browser::IWebBrowser2> held(browser);
    if (m_carrier)
        m_carrier->put_Browser(browser);
    m_browser = held;
}

QStringList ToolbarController::loadCyphers() {
    m_cypherMap.clear();
    QStringList names{flows::kBuiltInCypher};
    if (!m_cypherDatabase)
        return names;
    com::Variant cyphers;
    m_cypherDatabase->GetCyphers(&cyphers);
    if (cyphers.type() != com::VarType::DispatchArray)
        return names;
    for (const com::ComPtr<com::IDispatch>& element : cyphers.toDispatchArray()) {
        const com::ComPtr<ICypherType> cypher = element.as<ICypherType>();
        QString name;
        if (cypher) {
            cypher->get_Name(&name);
            m_cypherMap[name] = cypher;
        }
        names << name;
    }
    return names;
}

QStringList ToolbarController::cypherMapNames() const {
    QStringList out;
    for (const auto& [name, cypher] : m_cypherMap)
        out << name;
    return out;
}

SelectedCypher ToolbarController::selectedCypher() const {
    SelectedCypher s;
    if (m_display.cypherIndex() <= 0) {
        s.builtIn = m_gematria;
        s.name = flows::kBuiltInCypher;
        return s;
    }
    s.name = m_display.cypherText();
    if (auto it = m_cypherMap.find(s.name); it != m_cypherMap.end())
        s.stored = it->second;
    return s;
}

std::vector<flows::CypherValue> ToolbarController::valuesOf(const QString& text) const {
    return flows::valuesUnderEveryCypher(m_gematria, m_cypherDatabase.get(), text);
}

QString ToolbarController::rememberedCypher() const {
    return productPreferences().ReadString(kToolbarSection, kCypherValue, flows::kBuiltInCypher);
}

void ToolbarController::rememberCypher(int index, const QString& itemText) {
    const QString name = index <= 0 ? flows::kBuiltInCypher : itemText;
    // Not remembering is no failure worth a word: the list works as before.
    (void)productPreferences().WriteString(kToolbarSection, kCypherValue, name);
}

com::ComPtr<browser::IHTMLSelectionObject> ToolbarController::pageSelection() const {
    if (!m_browser)
        return {};
    com::ComPtr<com::IDispatch> document;
    if (com::failed(m_browser->get_Document(document.put())) || !document)
        return {};
    const auto html = document.as<browser::IHTMLDocument2>();
    com::ComPtr<browser::IHTMLSelectionObject> selection;
    if (!html || com::failed(html->get_selection(selection.put())))
        return {};
    return selection;
}

com::Expected<QString> ToolbarController::readPageSelection() const {
    const auto selection = pageSelection();
    if (!selection)
        return noSelection();
    QString type;
    if (const com::HRESULT hr = selection->get_type(&type);
        com::failed(hr) || type != QLatin1String("Text"))
        return noSelection(hr);
    com::ComPtr<com::IDispatch> range;
    if (const com::HRESULT hr = selection->createRange(range.put()); com::failed(hr) || !range)
        return noSelection(hr);
    const auto textRange = range.as<browser::IHTMLTxtRange>();
    QString found;
    if (!textRange)
        return noSelection();
    if (const com::HRESULT hr = textRange->get_text(&found); com::failed(hr))
        return noSelection(hr);
    while (found.endsWith(QLatin1Char(' ')))
        found.chop(1);
    return found;
}

void ToolbarController::clearPageSelection() const {
    if (const auto selection = pageSelection())
        selection->empty();
}

void ToolbarController::liveValue() {
    if (!m_gematria)
        return;
    const QString text = m_display.typedText();
    std::int32_t value = 0;
    if (com::failed(m_gematria->GetCypherEquivalent(text, &value)))
        return;
    m_display.showNumber(value);
    if (m_archive) {
        m_archive->put_CurrentText(text);
        m_archive->put_NumericEquivalent(value);
    }
    // Typing in this band makes its window the one the shared carrier serves.
    if (m_carrier && m_browser)
        m_carrier->put_Browser(m_browser.get());
    clearPageSelection();
}

void ToolbarController::showValue(const QString& text) {
    // Kept: an empty text (a selection of blanks) leaves both boxes and the archive as
    // they are, so Compute Value never blanks what the user sees.
    if (text.isEmpty())
        return;
    m_display.showText(text);
    const SelectedCypher cypher = selectedCypher();
    const flows::Valuer valuer = [&cypher](const QString& t) -> std::optional<std::int32_t> {
        const com::Expected<std::int32_t> v = cypher.value(t);
        return v ? std::optional(*v) : std::nullopt;
    };
    const std::optional<std::int32_t> value =
        m_archive ? flows::valueWord(*m_archive, valuer, text) : valuer(text);
    if (value)
        m_display.showNumber(*value);
}

bool ToolbarController::command(int id) {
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

void ToolbarController::openMenuPage(int id) {
    openPage(id == cmd::Info ? kAboutPage : kPreferencesPage);
}

void ToolbarController::uploadModeChanged(bool on) {
    // The setting and the flag at once; the upload it starts runs off this thread.
    setUploadImmediately(on);
    (void)storeUploadMode(on, nullptr, nullptr);
    if (on)
        startUpload(false);
}

void ToolbarController::computeValue() {
    const com::Expected<QString> text = readPageSelection();
    if (!text || !m_gematria) {
        m_display.warn(ToolbarDisplay::Warning::NoTextSelected);
        return;
    }
    showValue(*text);
}

void ToolbarController::addWord() {
    if (!m_archive)
        return;
    // A found selection wins even when it trims to nothing (then the box below), kept so
    // that what the user selected is never swapped for the text box's word unasked.
    const QString word = readPageSelection().valueOr(m_display.typedText());
    if (word.isEmpty()) {
        m_display.warn(ToolbarDisplay::Warning::NoWord);
        return;
    }
    const SelectedCypher cypher = selectedCypher();
    const com::Expected<std::int32_t> value = cypher.value(word);
    if (!value)
        return;
    showValue(word);
    const QString note = m_display.askNote(word, *value);
    // Added in any case; a refusal is reported, and only a new word is uploaded at once
    // (with every other word not yet sent).
    const flows::AddResult result =
        flows::addWord(*m_archive, word, *value, cypher.name, note, false, nullptr);
    if (!result.added)
        m_display.warn(ToolbarDisplay::Warning::AddRefused);
    else if (uploadImmediately())
        startUpload(false);
}

void ToolbarController::startUpload(bool tellUser) {
    if (!m_archive)
        return;
    QObject* context = m_display.showUploadProgress();
    BackgroundUpload::Done done;
    if (tellUser)
        done = [report = m_display.uploadReporter()](const UploadRun& run) {
            if (const QString text = uploadReport(run); !text.isEmpty())
                report(text);
        };
    BackgroundUpload::instance().start(m_archive, UploadVariant::Toolbar, context, std::move(done));
}

void ToolbarController::listIdentical() {
    std::int32_t value = -1;
    if (m_archive)
        m_archive->get_NumericEquivalent(&value);
    // -1 is the archive's mark for "nothing valued yet"; a word worth -1 opens nothing
    // either, kept because the archive has no other mark to tell them apart.
    if (value == -1)
        return;
    openPage(kIdenticalValuesPage);
}

void ToolbarController::openPage(int page) const {
    if (m_browser)
        navigateToPage(*m_browser, library::path(), page);
}

void ToolbarController::openPageFromCarrier(int page) const {
    // The carrier is shared by every window: it follows the one whose band is used.
    dv::openPage(page, m_browser.get());
}

} // namespace dv
