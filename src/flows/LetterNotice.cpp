/*
 * Checks a stored cypher by running its export text through a letter table, and words a notice if
 * letters beyond A-Z are not being counted. A null database or a failed read gives no notice.
 */
#include "LetterNotice.h"

#include "Flows.h"
#include "core/CypherType.h"
#include "prefs/LetterSetting.h"
#include "prefs/PreferenceStore.h"

namespace dv::flows {

std::optional<QString> lettersBeyondAsciiNotice(ICypherDatabase* cyphers, const QString& name) {
    if (!cyphers || letterRuleSetting() == LetterRule::Letters)
        return std::nullopt;
    // The cypher as stored, one "letter,value" line per letter, read as its letters are.
    QString lines;
    if (com::failed(cyphers->GetFileData(cypherNameQuery(name), &lines)))
        return std::nullopt;
    LetterTable letters;
    for (const QString& line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        addLetter(letters, line, 0);
    if (!letters.hasLettersBeyondAscii())
        return std::nullopt;
    // Both arguments go in with one arg call, so a cypher name containing "%2" is not expanded
    // itself.
    return QStringLiteral("The cypher \"%1\" holds letters beyond A-Z: they count only with "
                          "the setting %2 set to True.")
        .arg(name, kCountAllLettersValue);
}

} // namespace dv::flows
