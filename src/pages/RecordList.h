#pragma once

#include "archive/IXDatabase.h"

#include <QStringList>

namespace dv {

class ListView;

// The archive lists' set-up: the extended style, then the columns, each 100 pixels wide.
void setUpRecordColumns(ListView& list, const QStringList& columns);

// Fills a list with the records that `query` selects, one row each in document order:
// the word, then the sent flag ("0" or "-1"), the note, the value and, with
// `withCypher`, the cypher.
void fillRecordList(ListView& list, IXDatabase& archive, const QString& query, bool withCypher);

} // namespace dv
