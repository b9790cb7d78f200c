// The toolbar as a user meets it: the real library loaded by the host's band machinery
// from the registry, in a window with the real browser engine.
// The upload server finds its script in its own folder.
#include "support/EngineFixture.h"
#include "support/TestWebServer.h"

#include <QUrl>
// The inline constructor in the header expands this macro where it is included, so the definition
// has to stand before the include and can be dropped right after it.
#define DV_TEST_DIR DV_PREFS_TEST_DIR
#include "support/UploadFixture.h"
#undef DV_TEST_DIR
#include "bands/BandHost.h"
#include "platform/registry/Registry.h"
#include "web/WebBrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>
#include <dlfcn.h>

namespace {

// In milliseconds. The waits end as soon as their condition holds, so a long limit costs time only
// when a test fails.
constexpr int kTimeout = 30000;
const QString kNumyxBar = QStringLiteral("{4647DAB5-5E45-4592-91B0-D0E7C20DC999}");

// A cypher in which every letter is worth 1.
QByteArray simpleCypher() {
    QByteArray xml = "<?xml version=\"1.0\"?><root xmlns=\"x-schema:CypherSchema.xml\">"
                     "<Cypher Name=\"Simple\">";
    // Adding 32 turns an ASCII capital into its small letter, as 65 (A) into 97 (a), so both cases
    // get an entry and a word's value is its number of letters.
    for (char c = 'A'; c <= 'Z'; ++c)
        for (char letter : {c, char(c + 32)})
            xml += QByteArray("<Content Alpha=\"") + letter + "\" Value=\"1\"/>";
    return xml + "</Cypher></root>";
}

// Runs action on the next modal dialog or popup as soon as it is up.
void whenUp(std::function<QWidget*()> find, std::function<void(QWidget*)> action) {
    // Has to be called before the click that opens the window: a modal dialog holds its caller in
    // a nested event loop, and the timer still fires there. The timer looks every 10 ms, with no
    // limit of its own.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, find, action] {
        if (QWidget* w = find()) {
            // Stopped before action runs, since action may process events and a further tick would
            // start it a second time. deleteLater is needed because this code runs inside the
            // timer's own signal.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

// Returns the first descendant of type W whose accessible name matches exactly, or null when there
// is none. Many callers use the result directly, so a renamed control shows up as a crash in the
// test.
template <class W> W* named(QWidget* in, const QString& accessibleName) {
    for (W* w : in->findChildren<W*>())
        if (w->accessibleName() == accessibleName)
            return w;
    return nullptr;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one window, one toolbar
// and one library folder. The order matters: the list has two cyphers in the first test and three
// after the import in the last, and a cypher chosen in one test is not reset for the next.
class TestToolbarJourney : public QObject {
    Q_OBJECT
private slots:
    // The steps build on each other: the settings folder comes before any preference is written,
    // the cypher file and the registration before the bands are loaded, and the upload preferences
    // before there is a toolbar that could use them.
    void initTestCase() {
        QVERIFY(m_server.isRunning());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        // The library lives in a folder of its own, where its stores are kept.
        m_library = m_folder.filePath(QStringLiteral("libombrel.so"));
        QVERIFY(QFile::copy(QStringLiteral(DV_OMBREL_PATH), m_library));
        ArchiveFixture::write(m_folder.filePath(QStringLiteral("CypherDB.xml")), simpleCypher());
        // Loaded here only to call its registration function. RTLD_NOW makes an unresolved symbol
        // fail at this point, with dlerror() naming it.
        void* lib = dlopen(QFile::encodeName(m_library).constData(), RTLD_NOW);
        QVERIFY2(lib, dlerror());
        auto registerServer = reinterpret_cast<com::HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
        QVERIFY(registerServer);
        QCOMPARE(registerServer(), com::S_OK);
        // The band host does not use this handle; it finds the library through what was
        // registered.
        dlclose(lib);

        // Port 0 means that the recording server did not start.
        QVERIFY(m_upload.port());
        const dv::PreferenceStore prefs = dv::productPreferences();
        // The address ends in a slash, so with the page "up" the request goes to /up, as the
        // upload test expects.
        QVERIFY(prefs.WriteString(dv::kPreferencesSection, dv::kServerValue, m_upload.url()));
        QVERIFY(prefs.WriteString(dv::kPreferencesSection, dv::kPageValue, QStringLiteral("up")));
        QVERIFY(prefs.WriteString(dv::kPreferencesSection, dv::kUploadImmediateValue,
                                  QStringLiteral("True")));

        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_bandArea = new QWidget(&m_window);
        m_view = new QWebEngineView(&m_window);
        layout->addWidget(m_bandArea);
        // The stretch of 1 gives the page all the height that the band area leaves.
        layout->addWidget(m_view, 1);
        m_window.resize(800, 360);
        m_window.show();
        m_bands = new host::BandHost(m_bandArea, host::WebBrowser::make(m_view), m_view);
        QCOMPARE(m_bands->loadBands(), 1);
        m_toolbar = m_bands->bandWindow(0);
        QVERIFY(m_toolbar);
        QVERIFY(m_toolbar->isVisible());

        // Created before the load starts, so the signal cannot slip past it.
        QSignalSpy loaded(m_view, &QWebEngineView::loadFinished);
        m_view->load(m_server.addPage(
            "page.html", "<!DOCTYPE html><html><head><title>Reading</title></head><body>"
                         "<p>The word <b id='w'>gematria</b> is in this page.</p></body></html>"));
        QVERIFY(loaded.wait(kTimeout));
    }

    // The bands are closed and their host deleted while the window and the view they were given
    // still exist; those go later, with the members.
    void cleanupTestCase() {
        m_bands->closeBands();
        delete m_bands;
    }

    void toolbarIsTheLibrarysBand() {
        // Labels are compared letter for letter, so they must repeat the library's own spelling.
        for (const char* label : {"Ombrel Research", "Compute Value", "Add Word to Dictionary",
                                  "List Indentical Values"})
            QVERIFY2(named<QToolButton>(m_toolbar, QString::fromLatin1(label)), label);
        auto* list = named<QComboBox>(m_toolbar, QStringLiteral("Cypher"));
        QVERIFY(list);
        // One entry is built in and one comes from the CypherDB.xml written in initTestCase; the
        // built-in one stands first.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("GoN"));
        QCOMPARE(list->itemText(1), QStringLiteral("Simple"));
    }

    void computeValueOfTheSelection() {
        selectWord();
        // Index 1 is Simple.
        named<QComboBox>(m_toolbar, QStringLiteral("Cypher"))->setCurrentIndex(1);
        QTest::mouseClick(named<QToolButton>(m_toolbar, QStringLiteral("Compute Value")),
                          Qt::LeftButton);
        QCOMPARE(textBox()->text(), QStringLiteral("gematria"));
        // Under Simple each of the eight letters of "gematria" counts 1.
        QCOMPARE(valueBox()->text(), QStringLiteral("8"));
        screenshot();
    }

    void addTheSelectionWithANote() {
        selectWord();
        named<QComboBox>(m_toolbar, QStringLiteral("Cypher"))->setCurrentIndex(1);
        QString shownValue;
        // Set up before the click below, which returns only once the dialog has closed. That is
        // also why the action may write to the local shownValue.
        whenUp([] { return QApplication::activeModalWidget(); },
               [&shownValue](QWidget* dialog) {
                   // The value is read before the last click closes the dialog; the note typed in
                   // between is looked for in the archive and in the upload.
                   shownValue = dialog->findChild<QLineEdit*>(QStringLiteral("ctl203"))->text();
                   QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("ctl204")),
                                    QStringLiteral("seen on a page"));
                   QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl1")),
                                     Qt::LeftButton);
               });
        QTest::mouseClick(named<QToolButton>(m_toolbar, QStringLiteral("Add Word to Dictionary")),
                          Qt::LeftButton);
        // The dialog showed the built-in value; the archive has the selected cypher's.
        QCOMPARE(shownValue, QStringLiteral("38"));
        // Read without waiting: the record must be on disk by the time the dialog has closed.
        const QByteArray archive =
            ArchiveFixture::read(m_folder.filePath(QStringLiteral("Gematria.xml")));
        QVERIFY2(archive.contains("Word=\"gematria\""), archive.constData());
        QVERIFY2(archive.contains("Note=\"seen on a page\""), archive.constData());
        QVERIFY2(archive.contains("Cypher=\"Simple\""), archive.constData());
        QVERIFY2(archive.contains("NumericEquivalent=\"8\""), archive.constData());
        // Uploaded at once off the window's thread, and marked sent when the run ends.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_upload.lines(),
            QStringList{"GET /up?word=gematria&value=8&cypher=Simple&note=seen%20on%20a%20page "
                        "HTTP/1.1"},
            20000);
        // The server can log the request before the record is marked, so the file is read again on
        // each try.
        QTRY_VERIFY_WITH_TIMEOUT(
            ArchiveFixture::read(m_folder.filePath(QStringLiteral("Gematria.xml")))
                .contains("Sent=\"-1\""),
            20000);
    }

    void menuOpensTheAboutPage() {
        QStringList started;
        // Connected before the menu opens, so that the first load it starts is caught. Only starts
        // are noted, as the test asks where the browser was sent and not whether the page could be
        // shown.
        connect(m_view->page(), &QWebEnginePage::loadingChanged, this,
                [&started](const QWebEngineLoadingInfo& info) {
                    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                        started << info.url().toString();
                });
        // Waits from before the press, because an open menu can hold the press in its own event
        // loop until it closes.
        whenUp([] { return QApplication::activePopupWidget(); },
               [](QWidget* popup) {
                   auto* menu = qobject_cast<QMenu*>(popup);
                   QVERIFY(menu);
                   // Triggering an action from code does not close the menu, so close() has to
                   // follow.
                   menu->actions().first()->trigger();
                   menu->close();
               });
        QToolButton* face = named<QToolButton>(m_toolbar, QStringLiteral("Ombrel Research"));
        QTest::mousePress(face, Qt::LeftButton);
        QTest::mouseRelease(face, Qt::LeftButton);
        // The expected path has its links resolved, which makes it differ from m_library when the
        // temporary folder is reached through a link. %23 is an escaped #.
        const QString about = QStringLiteral("res://") + QFileInfo(m_library).canonicalFilePath() +
                              QStringLiteral("/%23212");
        QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), kTimeout);
        QCOMPARE(started.first(), about);
        // The lambda refers to the local list, so it must be gone before the function returns and
        // before back() starts another load.
        disconnect(m_view->page(), &QWebEnginePage::loadingChanged, this, nullptr);
        QSignalSpy loaded(m_view, &QWebEngineView::loadFinished);
        // The next test selects a word in the reading page, so the view has to return to it.
        m_view->back();
        loaded.wait(kTimeout);
    }

    void typingShowsTheLiveValue() {
        // Makes a selection first, so that the last check has something to see disappear.
        selectWord();
        textBox()->clear();
        textBox()->setFocus();
        QTest::keyClicks(textBox(), QStringLiteral("ab"));
        // Simple, chosen in the earlier tests, would give 1 + 1 = 2 here; the value shown while
        // typing is the built-in cypher's.
        QCOMPARE(valueBox()->text(), QStringLiteral("25"));
        // The page's selection goes.
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->hasSelection(), kTimeout);
    }

    // numyx, another process, imports a cypher: the toolbar's list shows it.
    void theListFollowsAnImportByNumyx() {
        const QString text = m_folder.filePath(QStringLiteral("numbers.txt"));
        // One line per letter: A is worth 7.
        ArchiveFixture::write(text, "A,7\n");
        QProcess numyx;
        // DV_BIN_DIR must name the folder that holds numyx; without it the path is just /numyx.
        // The --library argument points the process at this test's copy, so both work on the same
        // folder.
        numyx.start(qEnvironmentVariable("DV_BIN_DIR") + QStringLiteral("/numyx"),
                    {QStringLiteral("--library"), m_library, QStringLiteral("cyphers"),
                     QStringLiteral("import"), text, QStringLiteral("Sevens")});
        // This wait does not run the application's event loop, so the toolbar gets its chance to
        // notice the change in the retried comparison below.
        QVERIFY(numyx.waitForFinished(kTimeout));
        QVERIFY2(numyx.exitCode() == 0, numyx.readAllStandardError().constData());
        auto* list = named<QComboBox>(m_toolbar, QStringLiteral("Cypher"));
        // The two earlier cyphers plus the import make three, with the new one last.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, kTimeout);
        QCOMPARE(list->itemText(2), QStringLiteral("Sevens"));
    }

private:
    // DV_SCREENSHOT=file.png keeps a picture of the window to look at: the screen's pixels
    // on a real display, the widgets' own painting offscreen.
    void screenshot() {
        const QString file = qEnvironmentVariable("DV_SCREENSHOT");
        if (file.isEmpty())
            return;
        // Lets pending paint events through, so the picture shows the state just checked.
        QCoreApplication::processEvents();
        QPixmap shot = m_window.screen()->grabWindow(0, m_window.x(), m_window.y(),
                                                     m_window.width(), m_window.height());
        // Where the platform cannot read the screen the pixmap is null, and the window paints
        // itself instead.
        if (shot.isNull())
            shot = m_window.grab();
        QVERIFY(shot.save(file));
    }

    // Selects the word in the page and returns once the view reports a selection. The script runs
    // in another process, so going on at once could click the toolbar too early. The outer braces
    // give the constant its own scope; without them a second run in the same page would fail on
    // declaring it again.
    void selectWord() {
        m_view->page()->runJavaScript(
            "{ const r = document.createRange();"
            "r.selectNodeContents(document.getElementById('w'));"
            "getSelection().removeAllRanges(); getSelection().addRange(r); }");
        QTRY_VERIFY_WITH_TIMEOUT(m_view->hasSelection(), kTimeout);
    }
    // Looked up on each call, so no pointer is kept should the toolbar replace its controls.
    QLineEdit* textBox() { return named<QLineEdit>(m_toolbar, QStringLiteral("Word")); }
    QLineEdit* valueBox() { return named<QLineEdit>(m_toolbar, QStringLiteral("Value")); }

    QTemporaryDir m_settings;
    QTemporaryDir m_folder;
    QTemporaryDir m_logs;
    dvtest::TestWebServer m_server;
    // Must follow m_logs, whose folder is used here for the log's path.
    RecordingServer m_upload{QStringLiteral("ok"), m_logs.filePath(QStringLiteral("log"))};
    QString m_library;
    QWidget m_window;
    // The band area and the view are children of m_window, which deletes them. The band host is
    // deleted in cleanupTestCase, and m_toolbar is only borrowed from it.
    QWidget* m_bandArea = nullptr;
    QWebEngineView* m_view = nullptr;
    host::BandHost* m_bands = nullptr;
    QWidget* m_toolbar = nullptr;
};

int main(int argc, char** argv) {
    // The engine's sandbox cannot run as root; elsewhere it stays on.
    dvtest::prepareEngine();
    // Built after prepareEngine, because the shared context attribute has to be set before the
    // application object exists.
    QApplication app(argc, argv);
    // Holds a QWidget as a member, so it can only be built once the application object exists, and
    // it is destroyed before it.
    TestToolbarJourney test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolbarjourney.moc"
