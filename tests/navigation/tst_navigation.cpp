/*
 * Checks how pages are addressed and opened inside the library that carries them. Two tests
 * compare built res: addresses and the page table with the embedded HTML. The other two open pages
 * through a shared Browser carrier and read the navigations a TestBrowser recorded. World supplies
 * that carrier through the library's creator, so it must exist before a page is opened.
 */
#include "navigation/Browser.h"
#include "navigation/Navigation.h"
#include "platform/module/Resources.h"
#include "support/ScopedLibrary.h"
#include "support/TestBrowser.h"

#include <QTest>

using namespace dv;

namespace {

QString page(int id) {
    return QString::fromUtf8(loadResource(QStringLiteral("HTML"), id));
}

// The library as far as navigation sees it: its path and the shared carrier.
struct World {
    com::ComPtr<Browser> carrier = com::ComObject<IBrowser>::make<Browser>();
    // The creator captures this and reads carrier, which is declared first and so outlives the
    // library object.
    ScopedLibrary library{QStringLiteral("/opt/dodev avovo/libombrel.so"),
                          [this](const com::Guid& clsid, const com::Guid& iid, void** ppv) {
                              if (clsid == CLSID_Browser)
                                  return carrier->QueryInterface(iid, ppv);
                              return com::CLASS_E_CLASSNOTAVAILABLE;
                          }};
};

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void addresses_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("pageAddress");
        QTest::addColumn<QString>("contentAddress");
        // The two forms differ by one encoded hash: page 215 gives "/%23215" as page address and
        // "/215" as content address.
        QTest::newRow("blank stays a blank") << "/A B/x.so" << 215 << "res:///A B/x.so/%23215"
                                             << "res:///A B/x.so/215";
        // The percent sign is encoded too, so "a%20b" in a folder name becomes "a%2520b" and
        // decodes back to the same name.
        QTest::newRow("percent, hash and question mark encoded")
            << "/a%20b/#/?l.so" << 109 << "res:///a%2520b/%23/%3Fl.so/%23109"
            << "res:///a%2520b/%23/%3Fl.so/109";
        QTest::newRow("apostrophe, quote and letters beyond ASCII as they are")
            << "/it's \"ü\"/l.so" << 214 << "res:///it's \"ü\"/l.so/%23214"
            << "res:///it's \"ü\"/l.so/214";
    }
    void addresses() {
        QFETCH(QString, library);
        QFETCH(int, page);
        QFETCH(QString, pageAddress);
        QFETCH(QString, contentAddress);
        // The dv:: prefix is needed because the fetched local variable has the function's name and
        // hides it.
        QCOMPARE(dv::pageAddress(library, page), pageAddress);
        QCOMPARE(dv::contentAddress(library, page), contentAddress);
    }

    void addressablePages() {
        for (const PageInfo& p : pageTable()) {
            const QString html = page(p.page);
            QVERIFY2(!html.isEmpty(), p.title);
            QCOMPARE(html.count(QStringLiteral("<OBJECT")), 1);
            QVERIFY(html.contains(QStringLiteral("<TITLE>%1</TITLE>").arg(p.title)));
            QString clsid = p.clsid.toString();
            // Drops the first and last character, the enclosing pair, since the CLASSID attribute
            // carries the bare identifier.
            clsid = clsid.mid(1, clsid.size() - 2);
            QVERIFY2(
                html.contains(
                    QStringLiteral("<OBJECT ID=\"%1\" CLASSID=\"CLSID:%2\"").arg(p.control, clsid)),
                p.title);
            // The extent in pixels at 96 dots per inch.
            const int width = qRound(p.widthHimetric * 96 / 2540.0);
            // 2540 himetric units are one inch, so a height of 5080 gives 192 pixels.
            const int height = qRound(p.heightHimetric * 96 / 2540.0);
            QVERIFY(
                html.contains(QStringLiteral("WIDTH=\"%1\" HEIGHT=\"%2\"").arg(width).arg(height)));
            QVERIFY2(!page(p.contentPage).isEmpty(), p.title);
        }
        QCOMPARE(findPage(kArchivePage)->contentPage, 131);
        QVERIFY(!findPage(218));
    }

    void openPage() {
        World w;
        // No browser stored yet: nothing opens, and that is no failure.
        QCOMPARE(OpenPage(kCypherPage), com::S_OK);
        auto browser = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
        w.carrier->put_Browser(browser.get());
        QCOMPARE(OpenPage(kCypherPage), com::S_OK);
        QCOMPARE(browser->navigations, QStringList{"res:///opt/dodev avovo/libombrel.so/%23214"});
        QCOMPARE(browser->extras, 0);
        w.carrier->put_Browser(nullptr);
        // With no creator the carrier cannot be had at all, which is a failure, unlike a carrier
        // that holds no browser.
        library::setCreator({});
        QCOMPARE(OpenPage(kCypherPage), com::E_FAIL);
    }

    // The carrier is shared by every window: a window that opens a page through it makes
    // it hold that window's browser first.
    void openPageFollowsTheWindow() {
        World w;
        auto first = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
        auto second = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
        w.carrier->put_Browser(first.get());
        // Qualified because the test slot openPage would otherwise be found first.
        QCOMPARE(dv::openPage(kArchivePage, second.get()), com::S_OK);
        QCOMPARE(first->navigations, QStringList());
        QCOMPARE(second->navigations, QStringList{"res:///opt/dodev avovo/libombrel.so/%23215"});
        QVERIFY(heldBrowser(*w.carrier).get() == second.get());
        w.carrier->put_Browser(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
