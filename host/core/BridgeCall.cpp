/*
 * Carries a page script's call to a page object and its answer back. BridgeParts joins the parts
 * of a long call into one text, parseBridgeRequest() turns a payload into a request, and
 * invokeOnPageObject() checks it against the object's type information, converts the arguments,
 * invokes the member and wraps the result as JSON. Only BridgeParts keeps state between calls; the
 * other functions work from their arguments alone.
 */
#include "BridgeCall.h"

#include "platform/component/ComError.h"
#include "platform/window/WindowHandle.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>
#include <vector>

namespace host {

namespace {

QJsonObject error(const QString& text) {
    return QJsonObject{{QStringLiteral("error"), text}};
}

} // namespace

// With | standing for kBridgePart, "|abc|1/2|text" puts second at 4 and third at 8, so the token
// is "abc", the position "1/2" and the rest the text. The search starts at 1 to step over the
// leading marker.
BridgeParts::Outcome BridgeParts::add(QStringView part, QString* call) {
    // kBridgePart token kBridgePart n/count kBridgePart text
    const qsizetype second = part.indexOf(kBridgePart, 1);
    const qsizetype third = second < 0 ? -1 : part.indexOf(kBridgePart, second + 1);
    if (!part.startsWith(kBridgePart) || third < 0) {
        m_text.clear();
        return Outcome::Malformed;
    }
    const QString token = part.sliced(1, second - 1).toString();
    const QStringView position = part.sliced(second + 1, third - second - 1);
    const qsizetype slash = position.indexOf(u'/');
    bool okN = false, okCount = false;
    const int n = slash < 0 ? 0 : position.first(slash).toInt(&okN);
    const int count = slash < 0 ? 0 : position.sliced(slash + 1).toInt(&okCount);
    // A count below 2 is refused: a call that fits in one piece does not travel in parts.
    if (!okN || !okCount || count < 2 || n < 1 || n > count) {
        m_text.clear();
        return Outcome::Malformed;
    }
    // A first part always starts afresh, dropping whatever an unfinished call had gathered.
    // Setting m_next to 1 lets it pass the order check below.
    if (n == 1) {
        m_token = token;
        m_count = count;
        m_next = 1;
        m_text.clear();
    }
    // Parts come in order, one call at a time, from one frame.
    if (token != m_token || n != m_next || count != m_count) {
        m_text.clear();
        // Part numbers start at 1, so 0 matches none: the rest of the broken call is refused until
        // a new first part arrives.
        m_next = 0;
        return Outcome::Malformed;
    }
    const QStringView text = part.sliced(third + 1);
    // Checked before appending, so m_text never grows past the limit. With full parts of 10000
    // code units, part 1677 brings the text to 16770000 and part 1678 would pass 16777216.
    if (m_text.size() + text.size() > kBridgeCallLimit) {
        m_text.clear();
        m_next = 0;
        return Outcome::TooLong;
    }
    m_text += text;
    if (n < count) {
        ++m_next;
        return Outcome::Partial;
    }
    // Resetting the number makes a repeated last part malformed, and the exchange empties m_text
    // for the next call.
    m_next = 0;
    *call = std::exchange(m_text, QString());
    return Outcome::Complete;
}

// The keys t, k and n must hold strings, though empty ones pass. A missing a means no arguments,
// while an explicit null there is refused. The kind is not judged here but where the request is
// carried out.
std::optional<BridgeRequest> parseBridgeRequest(const QString& payload) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue token = o.value(QLatin1String("t"));
    const QJsonValue kind = o.value(QLatin1String("k"));
    const QJsonValue name = o.value(QLatin1String("n"));
    const QJsonValue args = o.value(QLatin1String("a"));
    if (!token.isString() || !kind.isString() || !name.isString() ||
        !(args.isArray() || args.isUndefined()))
        return std::nullopt;
    return BridgeRequest{token.toString(), kind.toString(), name.toString(), args.toArray()};
}

std::optional<com::Variant> variantFromJson(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return com::Variant();
    case QJsonValue::Bool:
        return com::Variant::fromBool(value.toBool());
    case QJsonValue::Double: {
        // Whole numbers stay integers; the others convert as the member declares.
        const double d = value.toDouble();
        // The range test has to come before the cast, which is undefined for a double that does
        // not fit. So 3.0 becomes the integer 3, while 0.5 and 2147483648 stay doubles.
        if (std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
            d <= std::numeric_limits<std::int32_t>::max())
            return com::Variant(static_cast<std::int32_t>(d));
        return com::Variant::fromDouble(d);
    }
    case QJsonValue::String:
        return com::Variant(value.toString());
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    return std::nullopt;
}

QJsonValue jsonFromVariant(const com::Variant& value) {
    switch (value.type()) {
    case com::VarType::Empty:
    case com::VarType::Dispatch:
    case com::VarType::DispatchArray:
        return QJsonValue::Null;
    case com::VarType::Bool:
        // Anything but VARIANT_FALSE reads as true, as VARIANT_TRUE is -1 and not 1.
        return value.toBool() != com::VARIANT_FALSE;
    case com::VarType::Int:
        return value.toInt();
    case com::VarType::Double:
        return value.toDouble();
    case com::VarType::String:
        return value.toString();
    case com::VarType::StringArray:
        return QJsonArray::fromStringList(value.toStringArray());
    }
    return QJsonValue::Null;
}

// Each failure comes back as an "error" object. The host requests "control" and "list" are unknown
// here, so the caller has to handle them before.
QJsonObject invokeOnPageObject(com::IDispatch* obj, const BridgeRequest& request,
                               const HandleFilter& allowed) {
    if (!obj)
        return error(QStringLiteral("This page has no page object"));
    com::InvokeKind kind = com::InvokeKind::Method;
    if (request.kind == QLatin1String("get"))
        kind = com::InvokeKind::PropertyGet;
    else if (request.kind == QLatin1String("put"))
        kind = com::InvokeKind::PropertyPut;
    else if (request.kind != QLatin1String("call"))
        return error(QStringLiteral("Unknown bridge request '%1'").arg(request.kind));

    const com::InterfaceInfo& info = obj->typeInfo();
    // A name the type information does not list for this kind never reaches invokeByName().
    const com::MemberInfo* member = info.find(request.name, kind);
    if (!member) {
        // A read of a method's name: the script gets a function that calls it.
        if (kind == com::InvokeKind::PropertyGet &&
            info.find(request.name, com::InvokeKind::Method))
            return QJsonObject{{QStringLiteral("method"), true}};
        return error(
            QStringLiteral("Object doesn't support property or method '%1'").arg(request.name));
    }
    std::vector<com::Variant> args;
    args.reserve(std::size_t(request.args.size()));
    for (const QJsonValue& a : request.args) {
        // Every pass adds exactly one variant or returns, so the size is also the index of the
        // current argument.
        const std::size_t at = args.size();
        // Surplus arguments lie past windowArgs and convert as plain values; a wrong count shows
        // up in the result of the invocation.
        if (at < member->windowArgs.size() && member->windowArgs[at]) {
            // A value that is not a number counts as 0. The filter is asked only about a nonzero
            // handle, and its answer is what gets passed on, not the script's number.
            const window::WindowHandle h = window::handleFromNumber(a.toDouble(0));
            const window::WindowHandle passed = h && allowed ? allowed(h) : window::kNoWindow;
            args.push_back(com::Variant(std::int32_t(passed)));
            continue;
        }
        auto v = variantFromJson(a);
        if (!v)
            return error(
                QStringLiteral("'%1': an argument has no matching type").arg(request.name));
        args.push_back(std::move(*v));
    }
    com::Variant result;
    const com::HRESULT hr = obj->invokeByName(request.name, kind, args, &result);
    if (com::failed(hr)) {
        // Failures a script's author can act on get their own wording; others show the status
        // code.
        if (hr == com::DISP_E_BADPARAMCOUNT)
            return error(QStringLiteral("'%1': wrong number of arguments").arg(request.name));
        if (hr == com::DISP_E_OVERFLOW)
            return error(QStringLiteral("'%1': a number is out of range").arg(request.name));
        if (hr == com::DISP_E_TYPEMISMATCH)
            return error(QStringLiteral("'%1': type mismatch").arg(request.name));
        return error(QStringLiteral("'%1' failed (%2)").arg(request.name, com::hexStatus(hr)));
    }
    return QJsonObject{{QStringLiteral("value"), jsonFromVariant(result)}};
}

} // namespace host
