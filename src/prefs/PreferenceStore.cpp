/*
 * Reads and writes text settings in the current user's registry, below a key path that starts at
 * Software and grows through AppendKey. Values are not cached, so a read sees what was stored
 * last, by this process or another.
 */
#include "PreferenceStore.h"

#include "platform/registry/Registry.h"

namespace dv {

QString defaultServer() {
    return QStringLiteral(DV_DEFAULT_SERVER);
}

PreferenceStore::PreferenceStore()
    : m_key(QStringLiteral("Software\\")) {}

PreferenceStore::~PreferenceStore() = default;

void PreferenceStore::AppendKey(const QString& text) {
    m_key += text;
}

// Only a null section means the key path itself; Software\X with section Preferences gives
// Software\X\Preferences.
QString PreferenceStore::sectionPath(const QString& section) const {
    return section.isNull() ? m_key : m_key + QLatin1Char('\\') + section;
}

QString PreferenceStore::ReadString(const QString& section, const QString& name,
                                    const QString& def) const {
    reg::Key key;
    if (reg::Key::open(reg::Root::CurrentUser, sectionPath(section), reg::Access::Read, &key) !=
        reg::ERROR_SUCCESS)
        return def;
    reg::Value value;
    const reg::Status s = key.queryValue(name, &value);
    key.close();
    // A value of another registry type counts as missing too: the caller gets def, not a converted
    // text.
    if (s != reg::ERROR_SUCCESS || value.type != reg::Type::String)
        return def;
    return value.toString();
}

com::Expected<void> PreferenceStore::WriteString(const QString& section, const QString& name,
                                                 const QString& value) const {
    const auto failure = [&](reg::Status s) {
        return com::Failure{reg::toHResult(s), QStringLiteral("Cannot write the setting %1 "
                                                              "(error %2).")
                                                   .arg(name)
                                                   .arg(s)};
    };
    reg::Key key;
    // Creates the key where a read would only open it, so the first write works before the section
    // exists.
    if (const reg::Status s = reg::Key::create(reg::Root::CurrentUser, sectionPath(section), &key);
        s != reg::ERROR_SUCCESS)
        return failure(s);
    const reg::Status s = key.setValue(name, reg::Value::string(value));
    key.close();
    if (s != reg::ERROR_SUCCESS)
        return failure(s);
    return {};
}

PreferenceStore productPreferences() {
    PreferenceStore store;
    // The path already ends in a backslash here, so the product key is appended without one.
    store.AppendKey(kProductKey);
    return store;
}

} // namespace dv
