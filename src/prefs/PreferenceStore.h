#pragma once

#include "platform/component/Expected.h"

#include <QString>

namespace dv {

// The settings every part of the product reads: key, section and value names.
inline const QString kProductKey = QStringLiteral("NUMYX\\DODEVAVOVO");
inline const QString kPreferencesSection = QStringLiteral("Preferences");
inline const QString kServerValue = QStringLiteral("Server");
inline const QString kPageValue = QStringLiteral("Page");
inline const QString kUploadImmediateValue = QStringLiteral("UploadImmediate");
// "True": every letter counts, not only A-Z (absent or anything else: off).
inline const QString kCountAllLettersValue = QStringLiteral("CountAllLetters");
inline const QString kDefaultPage = QStringLiteral("gematria/upload.asp");
// The server used until the user names one; set when the product is built.
QString defaultServer();

// Reads and writes single string settings under HKEY_CURRENT_USER. Each call opens and
// closes its own key, so several stores may exist at once.
class PreferenceStore {
public:
    // The key path starts as "Software\".
    PreferenceStore();
    virtual ~PreferenceStore();

    // Appends text to the key path unchanged, without a separator.
    void AppendKey(const QString& text);
    // The value's text, or def when the key or value is missing or unreadable. A null
    // section reads from the key path itself.
    QString ReadString(const QString& section, const QString& name, const QString& def) const;
    // Writes the value; fails with the registry's error as a status.
    com::Expected<void> WriteString(const QString& section, const QString& name,
                                    const QString& value) const;

    const QString& keyPath() const { return m_key; }

private:
    QString sectionPath(const QString& section) const;

    QString m_key;
};

// A store for the product's key, as every user of the settings builds it.
PreferenceStore productPreferences();

} // namespace dv
