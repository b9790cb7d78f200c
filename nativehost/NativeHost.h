#pragma once

#include "Session.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The native host's operations over the component library: each request, a JSON object
// with an "op" and the request's "id", gets one reply that echoes the id. Every failure
// is a reply ({"ok": false, "error": code, "message": text}); nothing a request holds ends
// the host.
namespace dv::nativehost {

// The pages of dodevavovo that the extension opens.
struct PageLink {
    QString name;
    int page;
};
inline const PageLink kPages[] = {
    {QStringLiteral("cyphers"), 214},
    {QStringLiteral("archive"), 215},
    {QStringLiteral("preferences"), 231},
};

// The longest note the word dialog takes, and what it says beyond it.
inline constexpr int kNoteLimit = 200;
inline const QString kNoteLimitCaption = QStringLiteral("Note Limit");
inline QString noteLimitText() {
    return QStringLiteral("Max text for this item is: %1").arg(kNoteLimit);
}
// The toolbar's answer to an add without a word.
inline const QString kNoWordText =
    QStringLiteral("Currently there is not any word selected. or you have not entered any text.");

class NativeHost {
public:
    // The library at libraryPath is loaded, and the stores opened, at the first request
    // that needs them; a store that could not be opened is tried again at the next one.
    explicit NativeHost(QString libraryPath);

    // The reply to one message body as it came from the browser.
    QByteArray reply(const QByteArray& request);

    // The reply to a message that was too long to read, or to a request whose reply would
    // be too long to send (then with the request's id, which the sender waits on).
    static QByteArray tooLarge(std::uint32_t length, const QJsonValue& id = QJsonValue::Null);

private:
    QJsonObject dispatch(const QString& op, const QJsonObject& request);
    QJsonObject hello();
    QJsonObject value(const QJsonObject& request);
    QJsonObject values(const QJsonObject& request);
    QJsonObject add(const QJsonObject& request);
    QJsonObject identical(const QJsonObject& request, qsizetype budget);
    QJsonObject recent(const QJsonObject& request, qsizetype budget);
    QJsonObject open(const QJsonObject& request);

    Session m_session;
};

} // namespace dv::nativehost
