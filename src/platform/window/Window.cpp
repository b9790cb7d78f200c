#include "platform/window/Window.h"

#include "platform/window/ListViewModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace window {

MessageTarget::~MessageTarget() = default;

namespace {

constexpr WindowHandle kFirstHandle = 0x10000;
constexpr WindowHandle kLastHandle = std::numeric_limits<std::int32_t>::max();

struct Entry {
    QPointer<QObject> object;
    // The object's address as registered, the key of the reverse map.
    QObject* key = nullptr;
    MessageTarget* target = nullptr;
    std::shared_ptr<MessageHandler> handler;
    std::uint32_t style = 0;
    QMetaObject::Connection destroyed;
};

// The process-wide table. Lookups copy what they need out of it, so that a receiver may
// register, release or destroy windows while it handles a message.
class Table {
public:
    static Table& instance() {
        // Never destroyed: objects may outlive static destruction order.
        static Table* table = new Table;
        return *table;
    }

    WindowHandle handleOf(QObject* object) {
        if (!object)
            return kNoWindow;
        std::lock_guard lock(m_mutex);
        if (auto it = m_byObject.find(object); it != m_byObject.end()) {
            Entry& known = m_entries[it->second];
            if (known.object)
                return it->second;
            // Registered while it was being destroyed, after its last signal: that
            // entry is dead, and a new object may now live at the address.
            QObject::disconnect(known.destroyed);
            m_entries.erase(it->second);
            m_byObject.erase(it);
        }
        const WindowHandle h = nextFree();
        Entry& e = m_entries[h];
        e.object = object;
        e.key = object;
        m_byObject[object] = h;
        e.destroyed = QObject::connect(object, &QObject::destroyed, [this, h] { release(h); });
        return h;
    }

    bool release(WindowHandle h) {
        QMetaObject::Connection c;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(h);
            if (it == m_entries.end())
                return false;
            c = it->second.destroyed;
            m_byObject.erase(it->second.key);
            m_entries.erase(it);
        }
        QObject::disconnect(c);
        return true;
    }

    // Runs f on the live entry of h under the lock; false when there is none.
    template <class F> bool with(WindowHandle h, F&& f) {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(h);
        if (it == m_entries.end() || !it->second.object)
            return false;
        f(it->second);
        return true;
    }

    int size() {
        std::lock_guard lock(m_mutex);
        return int(m_entries.size());
    }

    void setNext(WindowHandle next) {
        std::lock_guard lock(m_mutex);
        m_next = next < kFirstHandle || next > kLastHandle ? kFirstHandle : next;
    }

private:
    // Counts up and wraps, skipping live handles, so a released handle is not issued
    // again until the whole range has gone round.
    WindowHandle nextFree() {
        for (;;) {
            const WindowHandle h = m_next;
            m_next = h == kLastHandle ? kFirstHandle : h + 1;
            if (!m_entries.contains(h))
                return h;
        }
    }

    std::mutex m_mutex;
    std::unordered_map<WindowHandle, Entry> m_entries;
    std::unordered_map<QObject*, WindowHandle> m_byObject;
    WindowHandle m_next = kFirstHandle;
};

// Calls the window's receiver outside the table's lock.
std::optional<LResult> deliver(WindowHandle h, Message m, WParam w, LParam l) {
    MessageTarget* target = nullptr;
    std::shared_ptr<MessageHandler> handler;
    if (!Table::instance().with(h, [&](Entry& e) {
            target = e.target;
            handler = e.handler;
        }))
        return std::nullopt;
    if (target)
        return target->handleMessage(h, m, w, l);
    if (handler && *handler)
        return (*handler)(m, w, l);
    return std::nullopt;
}

class PostedMessage final : public QEvent {
public:
    static QEvent::Type eventType() {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    PostedMessage(WindowHandle h, Message m, WParam w, LParam l)
        : QEvent(eventType())
        , handle(h)
        , message(m)
        , wParam(w)
        , lParam(l) {}
    WindowHandle handle;
    Message message;
    WParam wParam;
    LParam lParam;
};

// Receives every posted message, in order, and delivers it if its window still lives.
class Postman final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != PostedMessage::eventType())
            return QObject::event(e);
        auto* m = static_cast<PostedMessage*>(e);
        deliver(m->handle, m->message, m->wParam, m->lParam);
        return true;
    }
};

// One postman per application, living in its thread and going with it.
Postman* postman() {
    static QPointer<Postman> p;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!p) {
        p = new Postman;
        p->moveToThread(app->thread());
        p->setParent(app);
    }
    return p;
}

} // namespace

WindowHandle handleOf(QObject* object) {
    return Table::instance().handleOf(object);
}

WindowHandle handleOf(QWidget* widget) {
    return Table::instance().handleOf(static_cast<QObject*>(widget));
}

QObject* objectOf(WindowHandle handle) {
    QObject* o = nullptr;
    Table::instance().with(handle, [&](Entry& e) { o = e.object.data(); });
    return o;
}

QWidget* widgetOf(WindowHandle handle) {
    return qobject_cast<QWidget*>(objectOf(handle));
}

bool isWindow(WindowHandle handle) {
    return Table::instance().with(handle, [](Entry&) {});
}

bool release(WindowHandle handle) {
    return Table::instance().release(handle);
}

bool setMessageTarget(WindowHandle handle, MessageTarget* target) {
    return Table::instance().with(handle, [&](Entry& e) { e.target = target; });
}

bool setMessageHandler(WindowHandle handle, MessageHandler handler) {
    auto shared = handler ? std::make_shared<MessageHandler>(std::move(handler)) : nullptr;
    return Table::instance().with(handle, [&](Entry& e) { e.handler = std::move(shared); });
}

bool post(WindowHandle handle, Message message, WParam wParam, LParam lParam) {
    if (!isWindow(handle))
        return false;
    Postman* p = postman();
    if (!p)
        return false;
    QCoreApplication::postEvent(p, new PostedMessage(handle, message, wParam, lParam));
    return true;
}

std::optional<LResult> send(WindowHandle handle, Message message, WParam wParam, LParam lParam) {
    return deliver(handle, message, wParam, lParam);
}

std::optional<std::uint32_t> style(WindowHandle handle) {
    std::optional<std::uint32_t> s;
    QObject* o = nullptr;
    if (!Table::instance().with(handle, [&](Entry& e) {
            o = e.object.data();
            s = e.style;
        }))
        return std::nullopt;
    if (auto* list = qobject_cast<ListViewModel*>(o))
        return list->style();
    return s;
}

bool setStyle(WindowHandle handle, std::uint32_t value) {
    QObject* o = nullptr;
    if (!Table::instance().with(handle, [&](Entry& e) {
            o = e.object.data();
            e.style = value;
        }))
        return false;
    if (auto* list = qobject_cast<ListViewModel*>(o))
        list->setStyle(value);
    return true;
}

int liveHandleCount() {
    return Table::instance().size();
}

void testing::setNextHandle(WindowHandle next) {
    Table::instance().setNext(next);
}

} // namespace window
