/*
 * Checks the table that gives QObjects and widgets integer handles, and the messages, styles and
 * list view calls addressed through those handles. A test registers an object with handleOf,
 * attaches a receiver, then uses post, which waits for the event loop, or send, which returns the
 * receiver's answer at once. Two receivers with different answers, Log and Target, show which one
 * was reached. The table and its next handle are shared by the whole process, so live handles are
 * counted against an earlier count rather than a fixed total.
 */
#include "platform/window/ListView.h"
#include "platform/window/Window.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <dlfcn.h>
#include <limits>
#include <memory>
#include <vector>

using namespace window;

namespace {

// Handles stay within the positive signed 32-bit range, so narrowing one to int32 cannot turn it
// negative.
constexpr WindowHandle kMaxHandle = std::numeric_limits<std::int32_t>::max();

// Records what reaches a window.
struct Log {
    // Entry i here and entry i of params come from the same delivery.
    std::vector<Message> messages;
    std::vector<std::pair<WParam, LParam>> params;
    // The handler captures this, so the Log must outlive its last delivery. It answers ten times
    // the message number: 5 gives 50.
    MessageHandler handler() {
        return [this](Message m, WParam w, LParam l) -> LResult {
            messages.push_back(m);
            params.emplace_back(w, l);
            return LResult(m) * 10;
        };
    }
};

// Answers the message number plus one, so 5 gives 6 where a Log gives 50.
class Target final : public MessageTarget {
public:
    LResult handleMessage(WindowHandle self, Message m, WParam, LParam) override {
        lastSelf = self;
        return m + 1;
    }
    WindowHandle lastSelf = 0;
};

} // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void widgetsAndObjectsHaveHandles() {
        QLabel label;
        QObject plain;
        const WindowHandle w = handleOf(&label);
        const WindowHandle o = handleOf(&plain);
        QVERIFY(w != kNoWindow && o != kNoWindow && w != o);
        QVERIFY(w <= kMaxHandle && o <= kMaxHandle);
        QCOMPARE(handleOf(&label), w);
        QCOMPARE(handleOf(static_cast<QObject*>(&label)), w);
        QCOMPARE(widgetOf(w), &label);
        QCOMPARE(objectOf(o), &plain);
        QCOMPARE(widgetOf(o), nullptr);
        // A null pointer of either static type gives kNoWindow instead of a new entry.
        QCOMPARE(handleOf(static_cast<QWidget*>(nullptr)), kNoWindow);
        QCOMPARE(handleOf(static_cast<QObject*>(nullptr)), kNoWindow);
    }

    void bogusHandlesFindNothing_data() {
        // Wide enough to carry numbers beyond 32 bits up to the narrowing in the test: 0x80000000
        // becomes -2147483648 there.
        QTest::addColumn<qint64>("number");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("one") << qint64(1);
        // One less than 0x10000, the first handle given out.
        QTest::newRow("below the first") << qint64(0xFFFF);
        QTest::newRow("largest") << qint64(kMaxHandle);
        QTest::newRow("beyond int32") << qint64(0x80000000u);
        QTest::newRow("minus one") << qint64(-1);
        QTest::newRow("negative") << qint64(-70000);
    }
    void bogusHandlesFindNothing() {
        QFETCH(qint64, number);
        // A script's number, as the bridge narrows it to a handle.
        const auto h = WindowHandle(std::int32_t(number));
        QObject live; // something is registered, so the table is not empty
        handleOf(&live);
        // Counted after live is registered, so the comparison at the end shows that the failed
        // calls neither added nor removed an entry.
        const int before = liveHandleCount();
        int calls = 0;
        QVERIFY(!isWindow(h));
        QCOMPARE(objectOf(h), nullptr);
        QCOMPARE(widgetOf(h), nullptr);
        QVERIFY(!post(h, 1));
        QVERIFY(!send(h, 1));
        QVERIFY(!setMessageHandler(h, [&](Message, WParam, LParam) { return LResult(++calls); }));
        QVERIFY(!style(h));
        QVERIFY(!setStyle(h, 8));
        QVERIFY(!release(h));
        // The list view calls report a missing window as -1, where the calls above give false,
        // null or an empty optional.
        QCOMPARE(listView::insertItem(h, 0, "x"), -1);
        QCOMPARE(listView::itemCount(h), -1);
        // Gives a message that was queued in spite of the refusal the chance to arrive before
        // calls is checked.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
        QCOMPARE(liveHandleCount(), before);
    }

    void scriptNumbersBecomeHandles_data() {
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("valid");
        QTest::newRow("whole") << 65536.0 << true;
        // The last number accepted, 2^31 - 1; the next row is one more and gives no handle.
        QTest::newRow("largest") << 2147483647.0 << true;
        QTest::newRow("beyond 31 bits") << 2147483648.0 << false;
        QTest::newRow("fraction") << 65536.5 << false;
        QTest::newRow("zero") << 0.0 << false;
        QTest::newRow("negative") << -65536.0 << false;
        QTest::newRow("huge") << 1e300 << false;
        QTest::newRow("NaN") << double(NAN) << false;
        QTest::newRow("infinity") << double(INFINITY) << false;
    }
    void scriptNumbersBecomeHandles() {
        QFETCH(double, number);
        QFETCH(bool, valid);
        // The conversion runs only for valid rows: converting NaN or 1e300 to an integer is
        // undefined.
        QCOMPARE(handleFromNumber(number), valid ? WindowHandle(number) : kNoWindow);
    }

    void goneWindowsFindNothing() {
        auto label = std::make_unique<QLabel>();
        const WindowHandle h = handleOf(label.get());
        const int live = liveHandleCount();
        label.reset();
        QCOMPARE(liveHandleCount(), live - 1);
        QVERIFY(!isWindow(h));
        QCOMPARE(widgetOf(h), nullptr);
        QVERIFY(!send(h, 1));
        // A new window gets a new handle, though it may sit at the old address.
        QLabel again;
        QVERIFY(handleOf(&again) != h);

        QObject o;
        // Releasing drops the handle while the object lives on. A second release finds nothing,
        // and the object gets a different handle when next asked.
        const WindowHandle released = handleOf(&o);
        QVERIFY(release(released));
        QVERIFY(!isWindow(released));
        QVERIFY(!release(released));
        QVERIFY(handleOf(&o) != released);
    }

    void handlesWrapAndSkipLiveOnes() {
        testing::setNextHandle(0); // back to the first handle
        QObject first;
        const WindowHandle low = handleOf(&first);
        QCOMPARE(low, WindowHandle(0x10000));
        testing::setNextHandle(kMaxHandle);
        QObject last, wrapped;
        QCOMPARE(handleOf(&last), kMaxHandle);
        const WindowHandle next = handleOf(&wrapped);
        // The counter wraps from the largest handle to 0x10000, which first still holds, so
        // wrapped gets 0x10001.
        QCOMPARE(next, low + 1);
        QCOMPARE(objectOf(low), &first);
    }

    void postedMessagesArriveInOrder() {
        QObject w;
        const WindowHandle h = handleOf(&w);
        Log log;
        QVERIFY(setMessageHandler(h, log.handler()));
        QVERIFY(post(h, 3025));
        QVERIFY(post(h, 3026, 1, -1));
        QVERIFY(post(h, 3025, 2, 3));
        QVERIFY(log.messages.empty()); // nothing before the event loop runs
        QTRY_COMPARE(log.messages.size(), std::size_t(3));
        QCOMPARE(log.messages, (std::vector<Message>{3025, 3026, 3025}));
        // The parameters tell the two 3025 messages apart, which the numbers alone cannot.
        QCOMPARE(log.params[1], (std::pair<WParam, LParam>{1, -1}));
        QCOMPARE(log.params[2], (std::pair<WParam, LParam>{2, 3}));
    }

    void sentMessagesAreDirectCalls() {
        QObject w;
        const WindowHandle h = handleOf(&w);
        QVERIFY(!send(h, 5)); // no receiver yet
        Log log;
        setMessageHandler(h, log.handler());
        QCOMPARE(send(h, 5, 6, 7), std::optional<LResult>(50));
        QCOMPARE(log.messages.size(), std::size_t(1));
        Target target;
        // A target takes precedence over the handler, which stays installed beneath it and answers
        // again once the target is cleared.
        QVERIFY(setMessageTarget(h, &target));
        QCOMPARE(send(h, 5), std::optional<LResult>(6));
        QCOMPARE(target.lastSelf, h);
        QVERIFY(setMessageTarget(h, nullptr));
        QCOMPARE(send(h, 5), std::optional<LResult>(50)); // back to the handler
    }

    void messagesToAWindowThatDiesAreDropped() {
        auto w = std::make_unique<QObject>();
        const WindowHandle h = handleOf(w.get());
        Log log;
        setMessageHandler(h, log.handler());
        QVERIFY(post(h, 1));
        w.reset();
        QVERIFY(!post(h, 2));

        // A receiver that destroys its own window while handling the first message.
        auto* self = new QObject;
        const WindowHandle s = handleOf(self);
        int handled = 0;
        // Must run once only: a second delivery would delete self again. The message still queued
        // when the window dies therefore has to be dropped.
        setMessageHandler(s, [&](Message, WParam, LParam) -> LResult {
            ++handled;
            delete self;
            return 0;
        });
        QVERIFY(post(s, 1));
        QVERIFY(post(s, 2));
        // A marker posted last: once it arrives, everything before it was delivered.
        QObject marker;
        Log markerLog;
        setMessageHandler(handleOf(&marker), markerLog.handler());
        post(handleOf(&marker), 9);
        QTRY_COMPARE(markerLog.messages.size(), std::size_t(1));
        QVERIFY(log.messages.empty());
        QCOMPARE(handled, 1);
    }

    void windowStyleIsKept() {
        QObject w;
        const WindowHandle h = handleOf(&w);
        QCOMPARE(style(h), std::optional<std::uint32_t>(0));
        // Reading the optional is fine here, since the comparison above ends the test if it is
        // empty.
        QVERIFY(setStyle(h, *style(h) | LVS_SHOWSELALWAYS));
        QCOMPARE(style(h), std::optional<std::uint32_t>(LVS_SHOWSELALWAYS));

        ListViewModel list;
        const WindowHandle l = handleOf(&list);
        // For a list model the style set through the handle lands in the model itself, which
        // announces the change once.
        QSignalSpy changed(&list, &ListViewModel::styleChanged);
        QVERIFY(setStyle(l, LVS_SHOWSELALWAYS));
        QCOMPARE(list.style(), LVS_SHOWSELALWAYS);
        QCOMPARE(style(l), std::optional<std::uint32_t>(LVS_SHOWSELALWAYS));
        QCOMPARE(changed.size(), 1);
    }

    // The table is the shared library's: a library loaded later, with its own copy of
    // nothing, sees the same windows.
    void anotherLibrarySeesTheSameTable() {
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so its functions are
        // reached through dlsym only.
        void* peer = dlopen(TEST_PEER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(peer, dlerror());
        using HandleOf = WindowHandle (*)(QObject*);
        using ObjectOf = QObject* (*)(WindowHandle);
        auto peerHandleOf = reinterpret_cast<HandleOf>(dlsym(peer, "peerHandleOf"));
        auto peerObjectOf = reinterpret_cast<ObjectOf>(dlsym(peer, "peerObjectOf"));
        QVERIFY(peerHandleOf && peerObjectOf);
        QObject mine, theirs;
        const WindowHandle h = handleOf(&mine);
        QCOMPARE(peerObjectOf(h), &mine);
        // The other direction: the peer registers the object and this side finds it.
        const WindowHandle t = peerHandleOf(&theirs);
        QCOMPARE(objectOf(t), &theirs);
        QCOMPARE(dlclose(peer), 0);
        QCOMPARE(objectOf(h), &mine);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
