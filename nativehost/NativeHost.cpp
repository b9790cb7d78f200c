/*
 * Turns one JSON request into one JSON reply, working on the session's cyphers and archive.
 * reply() parses the request, dispatch() chooses the operation by its "op" field, and the
 * operation either returns the fields of its answer or throws. Failed and Refusal are caught in
 * reply(), which makes error replies of them, adds the request's id and keeps the result within
 * kMaxMessage. Lists of records get a byte budget from dispatch(), so a long one is cut short
 * instead of being refused as a whole.
 */
#include "NativeHost.h"

#include "Messages.h"
#include "archive/XObject.h"
#include "navigation/PageAddress.h"
#include "platform/module/Locations.h"
#include "platform/xml/XmlStore.h"
#include "prefs/UploadMode.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <cmath>
#include <limits>

namespace dv::nativehost {

namespace {

// A request the host cannot answer as asked: becomes an error reply.
struct Failed {
    // A fixed word such as "bad-field" or "busy", which stays the same while the wording of
    // message varies.
    QString code;
    QString message;
};

// Does not return, so code after a failed check can rely on the field being good.
[[noreturn]] void badField(const QString& name, const char* wanted) {
    throw Failed{QStringLiteral("bad-field"),
                 QStringLiteral("\"%1\" must be %2").arg(name, QLatin1String(wanted))};
}

QString stringField(const QJsonObject& request, const QString& name,
                    const std::optional<QString>& otherwise = std::nullopt) {
    const QJsonValue v = request.value(name);
    // Only a missing field takes the default; one that is present but not a string, null included,
    // is an error even when a default is given.
    if (v.isUndefined() && otherwise)
        return *otherwise;
    if (!v.isString())
        badField(name, "a string");
    return v.toString();
}

// A whole number in the signed 32-bit range, given as a JSON number.
std::int32_t intField(const QJsonObject& request, const QString& name) {
    const QJsonValue v = request.value(name);
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() ||
        d > std::numeric_limits<std::int32_t>::max())
        badField(name, "a whole number");
    return std::int32_t(d);
}

// A Refusal of the session, told apart: a store that another process keeps locked past
// the stores' wait is "busy", so the extension can say so and try again later.
Failed fromRefusal(const Refusal& r) {
    if (r.status == xml::STORE_E_LOCKED)
        return {QStringLiteral("busy"),
                QStringLiteral("the stores are in use by another program; try again")};
    return {QStringLiteral("failed"), r.message};
}

QJsonObject errorReply(const Failed& f) {
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"), f.code},
            {QStringLiteral("message"), f.message}};
}

void checkStore(com::HRESULT hr, const char* what) {
    // A locked store is thrown with its status and no text, because fromRefusal() recognises it by
    // the status and supplies the text itself.
    if (hr == xml::STORE_E_LOCKED)
        throw Refusal{QString(), hr};
    refuseOnFailure(hr, what);
}

QJsonObject recordJson(const Record& r) {
    return {{QStringLiteral("word"), r.word},
            {QStringLiteral("value"), r.numeric},
            {QStringLiteral("cypher"), r.cypher},
            {QStringLiteral("note"), r.note},
            {QStringLiteral("sent"), r.sent != com::VARIANT_FALSE}};
}

// Measures the compact form because that is the form reply() sends.
qsizetype jsonSize(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).size();
}

// The records of a query, as many as fit into budget bytes of JSON; `truncated` tells
// that some were left out. newestFirst reverses the archive's order.
QJsonObject recordList(IXDatabase& archive, const QString& query, qsizetype budget,
                       bool newestFirst) {
    com::Variant found;
    checkStore(archive.Query(query, &found), "querying the archive");
    com::Variant::DispatchArray all = found.toDispatchArray();
    // Reversed before the budget is applied, so a cut list loses the records that stand earliest
    // in the archive.
    if (newestFirst)
        std::reverse(all.begin(), all.end());
    QJsonArray records;
    bool truncated = false;
    // Each record costs its JSON and a comma.
    qsizetype used = 0;
    for (const auto& d : all) {
        const com::ComPtr<IXObject> o = d.as<IXObject>();
        // An entry that is not an IXObject is left out without counting as truncation.
        if (!o)
            continue;
        const QJsonObject r = recordJson(readRecord(*o));
        used += jsonSize(r) + 1;
        // With a budget of 100, records of 59 and 39 bytes cost 60 and 40 and both fit; one more
        // of whatever size ends the list and sets truncated. Nothing after it is tried, so the
        // records sent are an unbroken run from the start.
        if (used > budget) {
            truncated = true;
            break;
        }
        records.append(r);
    }
    return {{QStringLiteral("records"), records}, {QStringLiteral("truncated"), truncated}};
}

// The program started for `open`: dodevavovo beside this program.
QString browserProgram() {
    // The link leads to the running program, so the result depends on neither the working folder
    // nor PATH.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
           QStringLiteral("/dodevavovo");
}

} // namespace

NativeHost::NativeHost(QString libraryPath)
    : m_session(std::move(libraryPath)) {}

// The id is the one part here without a bound on its size, which is why reply() has a last
// fallback that passes none.
QByteArray NativeHost::tooLarge(std::uint32_t length, const QJsonValue& id) {
    const QJsonObject r{
        {QStringLiteral("id"), id},
        {QStringLiteral("ok"), false},
        {QStringLiteral("error"), QStringLiteral("too-large")},
        {QStringLiteral("message"), QStringLiteral("a message of %1 bytes is above the limit of %2")
                                        .arg(length)
                                        .arg(kMaxMessage)}};
    return QJsonDocument(r).toJson(QJsonDocument::Compact);
}

QByteArray NativeHost::reply(const QByteArray& request) {
    QJsonObject answer;
    // Lives outside the try so that an error thrown after the id was read still carries it. It
    // starts as null, which is what a request that cannot be parsed gets back.
    QJsonValue id;
    try {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request, &error);
        if (error.error != QJsonParseError::NoError)
            throw Failed{QStringLiteral("bad-json"), error.errorString()};
        if (!doc.isObject())
            throw Failed{QStringLiteral("bad-json"), QStringLiteral("a request is a JSON object")};
        const QJsonObject o = doc.object();
        id = o.value(QStringLiteral("id"));
        const QString op = stringField(o, QStringLiteral("op"));
        answer = dispatch(op, o);
        // Reached only when the operation returned; a throw skips it, and errorReply() sets ok to
        // false.
        answer.insert(QStringLiteral("ok"), true);
    } catch (const Failed& f) {
        answer = errorReply(f);
    } catch (const Refusal& r) {
        answer = errorReply(fromRefusal(r));
    }
    // A request without an id yields Undefined here, and inserting Undefined into an object
    // removes the key. Null keeps the id field in the reply.
    if (id.isUndefined())
        id = QJsonValue::Null;
    answer.insert(QStringLiteral("id"), id);
    QByteArray bytes = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    // Measured on the finished bytes, since escapes and UTF-8 can make the JSON longer than the
    // texts in it.
    if (bytes.size() > qsizetype(kMaxMessage)) {
        // An id that alone fills a message cannot be echoed either.
        bytes = tooLarge(std::uint32_t(bytes.size()), id);
        if (bytes.size() > qsizetype(kMaxMessage))
            bytes = tooLarge(std::uint32_t(bytes.size()));
    }
    return bytes;
}

// With the id 7, {"id":7} takes 8 bytes and the budget is 1048576 - 256 - 8 = 1048312. A huge id
// can push the budget below zero; the first record then already exceeds it, and the list comes
// back empty and truncated.
QJsonObject NativeHost::dispatch(const QString& op, const QJsonObject& request) {
    // Room left for the records of a list: the limit less the request's id and the rest of
    // the reply.
    const qsizetype budget =
        qsizetype(kMaxMessage) - 256 -
        QJsonDocument(QJsonObject{{QStringLiteral("id"), request.value(QStringLiteral("id"))}})
            .toJson(QJsonDocument::Compact)
            .size();
    if (op == QLatin1String("hello"))
        return hello();
    if (op == QLatin1String("value"))
        return value(request);
    if (op == QLatin1String("values"))
        return values(request);
    if (op == QLatin1String("add"))
        return add(request);
    if (op == QLatin1String("identical"))
        return identical(request, budget);
    if (op == QLatin1String("recent"))
        return recent(request, budget);
    if (op == QLatin1String("open"))
        return open(request);
    throw Failed{QStringLiteral("unknown-op"), QStringLiteral("no operation \"%1\"").arg(op)};
}

QJsonObject NativeHost::hello() {
    // The built-in cypher's name goes in front of those read from the database.
    QJsonArray names{flows::kBuiltInCypher};
    for (const QString& n : cypherNames(m_session.cyphers()))
        names.append(n);
    return {{QStringLiteral("version"), QStringLiteral(DV_VERSION)},
            {QStringLiteral("stores"), storesFolder(m_session.library().folder())},
            {QStringLiteral("cyphers"), names}};
}

QJsonObject NativeHost::value(const QJsonObject& request) {
    const QString text = stringField(request, QStringLiteral("text"));
    const QString cypher = stringField(request, QStringLiteral("cypher"), flows::kBuiltInCypher);
    // cypherFor() returns a callable that values the text. Only an empty result is an error; a
    // value of 0 is an ordinary answer.
    const std::optional<std::int32_t> v = cypherFor(m_session, cypher)(text);
    if (!v)
        throw Failed{QStringLiteral("failed"), QStringLiteral("the text could not be valued")};
    return {{QStringLiteral("cypher"), cypher}, {QStringLiteral("value"), *v}};
}

QJsonObject NativeHost::values(const QJsonObject& request) {
    const QString text = stringField(request, QStringLiteral("text"));
    // The cyphers are read from the database: open it first, so a busy store is told.
    ICypherDatabase& cyphers = m_session.cyphers();
    QJsonArray list;
    // A cypher that cannot value the text stays in the list with a null value, so it does not cost
    // the caller the other results.
    for (const auto& cv : flows::valuesUnderEveryCypher(m_session.builtIn(), &cyphers, text))
        list.append(QJsonObject{{QStringLiteral("cypher"), cv.cypher},
                                {QStringLiteral("value"),
                                 cv.value ? QJsonValue(*cv.value) : QJsonValue(QJsonValue::Null)}});
    return {{QStringLiteral("values"), list}};
}

// The fields, the note's length and the word's value are all checked before addWord() is called,
// so a request refused by these checks adds nothing to the archive.
QJsonObject NativeHost::add(const QJsonObject& request) {
    const QString word = stringField(request, QStringLiteral("word"));
    const QString cypher = stringField(request, QStringLiteral("cypher"), flows::kBuiltInCypher);
    const QString note = stringField(request, QStringLiteral("note"), QString());
    if (word.isEmpty())
        throw Failed{QStringLiteral("no-word"), kNoWordText};
    // size() counts UTF-16 units, so a character such as an emoji counts as two or more. A note of
    // exactly kNoteLimit units passes.
    if (note.size() > kNoteLimit)
        throw Failed{QStringLiteral("note-limit"), noteLimitText()};
    const std::optional<std::int32_t> v = cypherFor(m_session, cypher)(word);
    if (!v)
        throw Failed{QStringLiteral("failed"), QStringLiteral("the word could not be valued")};
    // The setting as stored now: the toolbar or numyx may have changed it.
    const flows::AddResult result = flows::addWord(m_session.archive(), word, *v, cypher, note,
                                                   uploadImmediateSetting(), nullptr);
    // The rest of the result is read only once the status is known to be good.
    checkStore(result.status, "adding the word");
    QJsonObject r{{QStringLiteral("added"), result.added},
                  {QStringLiteral("word"), word},
                  {QStringLiteral("cypher"), cypher},
                  {QStringLiteral("value"), *v}};
    // A word that was not added is still an ok reply: the caller has to look at added, and gets
    // the warning's caption and text to show.
    if (!result.added) {
        r.insert(QStringLiteral("caption"), flows::kArchiveWarningCaption);
        r.insert(QStringLiteral("message"), flows::kArchiveWarningText);
    }
    // The upload field appears only when addWord() reported on an upload; its absence is not an
    // error.
    if (result.upload)
        r.insert(QStringLiteral("upload"),
                 QJsonObject{{QStringLiteral("pending"), result.upload->pending},
                             {QStringLiteral("delivered"), result.upload->delivered},
                             {QStringLiteral("stopped"), result.upload->stopped},
                             {QStringLiteral("error"), result.upload->error}});
    return r;
}

QJsonObject NativeHost::identical(const QJsonObject& request, qsizetype budget) {
    const std::int32_t v = intField(request, QStringLiteral("value"));
    // For the value 26 the query is Object[@NumericEquivalent = 26]. Only a checked integer goes
    // into it, so nothing needs quoting.
    return recordList(m_session.archive(), QStringLiteral("Object[@NumericEquivalent = %1]").arg(v),
                      budget, false);
}

QJsonObject NativeHost::recent(const QJsonObject& request, qsizetype budget) {
    const std::int32_t limit = intField(request, QStringLiteral("limit"));
    // A limit of 0 would make a valid query that selects nothing, so it is refused here instead.
    if (limit < 1)
        badField(QStringLiteral("limit"), "a whole number above 0");
    // Of 10 objects and a limit of 3, position() > 7 selects 8, 9 and 10, and the reversal returns
    // them as 10, 9, 8. A limit above the number of objects selects them all.
    return recordList(m_session.archive(),
                      QStringLiteral("Object[position() > last() - %1]").arg(limit), budget, true);
}

// Starts the browser on one of the pages named in kPages. An ok reply means that the program was
// started, not that the page has loaded.
QJsonObject NativeHost::open(const QJsonObject& request) {
    const QString name = stringField(request, QStringLiteral("page"));
    for (const PageLink& p : kPages) {
        if (p.name != name)
            continue;
        const QString address = pageAddress(m_session.library().path(), p.page);
        const QString program = browserProgram();
        // Started detached, so the browser outlives this host. The address is passed as a single
        // argument without a shell, so its special characters need no quoting.
        if (!QFileInfo(program).isExecutable() || !QProcess::startDetached(program, {address}))
            throw Failed{QStringLiteral("failed"), QStringLiteral("cannot start %1").arg(program)};
        return {{QStringLiteral("address"), address}};
    }
    // No page had that name. badField() throws, so the function needs no return here.
    badField(QStringLiteral("page"), "one of cyphers, archive, preferences");
}

} // namespace dv::nativehost
