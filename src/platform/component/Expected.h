#pragma once

#include "ComError.h"
#include "HResult.h"

#include <QString>
#include <utility>
#include <variant>

// The one error idiom of plain functions (every function that is not an interface
// operation): a function that can fail returns Expected<T>, its value or the Failure that
// says why. It does not throw, take a QString* for the reason or keep an error() of its own.
// Inside an operation, `.orThrow()` turns a failure into the thrown ComError that the
// boundary guard reports; elsewhere callers test it like a pointer and read error().
namespace com {

// Why a plain function failed: the status code an operation would report, and the text
// kept as its last error.
struct Failure {
    HRESULT code = E_FAIL;
    QString text;
};

template <class T> class [[nodiscard]] Expected {
public:
    Expected(T value)
        : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure)
        : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // The value; only when hasValue().
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The failure; only when !hasValue().
    const Failure& error() const { return std::get<1>(m_state); }

    // The value, or fallback on failure.
    T valueOr(T fallback) const& { return hasValue() ? value() : std::move(fallback); }
    T valueOr(T fallback) && { return hasValue() ? std::move(*this).value() : std::move(fallback); }

    // The value, or the failure thrown as ComError for the operation's guard.
    T orThrow() const& {
        throwIfFailed();
        return value();
    }
    T orThrow() && {
        throwIfFailed();
        return std::move(*this).value();
    }

private:
    void throwIfFailed() const {
        if (!hasValue())
            fail(error().code, error().text);
    }

    std::variant<T, Failure> m_state;
};

// A function that has nothing to return but may fail.
template <> class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Failure failure)
        : m_failure(std::move(failure))
        , m_failed(true) {}

    bool hasValue() const { return !m_failed; }
    explicit operator bool() const { return hasValue(); }
    // The failure; only when !hasValue().
    const Failure& error() const { return m_failure; }
    // Throws the failure as ComError for the operation's guard.
    void orThrow() const {
        if (m_failed)
            fail(m_failure.code, m_failure.text);
    }

private:
    Failure m_failure;
    bool m_failed = false;
};

} // namespace com
