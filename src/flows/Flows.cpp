/*
 * Carries out the steps that hosts share: finding a cypher, valuing and archiving words, checking
 * new names and changing the upload server. A Valuer from findCypher feeds valueWord, and the
 * resulting number can go on to addWord, which may start an upload. Failures come back as empty
 * optionals, empty Valuers or status codes, so the host decides what to show; warnAddRefused is
 * there for a refused add.
 */
#include "Flows.h"

#include "platform/xml/XmlDocument.h"
#include "prefs/PreferenceStore.h"

namespace dv::flows {

QString wordQuery(const QString& word) {
    return QStringLiteral("Object[@Word = %1]").arg(xml::xpathLiteral(word));
}

QString cypherNameQuery(const QString& name) {
    return QStringLiteral("Cypher[@Name = %1]").arg(xml::xpathLiteral(name));
}

namespace {

// The lambda holds its own reference, so the cypher stays alive after the array it was taken from
// is gone. It calls through the pointer unchecked: callers pass a non-null cypher.
template <class C> Valuer valuerOf(com::ComPtr<C> cypher) {
    return [cypher](const QString& text) -> std::optional<std::int32_t> {
        std::int32_t value = 0;
        if (com::failed(cypher->GetCypherEquivalent(text, &value)))
            return std::nullopt;
        return value;
    };
}

} // namespace

Valuer findCypher(const com::ComPtr<IGematria>& builtIn, ICypherDatabase* cyphers,
                  const QString& name) {
    // Decided before the database is looked at, so the built-in cypher is found even when cyphers
    // is null.
    if (name == kBuiltInCypher)
        return builtIn ? valuerOf(builtIn) : Valuer();
    com::Variant all;
    if (!cyphers || com::failed(cyphers->GetCyphers(&all)))
        return {};
    for (const auto& d : all.toDispatchArray()) {
        const com::ComPtr<ICypherType> c = d.as<ICypherType>();
        QString cypherName;
        if (c && com::succeeded(c->get_Name(&cypherName)) && cypherName == name)
            return valuerOf(c);
    }
    return {};
}

std::vector<CypherValue> valuesUnderEveryCypher(const com::ComPtr<IGematria>& builtIn,
                                                ICypherDatabase* cyphers, const QString& text) {
    std::vector<CypherValue> values;
    // The built-in entry is present even without its object, then with no value, so the first
    // place in the result is fixed.
    values.push_back({kBuiltInCypher, builtIn ? valuerOf(builtIn)(text) : std::nullopt});
    com::Variant all;
    if (!cyphers || com::failed(cyphers->GetCyphers(&all)))
        return values;
    for (const auto& d : all.toDispatchArray()) {
        const com::ComPtr<ICypherType> c = d.as<ICypherType>();
        QString name;
        if (c && com::succeeded(c->get_Name(&name)))
            values.push_back({name, valuerOf(c)(text)});
    }
    return values;
}

std::optional<std::int32_t> valueWord(IXDatabase& archive, const Valuer& cypher,
                                      const QString& word) {
    // Calling an empty Valuer would throw, so a cypher that was not found counts as a failed
    // computation.
    const std::optional<std::int32_t> value = cypher ? cypher(word) : std::nullopt;
    archive.put_CurrentText(word);
    // The archive shows 0 for a failure, while the caller can still tell the two apart: a real 0
    // is returned as 0, a failure as nullopt.
    archive.put_NumericEquivalent(value.value_or(0));
    return value;
}

AddResult addWord(IXDatabase& archive, const QString& word, std::int32_t value,
                  const QString& cypher, const QString& note, bool uploadNow,
                  ui::UiServices* waitOn) {
    AddResult result;
    com::VariantBool added = com::VARIANT_FALSE;
    result.status = archive.Add(word, value, com::VARIANT_FALSE, cypher, note, &added);
    archive.put_CurrentText(word);
    archive.put_NumericEquivalent(value);
    // Both tests are needed: a refused word can come with a success status, which leaves added
    // false and status successful.
    result.added = com::succeeded(result.status) && added == com::VARIANT_TRUE;
    if (result.added && uploadNow)
        result.upload = bulkUpload(archive, UploadVariant::Toolbar, waitOn);
    return result;
}

void warnAddRefused(ui::UiServices& ui, ui::WindowHandle owner) {
    ui.beep(ui::Beep::Warning);
    ui.messageBox({kArchiveWarningText, kArchiveWarningCaption, ui::Icon::None, owner});
}

bool isNewCypherName(ICypherDatabase* cyphers, const QString& name) {
    if (name == kBuiltInCypher)
        return false;
    com::Variant names;
    // Without a readable list the name passes. The answer is advisory anyway, as AddCypher tests
    // the name again under the store's lock.
    if (!cyphers || com::failed(cyphers->GetCypherNames(&names)))
        return true;
    return !names.toStringArray().contains(name);
}

ServerChange changeServer(IXDatabase* archive, const QString& server,
                          const std::optional<QString>& page) {
    const PreferenceStore prefs = productPreferences();
    ServerChange change;
    change.stored = prefs.WriteString(kPreferencesSection, kServerValue, server).hasValue();
    if (page)
        change.stored = prefs.WriteString(kPreferencesSection, kPageValue, *page) && change.stored;
    if (archive)
        change.marked = archive->MarkNotSent();
    return change;
}

} // namespace dv::flows
