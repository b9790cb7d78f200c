/*
 * Drives a live web engine view through COM-style browser interfaces and checks what comes back:
 * selection type and text, navigation results and failure codes. Pages come from a local test
 * server shared by the tests, and the file-level helpers load them, select text in them and read
 * the selection back through the document object. Scripts run in the page asynchronously, so
 * selection changes are polled for, not checked at once. The tests go from a bare site and browser
 * object, through objects that outlive their view, to a band loaded from the registry that reads
 * the selection itself.
 */
#include "BandFixture.h"
#include "FrameBrowser.h"
#include "bands/BandHost.h"
#include "bands/BandSite.h"
#include "core/LibraryCache.h"
#include "platform/window/Window.h"
#include "support/EngineFixture.h"
#include "support/TestWebServer.h"
#include "web/StartPage.h"
#include "web/WebBrowser.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace browser;

namespace {

// Milliseconds; an upper limit for both signal waits and polled comparisons, so a passing test
// does not spend it.
constexpr int kLoadTimeout = 30000;

// The id 't' is what selectParagraph looks up. The second paragraph stays outside that selection,
// so reading the whole body instead of the range would not match the expected text.
const QByteArray kPage = "<!DOCTYPE html><html><head><title>Page</title></head><body>"
                         "<p id='t'>Hello selected world</p><p>Other text</p></body></html>";

// Selects the first paragraph's text as a user's drag would.
void selectParagraph(QWebEngineView& view) {
    // runJavaScript returns before the script has run, so callers must poll until the selection
    // appears.
    view.page()->runJavaScript("const r = document.createRange();"
                               "r.selectNodeContents(document.getElementById('t'));"
                               "getSelection().removeAllRanges(); getSelection().addRange(r);");
}

// True only if the load finished in time and reported success. On a timeout the && stops before
// first() is called on an empty spy.
bool load(QWebEngineView& view, const QUrl& url) {
    // The spy must exist before load() is called, or an early loadFinished could be missed.
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.load(url);
    return loaded.wait(kLoadTimeout) && loaded.first().first().toBool();
}

// Gives null if there is no document, if it lacks IHTMLDocument2, or if get_selection leaves the
// pointer unset; callers verify it before use.
com::ComPtr<IHTMLSelectionObject> selectionOf(IWebBrowser2* webBrowser) {
    com::ComPtr<com::IDispatch> document;
    if (com::failed(webBrowser->get_Document(document.put())))
        return {};
    com::ComPtr<IHTMLSelectionObject> selection;
    if (auto html = document.as<IHTMLDocument2>())
        html->get_selection(selection.put());
    return selection;
}

// A failed call becomes the marker "<failed>", so one string comparison covers both the type and
// the error case.
QString typeOf(IHTMLSelectionObject* selection) {
    QString type;
    return com::succeeded(selection->get_type(&type)) ? type : QStringLiteral("<failed>");
}

// Failure at any step leaves the text empty, so this suits only comparisons with text that is
// expected to be non-empty.
QString rangeText(IHTMLSelectionObject* selection) {
    com::ComPtr<com::IDispatch> range;
    QString text;
    if (com::succeeded(selection->createRange(range.put())))
        if (auto textRange = range.as<IHTMLTxtRange>())
            textRange->get_text(&text);
    return text;
}

} // namespace

class TestWebBrowser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.isRunning()); }

    void theSiteGivesTheBrowserWhoseSelectionReadsAndEmpties() {
        QWebEngineView view;
        view.resize(600, 300);
        view.show();
        QVERIFY(load(view, m_server.addPage("page.html", kPage)));
        auto site =
            host::BandSite::make(window::handleOf(&view), host::WebBrowser::make(&view), nullptr);
        com::ComPtr<IWebBrowser2> webBrowser;
        QCOMPARE(site->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, webBrowser.putVoid()),
                 com::S_OK);
        QVERIFY(webBrowser);
        auto selection = selectionOf(webBrowser.get());
        QVERIFY(selection);
        QCOMPARE(typeOf(selection.get()), QStringLiteral("None"));

        selectParagraph(view);
        // The selection object was fetched while nothing was selected; the same object must now
        // report the new state.
        QTRY_COMPARE_WITH_TIMEOUT(typeOf(selection.get()), QStringLiteral("Text"), kLoadTimeout);
        QCOMPARE(rangeText(selection.get()), QStringLiteral("Hello selected world"));

        QCOMPARE(selection->empty(), com::S_OK);
        // Polled because the page may drop its selection only after empty() has returned.
        QTRY_COMPARE_WITH_TIMEOUT(typeOf(selection.get()), QStringLiteral("None"), kLoadTimeout);
        QCOMPARE(view.selectedText(), QString());
        site->disconnect();
    }

    void navigateLoadsTheAddressInTheWindow_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        QTest::newRow("page") << "second.html" << int(com::S_OK);
        QTest::newRow("empty") << "" << int(com::E_INVALIDARG);
    }
    void navigateLoadsTheAddressInTheWindow() {
        QFETCH(QString, address);
        QFETCH(int, status);
        QWebEngineView view;
        view.show();
        QVERIFY(load(view, m_server.addPage("page.html", kPage)));
        const QUrl second = m_server.addPage("second.html", "<title>Second</title>");
        // The row's address matters only as empty or not: "second.html" becomes the server's full
        // URL, while "" is passed on unchanged and must give E_INVALIDARG.
        const QString url = address.isEmpty() ? address : second.toString();
        auto webBrowser = host::WebBrowser::make(&view);
        // Created after the first page has finished, so the signal it records belongs to the
        // navigation below.
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        const com::Variant target(url), none;
        QCOMPARE(int(webBrowser->Navigate2(&target, &none, &none, &none, &none)), status);
        if (status != com::S_OK)
            return;
        QVERIFY(loaded.wait(kLoadTimeout));
        QCOMPARE(view.url(), second);
        QCOMPARE(view.title(), QStringLiteral("Second"));
    }

    void aBrowserWhoseViewIsGoneDoesNothing() {
        auto view = std::make_unique<QWebEngineView>();
        view->show();
        QVERIFY(load(*view, m_server.addPage("page.html", kPage)));
        auto webBrowser = host::WebBrowser::make(view.get());
        auto selection = selectionOf(webBrowser.get());
        QVERIFY(selection);
        // Destroys the view while the browser and selection objects are still held; both must then
        // report E_FAIL.
        view.reset();
        com::ComPtr<com::IDispatch> document;
        QCOMPARE(webBrowser->get_Document(document.put()), com::E_FAIL);
        QVERIFY(!document);
        // The address is not empty, so the failure expected here comes from the lost view and not
        // from the argument check.
        const com::Variant target(QStringLiteral("http://127.0.0.1/")), none;
        QCOMPARE(webBrowser->Navigate2(&target, &none, &none, &none, &none), com::E_FAIL);
        QCOMPARE(typeOf(selection.get()), QStringLiteral("<failed>"));
        QCOMPARE(selection->empty(), com::E_FAIL);
    }

    // A page control's hosted browser reads its page's selection; once the page is gone
    // its document fails.
    void aFrameBrowserReadsItsPagesSelection() {
        auto view = std::make_unique<QWebEngineView>();
        view->show();
        QVERIFY(load(*view, m_server.addPage("page.html", kPage)));
        auto frame = host::FrameBrowser::make(view->page(), QStringLiteral("frame"));
        auto selection = selectionOf(frame.get());
        QVERIFY(selection);
        QCOMPARE(typeOf(selection.get()), QStringLiteral("None"));
        selectParagraph(*view);
        QTRY_COMPARE_WITH_TIMEOUT(typeOf(selection.get()), QStringLiteral("Text"), kLoadTimeout);
        QCOMPARE(rangeText(selection.get()), QStringLiteral("Hello selected world"));

        // The page is the view's own default page and is destroyed along with it.
        view.reset();
        com::ComPtr<com::IDispatch> document;
        QCOMPARE(frame->get_Document(document.put()), com::E_FAIL);
        QVERIFY(!document);
        QCOMPARE(typeOf(selection.get()), QStringLiteral("<failed>"));
    }

    // The whole way: a band from the registry reads the page selection through its site.
    void aBandReadsThePageSelectionThroughItsSite() {
        BandRegistryHome home;
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        QWidget top;
        auto* bandArea = new QWidget;
        auto* view = new QWebEngineView;
        auto* layout = new QVBoxLayout(&top);
        // Adding the widgets to the layout makes them children of top, which deletes them.
        layout->addWidget(bandArea);
        layout->addWidget(view);
        top.resize(700, 400);
        top.show();
        QVERIFY(load(*view, m_server.addPage("page.html", kPage)));
        {
            // The inner scope destroys the host before the log is checked for the band's
            // destruction.
            host::BandHost bands(bandArea, host::WebBrowser::make(view), view);
            QCOMPARE(bands.loadBands(), 1);
            QVERIFY(TestBandLibrary::log().contains("browser=yes"));
            auto* edit = bandArea->findChild<QLineEdit*>(kTestBandEditName);
            auto* button = bandArea->findChild<QPushButton*>(kTestBandButtonName);
            QVERIFY(edit && button);
            selectParagraph(*view);
            // The click reads the selection once and the edit is compared straight after, so the
            // selection must already have reached the view.
            QTRY_VERIFY_WITH_TIMEOUT(view->hasSelection(), kLoadTimeout);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(edit->text(), QStringLiteral("Hello selected world"));
        }
        QVERIFY(TestBandLibrary::log().endsWith("Destroyed"));
        // Comes after the host is gone, since a library can be unloaded only once its band no
        // longer uses it.
        host::LibraryCache::instance().unloadUnused();
        QVERIFY(!TestBandLibrary::isLoaded());
    }

    void theStartPageLoads() {
        QWebEngineView view;
        view.show();
        QVERIFY(load(view, host::startPageUrl()));
        QCOMPARE(view.title(), QStringLiteral("DodevAvovo"));
    }

private:
    dvtest::TestWebServer m_server;
};

int main(int argc, char** argv) {
    // The engine's sandbox cannot run as root; elsewhere it stays on.
    dvtest::prepareEngine();
    QApplication app(argc, argv);
    // Declared after the application, so the test object and its server are destroyed before it.
    TestWebBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webbrowser.moc"
