#pragma once

#include "platform/component/HResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

namespace reg {

// Status codes of registry operations (the platform's error numbers).
using Status = long;
inline constexpr Status ERROR_SUCCESS = 0;
inline constexpr Status ERROR_FILE_NOT_FOUND = 2;
inline constexpr Status ERROR_ACCESS_DENIED = 5;
inline constexpr Status ERROR_INVALID_HANDLE = 6;
inline constexpr Status ERROR_WRITE_FAULT = 29;
inline constexpr Status ERROR_READ_FAULT = 30;
inline constexpr Status ERROR_INVALID_PARAMETER = 87;

// A status as the status code an operation reports for it (S_OK, or 0x8007 and the number).
inline com::HRESULT toHResult(Status s) {
    return s == ERROR_SUCCESS ? com::S_OK
                              : static_cast<com::HRESULT>(0x80070000u | (unsigned(s) & 0xffff));
}

enum class Root { CurrentUser, LocalMachine, ClassesRoot };

// The root's name, e.g. "HKEY_CURRENT_USER".
QString rootName(Root root);

enum class Type : std::uint32_t { None = 0, String = 1, Binary = 3, Dword = 4 };

struct Value {
    Type type = Type::None;
    // String: UTF-8 text without terminator; Binary: the bytes; Dword: 4 bytes, little end first.
    QByteArray data;

    static Value string(const QString& s) { return {Type::String, s.toUtf8()}; }
    static Value binary(QByteArray b) { return {Type::Binary, std::move(b)}; }
    static Value dword(std::uint32_t v);
    QString toString() const { return QString::fromUtf8(data); }
    std::uint32_t toDword() const;
    friend bool operator==(const Value&, const Value&) = default;
};

enum class Access { Read, Write };

// The file that holds one root for the current user:
// $XDG_CONFIG_HOME/dodevavovo/<root>.json (~/.config when the variable is unset).
QString rootFile(Root root);

// An open key: a root and a backslash path ("Software\NUMYX\DODEVAVOVO"). Key and value
// names compare case-insensitively and keep the case they were created with. The empty
// value name is the key's default value. Every operation reads or rewrites the root's
// file, so several processes see one another's changes; writes hold the file's lock and
// replace it atomically. A damaged file reads as a root without keys.
class Key {
public:
    Key() = default;

    // Creates the key (and its parents) or opens it when it exists, for writing.
    static Status create(Root root, const QString& path, Key* out);
    // Opens an existing key.
    static Status open(Root root, const QString& path, Access access, Key* out);
    // Deletes a key with everything below it.
    static Status deleteTree(Root root, const QString& path);

    bool isOpen() const { return m_open; }
    void close() { m_open = false; }

    Status setValue(const QString& name, const Value& value);
    Status queryValue(const QString& name, Value* out) const;
    Status deleteValue(const QString& name);
    // Names in the order they were created.
    Status subkeys(QStringList* out) const;
    Status valueNames(QStringList* out) const;

private:
    // The names in the key's list of subkeys or of values.
    Status names(const QString& list, QStringList* out) const;

    Key(Root root, QString path, Access access)
        : m_root(root)
        , m_path(std::move(path))
        , m_access(access)
        , m_open(true) {}

    Root m_root = Root::CurrentUser;
    QString m_path;
    Access m_access = Access::Read;
    bool m_open = false;
};

// Groups the changes to some roots into one write per root: while a batch lives, this
// process holds the roots' locks, and reads and writes go to its copy; commit() (or the
// end of the batch) writes each changed root once. Batches do not nest.
class Batch {
public:
    explicit Batch(std::initializer_list<Root> roots);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Writes what changed; the first failure's status.
    Status commit();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace reg
