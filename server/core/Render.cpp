/*
 * Turns search results and counts into bytes to send, as an HTML page, JSON or CSV. The page grows
 * front to back in one string: the form, the result table, the paging links, then the counts,
 * encoded as UTF-8 at the end. Each output layer has its own encoder: searchLink() percent-encodes
 * what goes into a query, htmlEscape() then covers the finished link or text, csvField() quotes
 * for CSV, and QJsonDocument escapes JSON itself. The functions share no changing state; what they
 * show comes in through their arguments.
 */
#include "Render.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace dv::server {

namespace {

// In UTC and cut to whole seconds: 1500 becomes 1970-01-01T00:00:01Z.
QString isoTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// The page's shorter form, cut to the minute: 90000 becomes 1970-01-01 00:01 UTC. The quotes in
// the format keep the letters of UTC from being read as format fields.
QString shownTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(u"yyyy-MM-dd HH:mm 'UTC'");
}

// A link to the page (or another path) with the given search; percent-encoded, so any text
// stays inside its parameter.
QString searchLink(const QString& path, const Search& s, int offset) {
    QStringList items;
    // A plus sign in the text must go out as %2B, because percentDecode() reads a bare plus as a
    // space.
    const auto add = [&](const char* name, const QString& value) {
        items << QLatin1StringView(name) + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // This tests whether a value is set, not whether it is nonzero, so a search for the value 0
    // keeps its parameter.
    if (s.value)
        add("value", QString::number(*s.value));
    if (!s.cypher.isEmpty())
        add("cypher", s.cypher);
    if (!s.wordPrefix.isEmpty())
        add("word", s.wordPrefix);
    // The offset comes from the argument, not from s.offset, so one search can yield links to
    // several pages. Offset 0 is the first page and needs no parameter.
    if (offset > 0)
        add("offset", QString::number(offset));
    return items.isEmpty() ? path : path + u'?' + items.join(u'&');
}

// Value 42 under cypher Abc gives /?value=42&cypher=Abc, the first page of the words that share
// both.
QString valueLink(std::int32_t value, const QString& cypher) {
    Search s;
    s.value = value;
    s.cypher = cypher;
    return searchLink(QStringLiteral("/"), s, 0);
}

// Returns HTML with the searched texts already escaped, so callers insert it as it is; escaping it
// again would show the entities themselves. Value 42, prefix ab and cypher Abc give: Words of
// value 42 beginning with “ab” under Abc.
QString heading(const Search& s) {
    QString h;
    if (s.value)
        h = QStringLiteral("Words of value %1").arg(*s.value);
    else if (!s.wordPrefix.isEmpty())
        h = QStringLiteral("Words beginning with \u201c%1\u201d").arg(htmlEscape(s.wordPrefix));
    else
        h = QStringLiteral("Newest words");
    // Without a value the prefix already stands in the opening words, so it is added here only
    // when the value took that place.
    if (s.value && !s.wordPrefix.isEmpty())
        h += QStringLiteral(" beginning with \u201c%1\u201d").arg(htmlEscape(s.wordPrefix));
    if (!s.cypher.isEmpty())
        h += QStringLiteral(" under %1").arg(htmlEscape(s.cypher));
    return h;
}

QJsonObject wordJson(const WordRow& r) {
    return QJsonObject{{QStringLiteral("word"), r.word},
                       {QStringLiteral("value"), r.value},
                       {QStringLiteral("cypher"), r.cypher},
                       {QStringLiteral("note"), r.note},
                       {QStringLiteral("count"), r.seen},
                       {QStringLiteral("first_seen"), isoTime(r.firstSeen)},
                       {QStringLiteral("last_seen"), isoTime(r.lastSeen)}};
}

// Quotes a field only when it holds a comma, a quote or a line break, the characters that would
// otherwise end or split it. Inner quotes are doubled, so a"b becomes "a""b".
QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// renderPage() reads this as Latin-1, so a character outside that set would come out garbled here.
// The class names must match those in its markup.
constexpr auto style = R"(<style>
  body { font-family: "DejaVu Sans", sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em;
         line-height: 1.5; color: #222; }
  h1 { font-size: 1.6em; margin-bottom: 0.2em; }
  .lead { color: #555; margin-top: 0; }
  h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ddd; }
  form.try { background: #fffbe6; border: 1px solid #eedc82; padding: 0.6em 1em; border-radius: 4px; }
  form.try label { margin-right: 1em; white-space: nowrap; }
  input, select { font: inherit; }
  input[type=text] { width: 8em; }
  table { border-collapse: collapse; width: 100%; }
  th, td { text-align: left; padding: 0.2em 0.6em; border-bottom: 1px solid #eee; vertical-align: top; }
  th { border-bottom: 1px solid #ddd; }
  td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
  td.word { word-break: break-word; }
  td.note { color: #555; word-break: break-word; }
  td.time { white-space: nowrap; }
  .pages a { margin-right: 1em; }
  .error { background: #fdecea; border: 1px solid #f5c2c0; padding: 0.6em 1em; border-radius: 4px; }
  .muted { color: #777; }
</style>)";

} // namespace

// toHtmlEscaped() leaves the apostrophe alone, so it is replaced here for attributes in single
// quotes. This has to come second: done first, the ampersand of &#39; would itself be escaped.
QString htmlEscape(const QString& text) {
    return text.toHtmlEscaped().replace(u'\'', "&#39;");
}

QByteArray renderPage(const PageModel& m) {
    const Search& s = m.search;
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta name=\"viewport\" content=\"width=device-width\">\n");
    h += QStringLiteral("<title>%1 \u2014 DodevAvovo server</title>\n").arg(heading(s));
    h += QLatin1StringView(style);
    h += QStringLiteral("\n</head>\n<body>\n<h1>DodevAvovo server</h1>\n<p class=\"lead\">Words "
                        "that researchers uploaded from the toolbar, with their values: find "
                        "who else found the same value.</p>\n");

    h += QStringLiteral("<form class=\"try\" method=\"get\" action=\"/\">\n");
    h += QStringLiteral("<label>Value <input type=\"text\" name=\"value\" inputmode=\"numeric\" "
                        "value=\"%1\"></label>\n")
             .arg(s.value ? QString::number(*s.value) : QString());
    h += QStringLiteral("<label>Cypher <select name=\"cypher\"><option value=\"\">any "
                        "cypher</option>");
    // Records whether the searched cypher turned up among the counted ones.
    bool listed = false;
    for (const CypherCount& c : m.stats.cyphers) {
        // Words without a cypher get no option of their own: its empty value would mean the same
        // as "any cypher" above.
        if (c.cypher.isEmpty())
            continue;
        const bool chosen = c.cypher == s.cypher;
        listed = listed || chosen;
        h += QStringLiteral("<option value=\"%1\"%2>%1</option>")
                 .arg(htmlEscape(c.cypher), chosen ? QStringLiteral(" selected") : QString());
    }
    // A searched cypher that has no counts still gets a selected option; otherwise the form would
    // fall back to "any cypher" and the next submit would silently widen the search.
    if (!s.cypher.isEmpty() && !listed)
        h += QStringLiteral("<option value=\"%1\" selected>%1</option>").arg(htmlEscape(s.cypher));
    h += QStringLiteral("</select></label>\n");
    h += QStringLiteral("<label>Word begins with <input type=\"text\" name=\"word\" "
                        "value=\"%1\"></label>\n")
             .arg(htmlEscape(s.wordPrefix));
    h += QStringLiteral("<button type=\"submit\">Search</button>\n</form>\n");

    h += QStringLiteral("<h2>%1</h2>\n").arg(heading(s));
    // An error takes precedence over the rows, so a failed search is not shown as one that found
    // nothing.
    if (!m.error.isEmpty()) {
        h += QStringLiteral("<p class=\"error\">%1</p>\n").arg(htmlEscape(m.error));
    } else if (m.result.rows.isEmpty()) {
        h += QStringLiteral("<p class=\"muted\">No words found.</p>\n");
    } else {
        h += QStringLiteral("<table>\n<tr><th>Word</th><th class=\"n\">Value</th><th>Cypher</th>"
                            "<th>Note</th><th class=\"n\">Uploads</th><th>Last seen</th></tr>\n");
        for (const WordRow& r : m.result.rows) {
            // All seven texts go into one arg() call, which fills the places in a single pass.
            // Chained calls would also replace a marker such as %2 inside a stored word. The link
            // is escaped after its percent-encoding because the ampersand between its parameters
            // must become &amp; in the attribute.
            h +=
                QStringLiteral("<tr><td class=\"word\">%1</td><td class=\"n\"><a href=\"%2\">%3</a>"
                               "</td><td>%4</td><td class=\"note\">%5</td><td class=\"n\">%6</td>"
                               "<td class=\"time\">%7</td></tr>\n")
                    .arg(htmlEscape(r.word), htmlEscape(valueLink(r.value, r.cypher)),
                         QString::number(r.value), htmlEscape(r.cypher), htmlEscape(r.note),
                         QString::number(r.seen), shownTime(r.lastSeen));
        }
        h += QStringLiteral("</table>\n");
    }
    h += QStringLiteral("<p class=\"pages\">");
    // The step back stops at 0: offset 30 with limit 50 would give -20, so the link leads to the
    // first page.
    if (s.offset > 0)
        h += QStringLiteral("<a href=\"%1\">\u2190 Newer</a>")
                 .arg(htmlEscape(
                     searchLink(QStringLiteral("/"), s, std::max(0, s.offset - s.limit))));
    // With offset 50 and limit 50 the next page starts at 100. The link depends on the flag in the
    // result, not on how many rows came back.
    if (m.result.more)
        h += QStringLiteral("<a href=\"%1\">Older \u2192</a>")
                 .arg(htmlEscape(searchLink(QStringLiteral("/"), s, s.offset + s.limit)));
    // Both exports carry the same search and offset as the page being shown.
    h += QStringLiteral("<a href=\"%1\">CSV</a><a href=\"%2\">JSON</a></p>\n")
             .arg(htmlEscape(searchLink(QStringLiteral("/api/words.csv"), s, s.offset)),
                  htmlEscape(searchLink(QStringLiteral("/api/words"), s, s.offset)));

    h += QStringLiteral("<h2>Counts per cypher</h2>\n");
    if (m.stats.cyphers.isEmpty()) {
        h += QStringLiteral("<p class=\"muted\">Nothing uploaded yet.</p>\n");
    } else {
        h += QStringLiteral("<table>\n<tr><th>Cypher</th><th class=\"n\">Words</th>"
                            "<th class=\"n\">Uploads</th></tr>\n");
        for (const CypherCount& c : m.stats.cyphers) {
            // A fresh search holding just this cypher, so the link drops the value, prefix and
            // offset of the current one.
            Search only;
            only.cypher = c.cypher;
            // This is finished markup, escaped piece by piece, and goes into the row below
            // unescaped. The nameless group gets no link, since a search with an empty cypher is
            // not limited to it.
            const QString name =
                c.cypher.isEmpty() ? QStringLiteral("<span class=\"muted\">none given</span>")
                                   : QStringLiteral("<a href=\"%1\">%2</a>")
                                         .arg(htmlEscape(searchLink(QStringLiteral("/"), only, 0)),
                                              htmlEscape(c.cypher));
            h += QStringLiteral(
                     "<tr><td>%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td></tr>\n")
                     .arg(name, QString::number(c.words), QString::number(c.uploads));
        }
        // The totals come from the stats themselves and are not summed from the rows above.
        h += QStringLiteral("<tr><th>All</th><th class=\"n\">%1</th><th class=\"n\">%2</th></tr>\n"
                            "</table>\n")
                 .arg(QString::number(m.stats.words), QString::number(m.stats.uploads));
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h.toUtf8();
}

// Offset and limit are returned with the words, so a client can ask for offset plus limit next
// while "more" is true.
QByteArray renderWordsJson(const Search& s, const SearchResult& result) {
    QJsonArray words;
    for (const WordRow& r : result.rows)
        words.append(wordJson(r));
    QJsonObject o{{QStringLiteral("words"), words},
                  {QStringLiteral("offset"), s.offset},
                  {QStringLiteral("limit"), s.limit},
                  {QStringLiteral("more"), result.more}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray renderStatsJson(const Stats& stats) {
    QJsonArray cyphers;
    for (const CypherCount& c : stats.cyphers)
        cyphers.append(QJsonObject{{QStringLiteral("cypher"), c.cypher},
                                   {QStringLiteral("words"), c.words},
                                   {QStringLiteral("uploads"), c.uploads}});
    QJsonObject o{{QStringLiteral("words"), stats.words},
                  {QStringLiteral("uploads"), stats.uploads},
                  {QStringLiteral("cyphers"), cyphers}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// The order of the names in this header must match the order of the fields joined below. Numbers
// and times skip csvField() because they cannot contain a comma, quote or line break.
QByteArray renderWordsCsv(const SearchResult& result) {
    QString out = QStringLiteral("word,value,cypher,note,count,first_seen,last_seen\r\n");
    for (const WordRow& r : result.rows)
        out += QStringList{csvField(r.word),   QString::number(r.value), csvField(r.cypher),
                           csvField(r.note),   QString::number(r.seen),  isoTime(r.firstSeen),
                           isoTime(r.lastSeen)}
                   .join(u',') +
               QStringLiteral("\r\n");
    return out.toUtf8();
}

} // namespace dv::server
