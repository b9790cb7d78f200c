#pragma once

#include "cypherdb/ICypherDatabase.h"

#include <QString>
#include <optional>

namespace dv::flows {

inline const QString kLetterNoticeCaption = QStringLiteral("Import Notice");

// After a cypher was imported under `name`: a one-line notice when it holds letters beyond
// A-Z and the setting "CountAllLetters" is off, so they count for nothing yet; nullopt
// when there is nothing to tell.
std::optional<QString> lettersBeyondAsciiNotice(ICypherDatabase* cyphers, const QString& name);

} // namespace dv::flows
