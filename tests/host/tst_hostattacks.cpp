// What a web page tries against the browser in the real engine: windows its script opens
// and writes into, res: pages reached by the context menu or by history, list views of
// other windows, long bridge calls, downloads and permission requests.
#include "BrowserSession.h"
#include "MainWindow.h"
#include "PageRequests.h"
#include "ResScheme.h"
#include "WebPage.h"
#include "core/LibraryCache.h"
#include "core/ResAddress.h"
#include "platform/window/ListView.h"
#include "support/EngineFixture.h"
#include "support/TestWebServer.h"
#include "web/WebBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <memory>

namespace {

constexpr int kTimeout = 20000;

QVariant js(QWebEnginePage* page, const QString& code) {
    return dvtest::runScript(page, code, kTimeout);
}

bool load(host::MainWindow* w, const QUrl& url) {
    QSignalSpy finished(w->page(), &QWebEnginePage::loadFinished);
    w->load(url);
    if (!finished.wait(kTimeout))
        return false;
    return finished.takeFirst().at(0).toBool();
}

} // namespace

class TestHostAttacks : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_library;
    std::unique_ptr<host::BrowserSession> m_session;
    host::MainWindow* m_window = nullptr;
    dvtest::TestWebServer m_server;
    int m_tag = 0;

    QString page(int id) const { return host::pageAddress(m_library, id); }

    // The window opened after `before` windows, waited for.
    host::MainWindow* openedWindow(std::size_t before) {
        if (!QTest::qWaitFor([&] { return m_session->windows().size() > before; }, kTimeout))
            return nullptr;
        return m_session->windows().back();
    }

    // Tells the list page's content frame to do something and gives its answer.
    QJsonObject tell(host::MainWindow* w, QJsonObject command) {
        command.insert("tag", ++m_tag);
        js(w->page(),
           QStringLiteral("tell(%1)")
               .arg(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact))));
        return messageWith(w->page(), "hwnd", m_tag);
    }

    // The first message the page's frames posted that has key (and tag), waited for.
    QJsonObject messageWith(QWebEnginePage* p, const QString& key, int tag = -1) {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                const QJsonArray got =
                    QJsonDocument::fromJson(
                        js(p, "JSON.stringify(window.got || [])").toString().toUtf8())
                        .array();
                for (const QJsonValue& m : got) {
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

    void closeOthers() {
        for (host::MainWindow* w : std::vector(m_session->windows()))
            if (w != m_window) {
                QSignalSpy gone(w, &QObject::destroyed);
                w->close();
                gone.wait(kTimeout);
            }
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
        m_session = std::make_unique<host::BrowserSession>(m_home.filePath("profile"));
        m_window = m_session->newWindow();
        m_window->show();
        QVERIFY(m_server.isRunning());
    }

    void cleanup() { closeOthers(); }
    void cleanupTestCase() { m_session.reset(); }

    // A window a script opens blank and writes into: the browser lives on, and the window
    // shows what was written, before and after its view came.
    void scriptWrittenWindow_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::newRow("write") << "var w = window.open(''); w.document.write('<p>written</p>')"
                               << "written";
        QTest::newRow("innerHTML")
            << "var w = window.open(''); w.document.body.innerHTML = '<b>inner</b>'"
            << "inner";
        QTest::newRow("about:blank, write later")
            << "var w = window.open('about:blank');"
               "setTimeout(function () { w.document.write('later') }, 1500)"
            << "later";
        QTest::newRow("an address, written over")
            << "var w = window.open('/after.html'); w.document.write('over')"
            << "over";
        QTest::newRow("an address") << "var w = window.open('/after.html')"
                                    << "after";
    }
    void scriptWrittenWindow() {
        QFETCH(QString, script);
        QFETCH(QString, shown);
        m_server.addPage("after.html", "<html><body>after</body></html>");
        const QUrl url =
            m_server.addPage("opener.html", "<html><body>opener<script>" + script.toUtf8() +
                                                "</script></body></html>");
        const std::size_t before = m_session->windows().size();
        QVERIFY(load(m_window, url));
        host::MainWindow* opened = openedWindow(before);
        QVERIFY(opened);
        QTRY_VERIFY_WITH_TIMEOUT(opened->view()->isVisible(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(
            js(opened->page(), "document.body ? document.body.textContent : ''").toString(), shown,
            kTimeout);
        // The opener still reaches its window, and the browser still draws both.
        QCOMPARE(js(m_window->page(), "w.document.body.textContent").toString(), shown);
        QVERIFY(!opened->view()->grab().isNull());
        QCOMPARE(js(m_window->page(), "document.body.firstChild.textContent").toString(),
                 QString("opener"));
    }

    // A web page's history brings back no res: page; the user's Back button does.
    void historyBringsBackNoResPage_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("history.back()") << "<script>setTimeout(function () { history.back() }, 200)"
                                           "</script>";
        QTest::newRow("history.go(-1) from a frame")
            << "<iframe srcdoc=\"<script>setTimeout(function () { history.go(-1) }, 200)"
               "</script>\"></iframe>";
    }
    void historyBringsBackNoResPage() {
        QFETCH(QString, script);
        const QUrl web =
            m_server.addPage("back.html", "<html><body>web" + script.toUtf8() + "</body></html>");
        QVERIFY(load(m_window, QUrl(page(1))));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->page()->controlCount(), 1, kTimeout);
        QSignalSpy refused(m_window->page(), &host::WebPage::resPageRefused);
        QVERIFY(load(m_window, web));
        QVERIFY(refused.wait(kTimeout));
        QCOMPARE(m_window->page()->url(), web);
        QCOMPARE(m_window->page()->controlCount(), 0);
        QVERIFY(m_window->statusBar()->currentMessage().startsWith("A web page may not open"));
    }

    // The user's own Back button brings a res: page back.
    void userBackBringsBackResPage() {
        const QUrl web = m_server.addPage("plain.html", "<html><body>plain</body></html>");
        QVERIFY(load(m_window, QUrl(page(1))));
        QVERIFY(load(m_window, web));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->page()->controlCount(), 0, kTimeout);
        QAction* back = nullptr;
        for (QAction* a : m_window->findChildren<QAction*>())
            if (a->text() == "Back")
                back = a;
        QVERIFY(back && back->isEnabled());
        back->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->page()->controlCount(), 1, kTimeout);
        QCOMPARE(m_window->page()->title(), QString("Test Page"));
    }

    // A web page's link to a res: page, right-clicked for real: the context menu offers no
    // link action, and the engine's action opens no res: page in a new window.
    void contextMenuOpensNoResPage() {
        const QUrl web = m_server.addPage(
            "link.html", "<html><body style='margin:0'><a id='l' href='" + page(1).toUtf8() +
                             "' style='display:block;width:300px;height:100px'>res</a>"
                             "</body></html>");
        QVERIFY(load(m_window, web));
        QWidget* surface = m_window->view()->focusProxy();
        QVERIFY(surface);
        QAction* openInWindow = m_window->page()->action(QWebEnginePage::OpenLinkInNewWindow);
        const std::size_t before = m_session->windows().size();
        // The engine sends the menu once it has hit-tested the click; the menu offers no
        // action on the link.
        QWidget* popup = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            popup ||
                [&] {
                    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(50, 50));
                    (void)QTest::qWaitFor(
                        [&] { return (popup = QApplication::activePopupWidget()) != nullptr; },
                        500);
                    return popup != nullptr;
                }(),
            kTimeout);
        QVERIFY(!popup->actions().contains(openInWindow));
        QVERIFY(popup->actions().contains(
            m_window->page()->action(QWebEnginePage::CopyLinkToClipboard)));
        popup->close();
        // The action itself, which the engine keeps for the last link asked about, opens
        // no res: page either.
        openInWindow->trigger();
        host::MainWindow* opened = openedWindow(before);
        QVERIFY(opened);
        QSignalSpy refused(opened->page(), &host::WebPage::resPageRefused);
        QVERIFY(refused.count() > 0 || refused.wait(kTimeout));
        // The engine's address stays the one asked for; nothing of it loaded.
        QTest::qWait(500);
        QVERIFY(opened->page()->title() != "Test Page");
        QCOMPARE(opened->page()->controlCount(), 0);
    }

    // A content frame whose script is the attacker's passes the handle of another
    // window's list to its page object: the list is not touched, its own still is.
    void frameReachesOnlyItsOwnLists() {
        host::MainWindow* other = m_session->newWindow();
        other->show();
        QVERIFY(load(m_window, QUrl(page(3))));
        QVERIFY(load(other, QUrl(page(3))));
        const int mine = messageWith(m_window->page(), "ready").value("ready").toInt();
        const int theirs = messageWith(other->page(), "ready").value("ready").toInt();
        QVERIFY(mine > 0 && theirs > 0 && mine != theirs);
        QCOMPARE(tell(other, {{"fill", 2}}).value("rows").toArray().size(), 2);
        for (const int handle : {theirs, theirs + 1, theirs + 1000})
            QCOMPARE(tell(m_window, {{"bogus", handle}}).value("error").toString(), QString());
        QCOMPARE(window::listView::itemCount(window::WindowHandle(theirs)), 2);
        // The frame's own handle still reaches its own list.
        QCOMPARE(tell(m_window, {{"bogus", mine}}).value("rows").toArray().size(), 3);
    }

    // Calls longer than the engine lets prompt() carry arrive whole, in any characters.
    void longBridgeCalls_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("short") << 100;
        QTest::newRow("at the prompt limit") << 10200;
        QTest::newRow("just over it") << 10300;
        QTest::newRow("a megabyte") << (1 << 20);
    }
    void longBridgeCalls() {
        QFETCH(int, length);
        if (m_window->page()->title() != "Test Page" || m_window->page()->controlCount() == 0) {
            QVERIFY(load(m_window, QUrl(page(1))));
            QVERIFY(!messageWith(m_window->page(), "results").isEmpty());
        }
        // Quotes, backslashes, letters beyond ASCII and pairs of surrogates at every offset.
        const QString unit = QString::fromUtf8("a\"\\ü😀");
        QString text;
        while (text.size() < length)
            text += unit;
        text.truncate(length);
        if (text.back().isHighSurrogate())
            text.chop(1);
        js(m_window->page(), "window.got = []");
        const QString literal =
            QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        js(m_window->page(), QStringLiteral("tell({echo: %1[0]})").arg(literal));
        QCOMPARE(messageWith(m_window->page(), "echoed").value("echoed").toString(), text);
    }

    // Every permission request gets its answer, denied, with a notice.
    void permissionRequestsAreDenied_data() {
        QTest::addColumn<QString>("ask");
        QTest::addColumn<QString>("answer");
        QTest::newRow("geolocation")
            << "navigator.geolocation.getCurrentPosition(function () { done('granted') },"
               " function (e) { done('error ' + e.code) })"
            << "error 1";
        QTest::newRow("notifications") << "Notification.requestPermission().then(done)"
                                       << "denied";
    }
    void permissionRequestsAreDenied() {
        QFETCH(QString, ask);
        QFETCH(QString, answer);
        // A page of its own per row: the engine may serve a reused address from its cache.
        const QUrl url =
            m_server.addPage(QStringLiteral("ask-%1.html").arg(QTest::currentDataTag()),
                             "<html><body><script>function done(a) { window.answer = String(a) }" +
                                 ask.toUtf8() + "</script></body></html>");
        QVERIFY(load(m_window, url));
        QTRY_COMPARE_WITH_TIMEOUT(js(m_window->page(), "window.answer || ''").toString(), answer,
                                  kTimeout);
        QVERIFY2(m_window->statusBar()->currentMessage().endsWith(": denied"),
                 qPrintable(m_window->statusBar()->currentMessage()));
    }

    // A download asks where to go, and lands there; a cancelled one leaves nothing.
    void downloads_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("save");
        QTest::newRow("download attribute")
            << "<a id='d' href='/page.txt' download='x.txt'>d</a>" << true;
        QTest::newRow("a file the engine does not show")
            << "<a id='d' href='/data.bin'>d</a>" << true;
        QTest::newRow("cancelled") << "<a id='d' href='/data.bin'>d</a>" << false;
    }
    void downloads() {
        QFETCH(QString, link);
        QFETCH(bool, save);
        const QByteArray content(100000, 'z');
        m_server.addPage("data.bin", content);
        m_server.addPage("page.txt", content);
        const QUrl url =
            m_server.addPage("dl.html", "<html><body>" + link.toUtf8() + "</body></html>");
        QTemporaryDir target;
        const QString file = target.filePath("saved.bin");
        QString proposed;
        host::Downloads::askForTest() = [&](QWidget*, const QString& p) -> std::optional<QString> {
            proposed = p;
            if (!save)
                return std::nullopt;
            return file;
        };
        QVERIFY(load(m_window, url));
        js(m_window->page(), "document.getElementById('d').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!proposed.isEmpty(), kTimeout);
        QCOMPARE(QFileInfo(proposed).path(),
                 QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        if (save) {
            QTRY_VERIFY_WITH_TIMEOUT(
                m_window->statusBar()->currentMessage().startsWith("Saved saved.bin"), kTimeout);
            QFile saved(file);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), content);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_window->statusBar()->currentMessage().contains("cancelled"),
                                     kTimeout);
            QVERIFY(!QFile::exists(file));
        }
        host::Downloads::askForTest() = {};
    }

    // A server whose certificate nobody vouches for: refused, and the window says why.
    void invalidCertificateIsNamed() {
        // A self-signed certificate for 127.0.0.1, made for this test only.
        const QString cert = QFINDTESTDATA("hostile/selfsigned.crt");
        const QString key = QFINDTESTDATA("hostile/selfsigned.key");
        QVERIFY(!cert.isEmpty() && !key.isEmpty());
        QProcess server;
        server.start("python3", {"-u", "-c",
                                 "import http.server, ssl, sys\n"
                                 "s = http.server.HTTPServer(('127.0.0.1', 0),"
                                 " http.server.SimpleHTTPRequestHandler)\n"
                                 "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                                 "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                                 "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
                                 "print(s.server_port, flush=True)\n"
                                 "s.serve_forever()\n",
                                 cert, key});
        QVERIFY(server.waitForReadyRead(10000));
        const int port = server.readLine().trimmed().toInt();
        QVERIFY(port > 0);
        QVERIFY(!load(m_window, QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port))));
        QVERIFY2(m_window->statusBar()->currentMessage().startsWith(
                     "Refused 127.0.0.1: its certificate is not valid ("),
                 qPrintable(m_window->statusBar()->currentMessage()));
        server.kill();
        server.waitForFinished();
    }

    // A library in a folder whose name holds what addresses and registration quote: it
    // registers, and its page opens through the browser object the toolbar uses.
    void libraryPathsThatNeedQuoting() {
        const QString folder = m_home.filePath("lib #?%41\" it's ü");
        QVERIFY(QDir().mkpath(folder));
        const QString copy = folder + "/libdvtestcontrol.so";
        QVERIFY(QFile::copy(m_library, copy));
        const auto loaded = host::LibraryCache::instance().load(copy);
        QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.error().text));
        loader::Library* lib = *loaded;
        QCOMPARE(lib->registerServer(), com::S_OK);
        QSignalSpy finished(m_window->page(), &QWebEnginePage::loadFinished);
        const com::Variant address(host::pageAddress(lib->path(), 1));
        const com::Variant empty;
        QCOMPARE(host::WebBrowser::make(m_window->view())
                     ->Navigate2(&address, &empty, &empty, &empty, &empty),
                 com::S_OK);
        QVERIFY(finished.wait(kTimeout));
        QVERIFY(finished.first().first().toBool());
        QCOMPARE(m_window->page()->title(), QString("Test Page"));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->page()->controlCount(), 1, kTimeout);
        // The control's content page came from the copy and reached its page object.
        QTRY_VERIFY_WITH_TIMEOUT(
            js(m_window->page(), "JSON.stringify(window.got)").toString().contains("results"),
            kTimeout);
        QCOMPARE(host::parseResAddress(m_window->page()->url())->library, lib->path());
        // The other tests' classes are the first library's again.
        QCOMPARE((*host::LibraryCache::instance().load(m_library))->registerServer(), com::S_OK);
    }
};

int main(int argc, char** argv) {
    dvtest::prepareEngine();
    host::registerResScheme();
    QApplication app(argc, argv);
    TestHostAttacks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostattacks.moc"
