#pragma once

#include "WordStore.h"

#include <QByteArray>
#include <QString>

namespace dv::server {

// What the search page shows: the search, its result (or why there is none) and the counts
// per cypher.
struct PageModel {
    Search search;
    SearchResult result;
    Stats stats;
    QString error;
};

// The search page; every stored text goes in as text, never as markup.
QByteArray renderPage(const PageModel& model);

QByteArray renderWordsJson(const Search& search, const SearchResult& result);
QByteArray renderStatsJson(const Stats& stats);

// The words as CSV (RFC 4180): a header line, then one line per word.
QByteArray renderWordsCsv(const SearchResult& result);

// Text escaped for HTML element content and quoted attribute values.
QString htmlEscape(const QString& text);

} // namespace dv::server
