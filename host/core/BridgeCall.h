#pragma once

#include "platform/component/Dispatch.h"
#include "platform/component/Variant.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace host {

// The marker a page's bridge passes as prompt()'s default text, so that a page's own
// prompt() is never taken for a call.
inline constexpr char kBridgeMarker[] = "dodevavovo-bridge/1";

// The engine cuts prompt() text at this many UTF-16 code units (Qt WebEngine 6.4); a
// longer call travels in parts: kBridgePart, the frame's token, kBridgePart, the part's
// number and the count ("2/5"), kBridgePart, then up to kBridgePartText code units of
// the call's text.
inline constexpr int kPromptTextLimit = 10240;
inline constexpr char16_t kBridgePart = u'\x01';
inline constexpr int kBridgePartText = 10000;
// The longest call the host puts together from parts.
inline constexpr qsizetype kBridgeCallLimit = 16 * 1024 * 1024;

// One call of a page's script, as its bridge sends it.
struct BridgeRequest {
    // The frame's token: which page object it may reach.
    QString token;
    // "get", "put", "call", or a host request ("control", "list").
    QString kind;
    QString name;
    QJsonArray args;
};

// Puts a long call together from its parts, one frame at a time.
class BridgeParts {
public:
    enum class Outcome { Partial, Complete, Malformed, TooLong };
    // Takes one part; Complete leaves the whole call's text in *call.
    Outcome add(QStringView part, QString* call);

private:
    QString m_token;
    int m_next = 0;
    int m_count = 0;
    QString m_text;
};

// The request in a bridge payload; nullopt when it is not one.
std::optional<BridgeRequest> parseBridgeRequest(const QString& payload);

// A script value as a variant: numbers that are whole and fit in 32 bits become integers,
// others doubles (the member's declared type converts them); booleans stay booleans,
// strings strings, null and undefined empty. Arrays and objects have no variant: nullopt.
std::optional<com::Variant> variantFromJson(const QJsonValue& value);
// A variant as a script value; an object reference has none and reads as null.
QJsonValue jsonFromVariant(const com::Variant& value);

// What a window handle the script passes becomes: the host passes only handles the calling
// frame may use, and 0 (no window) for any other number.
using HandleFilter = std::function<std::uint32_t(std::uint32_t handle)>;

// Calls request.kind ("get", "put" or "call") of request.name on obj, the arguments
// converted as its type library declares, window handles through allowed (none pass
// without it). Answers {"value": result}, {"method": true} for a get of a method's name
// (the script then calls it), or {"error": text}.
QJsonObject invokeOnPageObject(com::IDispatch* obj, const BridgeRequest& request,
                               const HandleFilter& allowed = {});

} // namespace host
