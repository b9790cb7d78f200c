// The browser in the real engine: res: pages of a loaded library, their page controls
// and the script bridge, list views, and what a web page cannot reach.
#include "BrowserSession.h"
#include "ListViews.h"
#include "MainWindow.h"
#include "ResScheme.h"
#include "WebPage.h"
#include "core/LibraryCache.h"
#include "core/ResAddress.h"
#include "platform/window/ListView.h"
#include "support/EngineFixture.h"
#include "support/TestWebServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <dlfcn.h>
#include <memory>

namespace {

constexpr int kTimeout = 20000;

// Runs a script in the page's main frame and gives its result.
QVariant js(QWebEnginePage* page, const QString& code) {
    return dvtest::runScript(page, code, kTimeout);
}

// The messages that the page's frames posted to the top page (its `got` list).
QJsonArray messages(QWebEnginePage* page) {
    const QString text = js(page, "JSON.stringify(window.got || [])").toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// The first message that has key, waited for.
QJsonObject messageWith(QWebEnginePage* page, const QString& key, int tag = -1) {
    QJsonObject found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QJsonValue& m : messages(page)) {
                const QJsonObject o = m.toObject();
                if (o.contains(key) && (tag < 0 || o.value("tag").toInt() == tag)) {
                    found = o;
                    return true;
                }
            }
            return false;
        },
        kTimeout);
    return found;
}

bool load(host::MainWindow* w, const QUrl& url) {
    QSignalSpy finished(w->page(), &QWebEnginePage::loadFinished);
    w->load(url);
    if (!finished.wait(kTimeout))
        return false;
    return finished.takeFirst().at(0).toBool();
}

using CleanupsFn = int (*)();

} // namespace

class TestBrowser : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_library;
    std::unique_ptr<host::BrowserSession> m_session;
    host::MainWindow* m_window = nullptr;
    dvtest::TestWebServer m_server;
    CleanupsFn m_cleanups = nullptr;
    int m_listTag = 0;

    QString page(int id) const { return host::pageAddress(m_library, id); }

    // Tells the list page's content frame to do something and gives its answer.
    QJsonObject listCommand(QJsonObject command) {
        command.insert("tag", ++m_listTag);
        const QString text =
            QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact));
        js(m_window->page(), QStringLiteral("tell(%1)").arg(text));
        return messageWith(m_window->page(), "hwnd", m_listTag);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
        const auto loaded =
            host::LibraryCache::instance().load(qEnvironmentVariable("DV_TEST_CONTROL"));
        QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.error().text));
        loader::Library* lib = *loaded;
        QCOMPARE(lib->registerServer(), com::S_OK);
        m_library = lib->path();
        void* handle = dlopen(QFile::encodeName(m_library).constData(), RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(handle);
        m_cleanups = reinterpret_cast<CleanupsFn>(dlsym(handle, "TestControlCleanups"));
        dlclose(handle);
        QVERIFY(m_cleanups);

        m_session = std::make_unique<host::BrowserSession>(m_home.filePath("profile"));
        m_window = m_session->newWindow();
        m_window->show();

        // The web pages: served by a real HTTP server on the loopback interface.
        QVERIFY(m_server.isRunning());
        for (const char* name : {"hostile.html", "leave.html"}) {
            QFile file(QFINDTESTDATA(QStringLiteral("hostile/") + QLatin1String(name)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            m_server.addPage(QLatin1String(name), file.readAll());
        }
        m_server.addPage("after.html", "<html><body>after</body></html>");
    }

    void cleanupTestCase() { m_session.reset(); }

    // Both address forms of a loaded library's page load, typed as the user does.
    void resPageLoads_data() {
        QTest::addColumn<bool>("hash");
        QTest::newRow("%23 form") << true;
        QTest::newRow("plain form") << false;
    }
    void resPageLoads() {
        QFETCH(bool, hash);
        const QString address = hash ? page(1) : host::contentAddress(m_library, 1);
        QVERIFY(load(m_window, QUrl(address)));
        QCOMPARE(m_window->page()->title(), QString("Test Page"));
    }

    // The page's OBJECT becomes a frame at the control's extent, whose content page
    // reaches its page object through window.external.
    void controlCallsItsPageObject() {
        QVERIFY(load(m_window, QUrl(page(1))));
        const QJsonObject r = messageWith(m_window->page(), "results").value("results").toObject();
        QVERIFY(!r.isEmpty());
        QCOMPARE(r.value("echo").toString(), QString("hello <b>"));
        QCOMPARE(r.value("add").toInt(), 43);
        QCOMPARE(r.value("addText").toInt(), -2);
        QCOMPARE(r.value("describeTrue").toString(), QString("[True]"));
        QCOMPARE(r.value("describeFalse").toString(), QString("[False]"));
        QCOMPARE(r.value("describeNumber").toString(), QString("[12]"));
        QCOMPARE(r.value("negate").toBool(), true);
        QCOMPARE(r.value("counterStart").toInt(), 0);
        QCOMPARE(r.value("counterAfterBump").toInt(), 42);
        QCOMPARE(r.value("order").toString(), QString("0,3,6,9,12"));
        QCOMPARE(r.value("unknown").toString(),
                 QString("error: Object doesn't support property or method 'NoSuchMember'"));
        QCOMPARE(r.value("unknownProperty").toString(),
                 QString("error: Object doesn't support property or method 'NoSuchProperty'"));
        QVERIFY(r.value("fail").toString().startsWith("error: 'Fail' failed (0x80004005)"));
        QCOMPARE(r.value("badCount").toString(),
                 QString("error: 'Add': wrong number of arguments"));
        QCOMPARE(r.value("redefine").toString(), QString("kept"));
        QCOMPARE(m_window->page()->controlCount(), 1);
        // The page around the control has no page object of its own.
        QCOMPARE(js(m_window->page(), "try { window.external.Echo('x'); 'reached' }"
                                      "catch (e) { e.message }")
                     .toString(),
                 QString("window.external has no page object in this frame"));
        // 10000 x 5000 HIMETRIC at 96 dots per inch.
        QCOMPARE(js(m_window->page(), "var f = document.getElementById('Test');"
                                      "f.tagName + ' ' + f.offsetWidth + 'x' + f.offsetHeight")
                     .toString(),
                 QString("IFRAME 378x189"));
    }

    // Leaving the page runs the content page's unload handler against its page object,
    // then destroys the control.
    void leavingRunsUnloadWork() {
        QVERIFY(load(m_window, QUrl(page(1))));
        QVERIFY(!messageWith(m_window->page(), "results").isEmpty());
        const int before = m_cleanups();
        QVERIFY(load(m_window, QUrl(m_server.origin() + "/after.html")));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->page()->controlCount(), 0, kTimeout);
        QCOMPARE(m_cleanups(), before + 1);
    }

    // A window destroyed while its controls leave: the engine answers the pending unload
    // script during the page's destruction, and nothing of the window is touched then.
    void aWindowDestroyedWhileLeaving() {
        auto* other = m_session->newWindow();
        other->show();
        QVERIFY(load(other, QUrl(page(1))));
        QVERIFY(!messageWith(other->page(), "results").isEmpty());
        QVERIFY(other->page()->controlCount() > 0);
        int finished = 0;
        other->page()->leave([&finished] { ++finished; });
        delete other;
        QCOMPARE(finished, 0);
    }

    // The control's hosted browser loads another page in the control's frame.
    void hostedBrowserNavigatesItsFrame() {
        QVERIFY(load(m_window, QUrl(page(1))));
        QVERIFY(!messageWith(m_window->page(), "results").isEmpty());
        js(m_window->page(), "tell('navigate')");
        QVERIFY(messageWith(m_window->page(), "ready").value("ready").toInt() > 0);
        QCOMPARE(m_window->page()->url(), QUrl(page(1)));
    }

    void unregisteredControlLeavesAnEmptyArea() {
        QVERIFY(load(m_window, QUrl(page(5))));
        QTRY_COMPARE_WITH_TIMEOUT(js(m_window->page(), "var n = document.getElementById('Nothing');"
                                                       "n.tagName + ' ' + n.offsetWidth + 'x' + "
                                                       "n.offsetHeight")
                                      .toString(),
                                  QString("DIV 50x40"), kTimeout);
        QCOMPARE(m_window->page()->controlCount(), 0);
    }

    // Anything but a page of a loaded library is not found.
    void notFound_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("not a library") << "res:///etc/hostname/%231";
        QTest::newRow("missing file") << "res:///nonexistent/lib.so/%231";
        QTest::newRow("no such page") << QString("res://%1/%23999");
        QTest::newRow("no number") << QString("res://%1/");
        QTest::newRow("copy not loaded") << QString("res://COPY/%231");
    }
    void notFound() {
        QFETCH(QString, address);
        const QString copy = m_home.filePath("copy.so");
        QFile::copy(m_library, copy);
        address.replace("%1", m_library).replace("COPY", copy);
        QVERIFY(!load(m_window, QUrl(address)));
        QCOMPARE(m_window->page()->controlCount(), 0);
    }

    // A list view is filled by handle, draws only what is in sight, shows cells as
    // text and reports the user's selection before the page's next call.
    void listView() {
        QVERIFY(load(m_window, QUrl(page(3))));
        const int hwnd = messageWith(m_window->page(), "ready").value("ready").toInt();
        QVERIFY(hwnd > 0);

        QJsonObject r = listCommand({{"fill", 100000}});
        QCOMPARE(r.value("error").toString(), QString());
        QCOMPARE(r.value("hwnd").toInt(), hwnd);
        QCOMPARE(r.value("header").toArray(), QJsonArray({"Name", "Value"}));
        const QJsonArray rows = r.value("rows").toArray();
        QVERIFY2(rows.size() > 3 && rows.size() < 40, qPrintable(QString::number(rows.size())));
        QCOMPARE(rows.at(0).toArray(), QJsonArray({"row 0", "0"}));
        QCOMPARE(rows.at(1).toArray(), QJsonArray({"<i>1</i>", "7"}));
        QCOMPARE(r.value("selected").toString(), QString());

        r = listCommand({{"click", 2}});
        QCOMPARE(r.value("selected").toString(), QString("row 2"));

        r = listCommand({{"scroll", 18 * 50000}});
        bool sawMiddle = false;
        for (const QJsonValue& row : r.value("rows").toArray())
            sawMiddle |= row.toArray().at(0).toString() == "row 50000";
        QVERIFY(sawMiddle);
        QVERIFY(r.value("rows").toArray().size() < 40);

        r = listCommand({{"scroll", 0}});
        r = listCommand({{"dblclick", 3}});
        QCOMPARE(r.value("selected").toString(), QString("row 3"));
        QCOMPARE(messageWith(m_window->page(), "dblclick").value("dblclick").toString(),
                 QString("row 3"));

        // A handle that names no list: the page object's calls do nothing.
        r = listCommand({{"bogus", 987654}});
        QCOMPARE(r.value("error").toString(), QString());
        QCOMPARE(r.value("selected").toString(), QString("row 3"));
        QCOMPARE(r.value("rows").toArray().at(0).toArray(), QJsonArray({"row 0", "0"}));
    }

    // The list's selection follows Up, Down, Home, End, Page Up and Page Down.
    void listViewKeys() {
        QVERIFY(load(m_window, QUrl(page(3))));
        QVERIFY(messageWith(m_window->page(), "ready").value("ready").toInt() > 0);
        listCommand({{"fill", 1000}});
        listCommand({{"click", 2}});
        const auto key = [this](const char* name) {
            return listCommand({{"key", name}}).value("selected").toString();
        };
        QCOMPARE(key("ArrowDown"), QString("row 3"));
        QCOMPARE(key("ArrowUp"), QString("row 2"));
        QCOMPARE(key("Home"), QString("row 0"));
        QCOMPARE(key("ArrowUp"), QString("row 0"));
        const QString down = key("PageDown");
        const int page = down.mid(4).toInt();
        QVERIFY2(page > 1 && page < 10, qPrintable(down));
        QCOMPARE(key("End"), QString("row 999"));
        QCOMPARE(key("ArrowDown"), QString("row 999"));
        QCOMPARE(key("PageUp"), QStringLiteral("row %1").arg(999 - page));
    }

    // A call that runs a loop of its own (as a modal dialog does) and a call from another
    // window meanwhile: both complete with their own results.
    // A script's row request, whatever numbers it sends, answers rows that exist.
    void listRowsStayInRange_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("answeredFirst");
        QTest::addColumn<int>("rows");
        QTest::newRow("inside") << 2 << 3 << 2 << 3;
        QTest::newRow("past the end") << 8 << 5 << 8 << 2;
        QTest::newRow("negative first") << -4 << 2 << 0 << 2;
        QTest::newRow("negative count") << 1 << -1 << 1 << 0;
        QTest::newRow("largest first") << INT_MAX << 500 << 10 << 0;
        QTest::newRow("largest count") << 3 << INT_MAX << 3 << 7;
    }
    void listRowsStayInRange() {
        QFETCH(int, first);
        QFETCH(int, count);
        host::ListViews lists;
        const auto call = [&](const QString& name, const QJsonArray& args) {
            return lists.answer({QString(), "list", name, args}).value("value");
        };
        const auto handle = window::WindowHandle(call("create", {100, 100}).toInteger());
        for (int i = 0; i < 10; ++i)
            window::listView::insertItem(handle, i, QString::number(i));
        const QJsonObject r = call("rows", {qint64(handle), first, count}).toObject();
        QTEST(r.value("first").toInt(), "answeredFirst");
        QTEST(int(r.value("rows").toArray().size()), "rows");
    }

    // A handle that names no list view, whatever the script sends, answers an error. A
    // null handle stands for the made list's own handle plus offset.
    void listHandlesNamingNothing_data() {
        QTest::addColumn<QJsonValue>("handle");
        QTest::addColumn<double>("offset");
        QTest::newRow("zero") << QJsonValue(0) << 0.0;
        QTest::newRow("negative") << QJsonValue(-1) << 0.0;
        QTest::newRow("fraction") << QJsonValue(0.5) << 0.0;
        QTest::newRow("huge") << QJsonValue(1e300) << 0.0;
        QTest::newRow("text") << QJsonValue("1") << 0.0;
        QTest::newRow("own plus 2^32") << QJsonValue() << 4294967296.0;
    }
    void listHandlesNamingNothing() {
        QFETCH(QJsonValue, handle);
        QFETCH(double, offset);
        host::ListViews lists;
        const QJsonObject made = lists.answer({QString(), "list", "create", {100, 100}});
        QVERIFY(made.value("value").toInteger() > 0);
        if (handle.isNull())
            handle = made.value("value").toDouble() + offset;
        const QJsonObject r = lists.answer({QString(), "list", "state", {handle}});
        QCOMPARE(r.value("error").toString(), QStringLiteral("No list view has this handle"));
    }

    void callsFromTwoWindows() {
        host::MainWindow* other = m_session->newWindow();
        other->show();
        QVERIFY(load(m_window, QUrl(page(1))));
        QVERIFY(load(other, QUrl(page(1))));
        QVERIFY(!messageWith(m_window->page(), "results").isEmpty());
        QVERIFY(!messageWith(other->page(), "results").isEmpty());
        js(m_window->page(), "tell('nap')");
        js(other->page(), "tell('add')");
        QCOMPARE(messageWith(m_window->page(), "nap").value("nap").toInt(), 300);
        QCOMPARE(messageWith(other->page(), "add").value("add").toInt(), 42);
        QSignalSpy gone(other, &QObject::destroyed);
        other->close();
        QVERIFY(gone.wait(kTimeout));
    }

    // A web page reaches no res: page, no page control and no page object.
    void webPageReachesNothing() {
        const QString url =
            m_server.origin() + "/hostile.html?lib=" + QUrl::toPercentEncoding(m_library);
        QVERIFY(load(m_window, QUrl(url)));
        QTRY_VERIFY_WITH_TIMEOUT(
            js(m_window->page(), "window.report && window.report.done").toBool(), kTimeout);
        const QJsonObject r =
            QJsonDocument::fromJson(
                js(m_window->page(), "JSON.stringify(window.report)").toString().toUtf8())
                .object();
        QCOMPARE(r.value("external").toString(), QString("undefined"));
        QCOMPARE(r.value("prompt").toString(), QString("null"));
        QCOMPARE(r.value("fetch").toString(), QString("blocked"));
        QCOMPARE(r.value("xhr").toString(), QString("blocked"));
        QCOMPARE(r.value("object").toString(), QString("OBJECT"));
        QCOMPARE(r.value("got").toArray(), QJsonArray());
        for (host::MainWindow* w : m_session->windows()) {
            QCOMPARE(w->page()->controlCount(), 0);
            QVERIFY2(w->page()->url().scheme() != "res", qPrintable(w->page()->url().toString()));
        }
        for (host::MainWindow* w : m_session->windows())
            if (w != m_window)
                w->close();
    }

    // Nor can it navigate itself there, by script or by a link.
    void webPageCannotNavigateToRes_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("location") << "location";
        QTest::newRow("link") << "link";
        QTest::newRow("meta refresh") << "meta";
        QTest::newRow("form") << "form";
    }
    void webPageCannotNavigateToRes() {
        QFETCH(QString, how);
        const QString url = m_server.origin() + "/leave.html?how=" + how +
                            "&lib=" + QUrl::toPercentEncoding(m_library);
        m_window->load(QUrl(url));
        // The page goes on to after.html unless it left for the res: page first.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->page()->url().path() == "/after.html" ||
                                     m_window->page()->url().scheme() == "res",
                                 kTimeout);
        QCOMPARE(m_window->page()->url().path(), QString("/after.html"));
        QCOMPARE(m_window->page()->controlCount(), 0);
    }

    // A typed address without a scheme is an http address.
    void typedAddresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::newRow("host") << "example.org"
                              << "http://example.org";
        QTest::newRow("host and port") << "localhost:8080/x"
                                       << "http://localhost:8080/x";
        QTest::newRow("https") << "https://example.org/"
                               << "https://example.org/";
        QTest::newRow("res") << "res:///a/b.so/%23214"
                             << "res:///a/b.so/%23214";
        // Taken as a host name, which it cannot be: a typed script never runs.
        QTest::newRow("script") << "javascript:alert(1)"
                                << "";
        QTest::newRow("blank") << "  "
                               << "";
    }
    void typedAddresses() {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        QCOMPARE(host::urlFromUserText(typed).toString(QUrl::FullyEncoded), url);
    }
};

int main(int argc, char** argv) {
    dvtest::prepareEngine();
    host::registerResScheme();
    QApplication app(argc, argv);
    TestBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browser.moc"
