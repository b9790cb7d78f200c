#pragma once

#include "HResult.h"

#include <QString>
#include <exception>
#include <new>
#include <utility>

namespace com {

// The one error type thrown inside an operation; the boundary guard turns it into the
// status code and the last-error text.
class ComError : public std::exception {
public:
    ComError(HRESULT hr, QString text)
        : m_hr(hr)
        , m_text(std::move(text)) {}
    HRESULT code() const { return m_hr; }
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return "component error"; }

private:
    HRESULT m_hr;
    QString m_text;
};

[[noreturn]] inline void fail(HRESULT hr, QString text) {
    throw ComError(hr, std::move(text));
}

// Throws when hr is a failure, with `text` as the description.
inline void check(HRESULT hr, const QString& text) {
    if (hr < 0)
        fail(hr, text);
}

// A status code as messages show it: eight hex digits, "0x80004005".
inline QString hexStatus(HRESULT hr) {
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

// Text kept for a failure that is neither the component's nor the store's own; it names an
// XML document whatever the operation, kept on purpose as the last-error text callers
// have always read for it.
inline const QString kCatastrophicFailure =
    QStringLiteral("catastrophic failure while trying to open XML document");

// Runs an operation's body and turns what it throws into a status code, keeping the
// failure's description in lastError. The only try/catch of an operation.
template <class F> HRESULT guard(QString& lastError, F&& body) noexcept {
    try {
        if constexpr (std::is_same_v<decltype(body()), HRESULT>)
            return body();
        else {
            body();
            return S_OK;
        }
    } catch (const ComError& e) {
        lastError = e.text();
        return e.code();
    } catch (...) {
        lastError = kCatastrophicFailure;
        return E_FAIL;
    }
}

} // namespace com
