#include "Registry.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace reg {

namespace {

// A key is {"name": ..., "values": [{"name", "type", "data"}...], "keys": [key...]}:
// arrays keep creation order and the names' case.
const QString kName = QStringLiteral("name");
const QString kValues = QStringLiteral("values");
const QString kKeys = QStringLiteral("keys");
const QString kType = QStringLiteral("type");
const QString kData = QStringLiteral("data");

QStringList splitPath(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int indexOf(const QJsonArray& items, const QString& name) {
    for (int i = 0; i < items.size(); ++i)
        if (sameName(items[i].toObject().value(kName).toString(), name))
            return i;
    return -1;
}

// What a root's file holds: a missing file is an empty root; content that does not parse
// reads as empty and is kept aside before it is replaced; a file that cannot be read at
// all (no access, an I/O error, not a regular file) reads as empty and is never replaced.
struct RootContent {
    QJsonObject top;
    bool damaged = false;
    bool unreadable = false;
};

// The roots of the process's open batch: their content, and whether it changed.
struct BatchRoot {
    RootContent file;
    bool dirty = false;
    std::unique_ptr<files::FileLock> lock;
};
std::map<Root, BatchRoot>* g_batch = nullptr;
std::mutex g_batchMutex;

BatchRoot* batched(Root root) {
    if (!g_batch)
        return nullptr;
    auto it = g_batch->find(root);
    return it == g_batch->end() ? nullptr : &it->second;
}

RootContent readFile(Root root) {
    RootContent r;
    QFile f(rootFile(root));
    const QFileInfo info(f.fileName());
    if (!info.exists() && !info.isSymLink())
        return r;
    // Only a regular file is read: a FIFO or a device could block or never end.
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        r.unreadable = true;
        return r;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        r.unreadable = true;
        return r;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    r.damaged = !doc.isObject();
    if (!r.damaged)
        r.top = doc.object();
    return r;
}

// The key at path below node; nullopt when some part is missing.
std::optional<QJsonObject> find(const QJsonObject& node, const QStringList& path) {
    QJsonObject cur = node;
    for (const QString& part : path) {
        const QJsonArray keys = cur.value(kKeys).toArray();
        const int i = indexOf(keys, part);
        if (i < 0)
            return std::nullopt;
        cur = keys[i].toObject();
    }
    return cur;
}

// Applies edit to the key at path, creating missing keys when create is set. Returns
// false when the key is missing and create is not set, or when edit declines.
bool edit(QJsonObject& node, const QStringList& path, int depth, bool create,
          const std::function<bool(QJsonObject&)>& change) {
    if (depth == path.size())
        return change(node);
    QJsonArray keys = node.value(kKeys).toArray();
    int i = indexOf(keys, path[depth]);
    if (i < 0) {
        if (!create)
            return false;
        keys.append(QJsonObject{{kName, path[depth]}});
        i = int(keys.size()) - 1;
    }
    QJsonObject child = keys[i].toObject();
    if (!edit(child, path, depth + 1, create, change))
        return false;
    keys[i] = child;
    node[kKeys] = keys;
    return true;
}

QJsonObject readRoot(Root root) {
    if (const BatchRoot* b = batched(root))
        return b->file.top;
    return readFile(root).top;
}

// How long a write waits for another process's lock on the same root.
constexpr std::chrono::milliseconds kLockTimeout{10000};

// Takes the root file's lock, creating its folder; null when that fails or another process
// keeps it past kLockTimeout. The kernel lock the stores take, so a holder that dies leaves
// nothing behind. Writes are short and come in bursts (many programs saving a setting at
// once), so every waiter tries at the same even pace: one that has waited long is never put
// behind newcomers by a growing pause, and each writer gets its turn well within the bound.
std::unique_ptr<files::FileLock> lockRoot(Root root) {
    using Clock = std::chrono::steady_clock;
    const QString file = rootFile(root);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return nullptr;
    auto lock = std::make_unique<files::FileLock>(file + QStringLiteral(".lock"));
    const Clock::time_point deadline = Clock::now() + kLockTimeout;
    for (;;) {
        const auto locked = lock->lock(std::chrono::milliseconds(0));
        if (locked)
            return lock;
        if (locked.error().code != com::E_LOCK_VIOLATION || Clock::now() >= deadline)
            return nullptr;
        // A little jitter keeps waiters that started together from trying in step.
        std::this_thread::sleep_for(
            std::chrono::microseconds(500 + QRandomGenerator::global()->bounded(500)));
    }
}

Status writeRoot(Root root, const QJsonObject& top, bool damaged) {
    const QString file = rootFile(root);
    // A hand-broken file is kept aside before it is replaced, so no edit is lost unseen.
    if (damaged) {
        QFile::remove(file + QStringLiteral(".damaged"));
        QFile::copy(file, file + QStringLiteral(".damaged"));
    }
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
    return files::writeAtomically(file, bytes) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Read, change and write one root's file under its lock (or the open batch's copy).
Status modify(Root root, const QStringList& path, bool create,
              const std::function<bool(QJsonObject&)>& change) {
    if (BatchRoot* b = batched(root)) {
        if (!b->lock)
            return ERROR_ACCESS_DENIED;
        if (b->file.unreadable)
            return ERROR_READ_FAULT;
        if (!edit(b->file.top, path, 0, create, change))
            return ERROR_FILE_NOT_FOUND;
        b->dirty = true;
        return ERROR_SUCCESS;
    }
    const auto lock = lockRoot(root);
    if (!lock)
        return ERROR_ACCESS_DENIED;
    RootContent file = readFile(root);
    if (file.unreadable)
        return ERROR_READ_FAULT;
    if (!edit(file.top, path, 0, create, change))
        return ERROR_FILE_NOT_FOUND;
    return writeRoot(root, file.top, file.damaged);
}

QString typeName(Type t) {
    switch (t) {
    case Type::String:
        return QStringLiteral("REG_SZ");
    case Type::Binary:
        return QStringLiteral("REG_BINARY");
    case Type::Dword:
        return QStringLiteral("REG_DWORD");
    case Type::None:
        break;
    }
    return QStringLiteral("REG_NONE");
}

QJsonObject toJson(const QString& name, const Value& v) {
    QJsonObject o{{kName, name}, {kType, typeName(v.type)}};
    switch (v.type) {
    case Type::String:
        o[kData] = v.toString();
        break;
    case Type::Dword:
        o[kData] = qint64(v.toDword());
        break;
    default:
        o[kData] = QString::fromLatin1(v.data.toHex());
        break;
    }
    return o;
}

std::optional<Value> fromJson(const QJsonObject& o) {
    const QString type = o.value(kType).toString();
    const QJsonValue data = o.value(kData);
    if (type == QLatin1String("REG_SZ") && data.isString())
        return Value::string(data.toString());
    if (type == QLatin1String("REG_DWORD") && data.isDouble())
        return Value::dword(std::uint32_t(data.toInteger()));
    if (type == QLatin1String("REG_BINARY") && data.isString())
        return Value::binary(QByteArray::fromHex(data.toString().toLatin1()));
    return std::nullopt;
}

} // namespace

struct Batch::State {
    std::map<Root, BatchRoot> roots;
    bool committed = false;
};

Batch::Batch(std::initializer_list<Root> roots)
    : m(std::make_unique<State>()) {
    g_batchMutex.lock();
    for (Root r : roots) {
        BatchRoot b;
        b.lock = lockRoot(r);
        b.file = readFile(r);
        m->roots.emplace(r, std::move(b));
    }
    g_batch = &m->roots;
}

Status Batch::commit() {
    if (m->committed)
        return ERROR_SUCCESS;
    m->committed = true;
    g_batch = nullptr;
    Status first = ERROR_SUCCESS;
    for (auto& [root, b] : m->roots) {
        if (!b.dirty)
            continue;
        const Status s = writeRoot(root, b.file.top, b.file.damaged);
        if (first == ERROR_SUCCESS)
            first = s;
    }
    m->roots.clear(); // releases the locks
    g_batchMutex.unlock();
    return first;
}

Batch::~Batch() {
    commit();
}

QString rootName(Root root) {
    switch (root) {
    case Root::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case Root::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case Root::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    }
    return {};
}

QString rootFile(Root root) {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/dodevavovo/") + rootName(root) + QStringLiteral(".json");
}

Value Value::dword(std::uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return {Type::Dword, b};
}

std::uint32_t Value::toDword() const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4 && i < data.size(); ++i)
        v |= std::uint32_t(std::uint8_t(data[i])) << (8 * i);
    return v;
}

Status Key::create(Root root, const QString& path, Key* out) {
    if (!out)
        return ERROR_INVALID_PARAMETER;
    *out = Key();
    const Status s = modify(root, splitPath(path), true, [](QJsonObject&) { return true; });
    if (s == ERROR_SUCCESS)
        *out = Key(root, path, Access::Write);
    return s;
}

Status Key::open(Root root, const QString& path, Access access, Key* out) {
    if (!out)
        return ERROR_INVALID_PARAMETER;
    *out = Key();
    if (!find(readRoot(root), splitPath(path)))
        return ERROR_FILE_NOT_FOUND;
    *out = Key(root, path, access);
    return ERROR_SUCCESS;
}

Status Key::deleteTree(Root root, const QString& path) {
    QStringList parts = splitPath(path);
    if (parts.isEmpty())
        return ERROR_ACCESS_DENIED;
    const QString last = parts.takeLast();
    return modify(root, parts, false, [&](QJsonObject& parent) {
        QJsonArray keys = parent.value(kKeys).toArray();
        const int i = indexOf(keys, last);
        if (i < 0)
            return false;
        keys.removeAt(i);
        parent[kKeys] = keys;
        return true;
    });
}

Status Key::setValue(const QString& name, const Value& value) {
    if (!m_open)
        return ERROR_INVALID_HANDLE;
    if (m_access != Access::Write)
        return ERROR_ACCESS_DENIED;
    return modify(m_root, splitPath(m_path), false, [&](QJsonObject& key) {
        QJsonArray values = key.value(kValues).toArray();
        const int i = indexOf(values, name);
        if (i < 0)
            values.append(toJson(name, value));
        else
            values[i] = toJson(values[i].toObject().value(kName).toString(), value);
        key[kValues] = values;
        return true;
    });
}

Status Key::queryValue(const QString& name, Value* out) const {
    if (!m_open)
        return ERROR_INVALID_HANDLE;
    const auto key = find(readRoot(m_root), splitPath(m_path));
    if (!key)
        return ERROR_FILE_NOT_FOUND;
    const QJsonArray values = key->value(kValues).toArray();
    const int i = indexOf(values, name);
    if (i < 0)
        return ERROR_FILE_NOT_FOUND;
    const auto v = fromJson(values[i].toObject());
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    if (out)
        *out = *v;
    return ERROR_SUCCESS;
}

Status Key::deleteValue(const QString& name) {
    if (!m_open)
        return ERROR_INVALID_HANDLE;
    if (m_access != Access::Write)
        return ERROR_ACCESS_DENIED;
    return modify(m_root, splitPath(m_path), false, [&](QJsonObject& key) {
        QJsonArray values = key.value(kValues).toArray();
        const int i = indexOf(values, name);
        if (i < 0)
            return false;
        values.removeAt(i);
        key[kValues] = values;
        return true;
    });
}

Status Key::names(const QString& list, QStringList* out) const {
    if (!m_open || !out)
        return ERROR_INVALID_HANDLE;
    const auto key = find(readRoot(m_root), splitPath(m_path));
    if (!key)
        return ERROR_FILE_NOT_FOUND;
    out->clear();
    for (const QJsonValue item : key->value(list).toArray())
        *out << item.toObject().value(kName).toString();
    return ERROR_SUCCESS;
}

Status Key::subkeys(QStringList* out) const {
    return names(kKeys, out);
}

Status Key::valueNames(QStringList* out) const {
    return names(kValues, out);
}

} // namespace reg
