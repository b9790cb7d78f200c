// The pages in the real engine: the library's res: pages in the host browser, their
// controls, page objects and lists, with the dialogs a user would answer.
#include "BrowserSession.h"
#include "ControlContainer.h"
#include "MainWindow.h"
#include "ResScheme.h"
#include "WebPage.h"
#include "archive/IXDatabase.h"
#include "core/LibraryCache.h"
#include "cypherdb/ICypherDatabase.h"
#include "navigation/IBrowser.h"
#include "navigation/Navigation.h"
#include "navigation/PageAddress.h"
#include "platform/browser/ControlHosting.h"
#include "support/EngineFixture.h"
#include "web/WebBrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <functional>
#include <memory>

namespace {

// Runs every page test in one process against one copy of the library, one archive, one cypher
// store and one main window, all set up in initTestCase and let go in cleanupTestCase. A test
// fills the archive through its interface, loads a page by number, then works the page by scripts
// run in its frame and reads results from the page and from the stores. Loading, drawing and
// dialogs finish at their own time, so results are polled up to this many milliseconds. The stores
// carry over from test to test, so tests that depend on archive content clear or rewrite it first.
constexpr int kTimeout = 20000;

QVariant js(QWebEnginePage* page, const QString& code) {
    return dvtest::runScript(page, code, kTimeout);
}

// Runs `body` with `d` bound to the content page's document (the control's frame).
QVariant inContent(QWebEnginePage* page, const QString& body) {
    // Until the frame has a body the script gives null, which turns into an empty string, 0 or
    // false in the callers' conversions, so a poll simply tries again. The body must contain its
    // own return, or its result is lost.
    return js(page, QStringLiteral("(function () { const f = document.querySelector('iframe');"
                                   " const d = f && f.contentDocument; if (!d || !d.body) return "
                                   "null; %1 })()")
                        .arg(body));
}

// The rows the content page's list shows, each as its cells' texts.
QList<QStringList> shownRows(QWebEnginePage* page) {
    // The page's order of elements need not be the row order, so they are sorted by data-row. The
    // subtraction turns the attributes into numbers: row 10 comes after row 9, not after row 1.
    // JSON carries the nested arrays over as one string.
    const QString json =
        inContent(page, "return JSON.stringify(Array.from(d.querySelectorAll('.dv-row'))"
                        ".sort((a, b) => a.dataset.row - b.dataset.row)"
                        ".map(r => Array.from(r.children).map(c => c.textContent)));")
            .toString();
    QList<QStringList> rows;
    // With no frame yet the text is empty, parsing gives an empty array and the result is an empty
    // list. An empty result therefore means either no rows or no content so far.
    for (const QJsonValue& r : QJsonDocument::fromJson(json.toUtf8()).array()) {
        QStringList cells;
        for (const QJsonValue& c : r.toArray())
            cells << c.toString();
        rows << cells;
    }
    return rows;
}

// Answers the next modal widget that shows up, from inside the modal loop.
void whenModal(std::function<void(QWidget*)> answer) {
    // A modal dialog runs an event loop of its own while the code that opened it waits, so the
    // answer has to come from a timer that fires inside that loop. Call this before the click that
    // opens the dialog.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before the answer runs: an answer that spins the event loop would otherwise let
        // the timer fire again and answer twice. Deletion is deferred because this lambda and its
        // captures belong to the timer's connection.
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

void chooseFile(const QString& path) {
    // Takes whichever modal widget appears first and fails if it is not a Qt file dialog, so the
    // file dialog must be the next one to open.
    whenModal([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        dialog->selectFile(path);
        // Called by name because accept is not public in QFileDialog, and queued so that it runs
        // from the dialog's loop after this answer has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

// Dialog controls are found by object name, so id 206 looks for "ctl206". The result is null if no
// child has both that name and the type W.
template <class W> W* control(QWidget* dialog, int id) {
    return dialog->findChild<W*>(QStringLiteral("ctl%1").arg(id));
}

} // namespace

// Holds what the tests share. m_home is declared first and so destroyed last, after the members
// that work with files in it.
class TestPageJourneys : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // The path as the loaded library reports it. Page addresses are built from it, and its folder
    // is where both stores are opened.
    QString m_library;
    // Obtained from the library cache and not deleted here. It stays null if loading fails, which
    // cleanupTestCase checks for.
    loader::Library* m_lib = nullptr;
    com::ComPtr<dv::IXDatabase> m_archive;
    com::ComPtr<dv::ICypherDatabase> m_cyphers;
    std::unique_ptr<host::BrowserSession> m_session;
    // Made by the session and not deleted here, so it must not be used once m_session is reset.
    host::MainWindow* m_window = nullptr;

    QWebEnginePage* page() const { return m_window->page(); }

    // The spy is set up before the load starts, so even a quick finish is caught. True needs both
    // the signal within the timeout and its success flag. The frame's content may still be on its
    // way then, which is why tests go on to wait for text or rows.
    bool open(int id) {
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        m_window->load(QUrl(dv::pageAddress(m_library, id)));
        return finished.wait(kTimeout) && finished.takeFirst().at(0).toBool();
    }
    // Waits until the content page's text holds `text`.
    bool contentShows(const QString& text) {
        return QTest::qWaitFor(
            [&] {
                return inContent(page(), "return d.body.textContent;").toString().contains(text);
            },
            kTimeout);
    }
    // Counts the row elements present in the page, which fits short lists; a very long list draws
    // only some of its rows. Waiting for 0 would also succeed before the frame exists.
    bool rowsShown(int count) {
        return QTest::qWaitFor([&] { return shownRows(page()).size() == count; }, kTimeout);
    }
    // Does nothing if the frame has no document yet, and reports nothing, so wait for the content
    // first.
    void click(const QString& id) {
        inContent(page(), QStringLiteral("d.getElementById('%1').click(); return true;").arg(id));
    }
    // The list is driven by a mousedown, and bubbling lets a handler on an enclosing element
    // receive it. The row must already be drawn.
    void selectRow(int row) {
        inContent(page(), QStringLiteral("const r = d.querySelector('.dv-row[data-row=\"%1\"]');"
                                         " r.dispatchEvent(new MouseEvent('mousedown', {bubbles: "
                                         "true})); return true;")
                              .arg(row));
    }
    void clearArchive() {
        com::VariantBool removed = com::VARIANT_TRUE;
        // The flag is set to FALSE before each call, so a call that fails without writing it ends
        // the loop instead of repeating forever.
        while (removed == com::VARIANT_TRUE) {
            removed = com::VARIANT_FALSE;
            m_archive->RemoveItem("Object", &removed);
        }
    }
    // The value is stored as given and not worked out from the word, so tests can choose equal or
    // differing numbers freely. A failed check here marks the test as failed but returns only from
    // this helper.
    void addWord(const QString& word, int value, bool sent = false, const QString& cypher = "GoN") {
        com::VariantBool added = com::VARIANT_FALSE;
        m_archive->Add(word, value, com::toVariantBool(sent), cypher, "", &added);
        QCOMPARE(added, com::VARIANT_TRUE);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Set before the library is loaded, so settings and data looked up through these variables
        // land in the temporary folder and not in the user's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
        // The library in a folder of its own: its stores live beside it.
        QDir().mkpath(m_home.filePath("lib dir"));
        // A fresh copy gives each run a library folder with no stores from earlier runs. The space
        // in the folder name also makes every page address carry a character that URLs encode.
        const QString copy = m_home.filePath("lib dir/libombrel.so");
        QVERIFY(QFile::copy(qEnvironmentVariable("DV_BIN_DIR") + "/libombrel.so", copy));
        const auto loaded = host::LibraryCache::instance().load(copy);
        // The error is read only when loading failed, since a successful result has none to give.
        QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.error().text));
        m_lib = *loaded;
        QCOMPARE(m_lib->registerServer(), com::S_OK);
        m_library = m_lib->path();
        // The band opens the stores when it starts; here the test does.
        m_archive = m_lib->create<dv::IXDatabase>(dv::CLSID_XDatabase);
        m_cyphers = m_lib->create<dv::ICypherDatabase>(dv::CLSID_CypherDatabase);
        QVERIFY(m_archive && m_cyphers);
        // Both stores are opened in the copied library's folder, the same place where the
        // million-row test writes Gematria.xml.
        QCOMPARE(m_archive->OpenDatabase(QFileInfo(m_library).path()), com::S_OK);
        QCOMPARE(m_cyphers->OpenCypherDatabase(QFileInfo(m_library).path()), com::S_OK);

        m_session = std::make_unique<host::BrowserSession>(m_home.filePath("profile"));
        m_window = m_session->newWindow();
        m_window->resize(900, 800);
        m_window->show();
        // The band hands the window's browser to the pages' carrier.
        auto carrier = m_lib->create<dv::IBrowser>(dv::CLSID_Browser);
        QVERIFY(carrier);
        carrier->put_Browser(host::WebBrowser::make(m_window->view()).get());
    }

    void cleanupTestCase() {
        // The carrier lets go of the browser before the session and its windows are destroyed.
        // m_lib is null if setup stopped early, and then there is no carrier to clear.
        if (auto carrier = m_lib ? m_lib->create<dv::IBrowser>(dv::CLSID_Browser) : nullptr)
            carrier->put_Browser(nullptr);
        // The windows and their pages go first, while the stores that the pages work on are still
        // held.
        m_session.reset();
        m_archive.reset();
        m_cyphers.reset();
    }

    void everyPageOpens_data() {
        // The title is compared whole, while the content only has to occur somewhere in the page's
        // text. Both must match the page's characters exactly, spelling included.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::newRow("212") << 212 << "About"
                             << "Ombrel Research - Ridirezo Radurir";
        QTest::newRow("213") << 213 << "ATL 3.0 test page for object Maintenance"
                             << "Maintenance Options";
        QTest::newRow("214") << 214 << "Cypher Maintenance"
                             << " Cypher Maintenance";
        // The content here has a no-break space between its words; an ordinary space would not
        // match.
        QTest::newRow("215") << 215 << "Dictionary Words"
                             << "Archive\u00a0Options";
        QTest::newRow("216") << 216 << "ATL 3.0 test page for object Upload"
                             << "Upload Status";
        QTest::newRow("217") << 217 << "Toolbar Format Descriptions"
                             << "the string's caluculated value";
        QTest::newRow("220") << 220 << "Identical Values"
                             << "View Similar";
        QTest::newRow("231") << 231 << "Preferences"
                             << "Send Additions Immediately";
    }
    void everyPageOpens() {
        QFETCH(int, id);
        // The archive is filled once, on the first data row, and the later pages find the same
        // words. Running another row by itself shows whatever the archive holds at that point.
        if (QTest::currentDataTag() == QLatin1String("212")) {
            clearArchive();
            addWord("Amen", 26, true);
            addWord("<img src=x onerror=alert(1)>", 12);
            addWord("Ahava", 26, false, "Hebrew");
            // Picks the number whose words the Identical Values page lists: Amen and Ahava have
            // 26, the third word has 12.
            m_archive->put_NumericEquivalent(26);
        }
        QFETCH(QString, title);
        QFETCH(QString, content);
        QVERIFY(open(id));
        QCOMPARE(page()->title(), title);
        QVERIFY2(contentShows(content), qPrintable(content));
        // DV_SCREENSHOTS=folder keeps a picture of each page for a look by eye.
        if (const QString folder = qEnvironmentVariable("DV_SCREENSHOTS"); !folder.isEmpty()) {
            QTest::qWait(500); // let the compositor paint; only for the picture
            m_window->grab().save(QStringLiteral("%1/page-%2.png").arg(folder).arg(id));
        }
    }

    // The upload status page fills its text area from its page object through the bridge,
    // replacing the line break the page starts with.
    void uploadStatusPageAsksItsObject() {
        QVERIFY(open(216));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Both a missing frame and the starting line break count as not ready, so only
                // text that differs from that line break ends the wait.
                const QVariant v = inContent(page(), "return d.getElementById('TEXTAREA1').value;");
                return v.isValid() && !v.isNull() && v.toString() != QLatin1String("\n");
            },
            kTimeout));
    }

    void archiveShowsWordsAsText() {
        clearArchive();
        // As markup this would create an image and run its handler; as text it must come back from
        // the cell unchanged.
        const QString hostile = "<img src=x onerror=alert(1)>";
        addWord("Amen", 26, true);
        addWord(hostile, 12);
        addWord("</td><script>", 3);
        QVERIFY(open(215));
        QVERIFY(rowsShown(3));
        const QList<QStringList> rows = shownRows(page());
        // A sent word shows -1, the numeric value of VARIANT_TRUE, and an unsent one shows 0.
        QCOMPARE(rows[0], (QStringList{"Amen", "-1", "", "26", "GoN"}));
        QCOMPARE(rows[1][0], hostile);
        QCOMPARE(rows[2][0], QString("</td><script>"));
        // The rows were read just above, so the frame exists and 0 here means that no such
        // elements were made, not that the script found no document.
        QCOMPARE(
            inContent(page(), "return d.querySelectorAll('img, .dv-list script').length;").toInt(),
            0);
        QCOMPARE(inContent(page(), "return Array.from(d.querySelectorAll('.dv-header > div'))"
                                   ".map(c => c.textContent).join('|');")
                     .toString(),
                 QString("Word|Sent|Note|Numeric|Cypher"));
    }

    // Near the end of a million rows the list's rows still stand a row apart: the engine
    // places content in floats, which past 2^24 pixels step by two.
    void archiveOfAMillionRowsScrollsToItsEnd() {
        // At 18 pixels a row this needs 18,000,000 pixels, more than the 16,777,216 up to which a
        // float holds every whole number.
        constexpr int kRecords = 1'000'000;
        const QString store = QFileInfo(m_library).path() + QStringLiteral("/Gematria.xml");
        // Replaces the store file directly instead of adding records through the archive, so the
        // pages see the new content when they next read the file. A count of 0 leaves a valid
        // document with an empty root.
        auto writeStore = [&](int records) {
            QFile f(store);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray text = "<?xml version=\"1.0\"?>\n<root xmlns=\"Schema.xml\">\n";
            for (int i = 0; i < records; ++i)
                text += "<Object Cypher=\"GoN\" NumericEquivalent=\"1\" Sent=\"0\" Word=\"w" +
                        QByteArray::number(i) + "\" Note=\"\"/>\n";
            QVERIFY(f.write(text + "</root>\n") > 0);
        };
        // Removed before the new file is written, so that no journal kept for the earlier content
        // stands beside it.
        QFile::remove(store + QStringLiteral(".journal"));
        writeStore(kRecords);
        QVERIFY(open(215));
        // Waits for any row and not for a count, because only a part of the million rows is drawn
        // at once.
        QVERIFY(QTest::qWaitFor([&] { return !shownRows(page()).isEmpty(); }, kTimeout));
        inContent(page(), "d.querySelector('.dv-list').dispatchEvent(new KeyboardEvent('keydown',"
                          " {key: 'End', bubbles: true})); return true;");
        const QString last = QString::number(kRecords - 1);
        // The last row, 999999, gets an element only once the list has really moved to its end, so
        // its presence marks the jump as done.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return inContent(page(),
                                 "return !!d.querySelector('.dv-row[data-row=\"" + last + "\"]');")
                    .toBool();
            },
            kTimeout));
        // Each shown row's place on the screen, and the list's inside edges.
        const QString json =
            inContent(page(), "const b = d.querySelector('.dv-body').getBoundingClientRect();"
                              "const rows = Array.from(d.querySelectorAll('.dv-row'))"
                              ".sort((x, y) => x.dataset.row - y.dataset.row);"
                              "return JSON.stringify({top: b.top, bottom: b.top + "
                              "d.querySelector('.dv-body').clientHeight, height: "
                              "d.querySelector('.dv-body').scrollHeight, rows: rows.map(r => "
                              "[+r.dataset.row, r.getBoundingClientRect().top, r.offsetTop])});")
                .toString();
        // A touchpad's slanted stroke over the mapped list moves it both ways: the list takes
        // the stroke over, and its sideways part too.
        const QString scrolled = "return d.querySelector('.dv-body').scrollTop;";
        // Narrowed so that the columns overflow and the list can scroll sideways; otherwise the 30
        // pixels of deltaX would have no room. The positions were measured before this and are not
        // affected.
        inContent(page(), "d.querySelector('.dv-body').style.width = '60px'; return true;");
        const double before = inContent(page(), scrolled).toDouble();
        inContent(page(), "d.querySelector('.dv-body').dispatchEvent(new WheelEvent('wheel',"
                          " {deltaX: 30, deltaY: -180, bubbles: true, cancelable: true}));"
                          " return true;");
        // Negative deltaY scrolls up from the end. The wait allows for a scroll position that
        // changes after the event has been handled.
        QTRY_VERIFY(inContent(page(), scrolled).toDouble() < before);
        QCOMPARE(inContent(page(), "return d.querySelector('.dv-body').scrollLeft;").toInt(), 30);
        // With Ctrl the wheel is the engine's zoom: the list leaves the event alone.
        QCOMPARE(inContent(page(), "const e = new WheelEvent('wheel', {deltaY: 100, ctrlKey: true,"
                                   " bubbles: true, cancelable: true});"
                                   " d.querySelector('.dv-body').dispatchEvent(e);"
                                   " return e.defaultPrevented;")
                     .toBool(),
                 false);
        // Emptied before the checks below, any of which may leave the function early, so a failure
        // there does not hand a million records to the next test.
        writeStore(0);
        const QJsonObject shown = QJsonDocument::fromJson(json.toUtf8()).object();
        const QJsonArray rows = shown[QStringLiteral("rows")].toArray();
        // Also keeps the loops below from passing on an empty list. The measured JSON is printed
        // on failure.
        QVERIFY2(rows.size() > 5, qPrintable(json));
        // Where the engine can still place each pixel: the layout above would show 18 px
        // steps even where the screen shows 16 and 20.
        constexpr double kExact = 1 << 24;
        // A plain layout would be 18,000,000 pixels high, so staying within the limit shows that
        // the list maps its scroll range onto a shorter body.
        QVERIFY2(shown[QStringLiteral("height")].toDouble() <= kExact, qPrintable(json));
        // Each entry holds the row number, the top on screen and the top in the layout. The bottom
        // edge, 18 pixels below the layout top, must stay in the exact range too.
        for (const QJsonValue& r : rows)
            QVERIFY2(r.toArray()[2].toDouble() + 18 <= kExact, qPrintable(json));
        // Neighbours must follow one another without a gap or a repeat, and their tops on screen
        // must be 18 pixels apart.
        for (qsizetype k = 1; k < rows.size(); ++k) {
            const QJsonArray a = rows[k - 1].toArray(), b = rows[k].toArray();
            QCOMPARE(b[0].toInt(), a[0].toInt() + 1);
            QCOMPARE(b[1].toDouble() - a[1].toDouble(), 18.0);
        }
        // The last row in sight, whole, above the list's bottom edge.
        const QJsonArray end = rows.last().toArray();
        QCOMPARE(end[0].toInt(), kRecords - 1);
        // Half a pixel of slack allows for fractional positions on screen.
        QVERIFY2(end[1].toDouble() + 18 <= shown[QStringLiteral("bottom")].toDouble() + 0.5,
                 qPrintable(json));
        QVERIFY2(end[1].toDouble() >= shown[QStringLiteral("top")].toDouble(), qPrintable(json));
    }

    void archiveExportsAndDeletes() {
        clearArchive();
        addWord("don't", 5);
        addWord("keep", 6);
        QVERIFY(open(215));
        QVERIFY(rowsShown(2));
        QString record;
        // Records are addressed from 1 and rows from 0, so Object[1] is row 0. The text is fetched
        // before the export to compare with the file.
        m_archive->GetXml("Object[1]", &record);
        selectRow(0);
        const QString target = m_home.filePath("exported");
        // The answer must be waiting before the click, because the click opens the dialog. The
        // chosen name has no extension, and the file is expected with .xml added.
        chooseFile(target);
        click("Export");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target + ".xml"), kTimeout);
        QFile exported(target + ".xml");
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(exported.readAll()), record);

        // Selected anew, so that Delete does not depend on the export having kept the selection.
        selectRow(0);
        click("Delete");
        QVERIFY(rowsShown(1));
        QCOMPARE(shownRows(page())[0][0], QString("keep"));
        com::Variant left;
        // Asks the archive itself, since a row gone from the page does not prove that the record
        // is gone.
        m_archive->Query("Object", &left);
        QCOMPARE(left.toDispatchArray().size(), std::size_t(1));
    }

    // A word under two cyphers shows as two rows; the second row's Export and Delete reach
    // the second record, and the list and the file agree afterwards.
    void archiveAddressesTheSelectedRecord() {
        clearArchive();
        addWord("Amen", 26, false, "GoN");
        addWord("Amen", 91, false, "Hebrew");
        QVERIFY(open(215));
        QVERIFY(rowsShown(2));
        QString second;
        m_archive->GetXml("Object[2]", &second);
        selectRow(1);
        // This name already ends in .xml, and the file must appear under exactly that name,
        // without a second extension.
        const QString target = m_home.filePath("second.xml");
        chooseFile(target);
        click("Export");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), kTimeout);
        QFile exported(target);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(exported.readAll()), second);

        selectRow(1);
        click("Delete");
        QVERIFY(rowsShown(1));
        QCOMPARE(shownRows(page())[0], (QStringList{"Amen", "0", "", "26", "GoN"}));
        com::Variant left;
        m_archive->Query("Object", &left);
        QCOMPARE(left.toDispatchArray().size(), std::size_t(1));
        QString cypher;
        // Both records have the same word, so the cypher tells which one remains: GoN means that
        // the second, Hebrew, was deleted.
        left.toDispatchArray()[0].as<dv::IXObject>()->get_Cypher(&cypher);
        QCOMPARE(cypher, QString("GoN"));
    }

    void cypherPageImports() {
        QFile file(m_home.filePath("hebrew.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("A,1\nB,2\n");
        file.close();
        QVERIFY(open(214));
        QVERIFY(contentShows("Cypher Maintenance"));
        chooseFile(file.fileName());
        // Then the Cypher Name Dialog.
        auto* nameTimer = new QTimer(this);
        nameTimer->setInterval(20);
        connect(nameTimer, &QTimer::timeout, [nameTimer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A file dialog is a QDialog as well, and it opens first. The title check makes this
            // timer pass over it and wait for the name dialog.
            if (!dialog || dialog->windowTitle() != "Cypher Name Dialog")
                return;
            nameTimer->stop();
            // Holds both an apostrophe and double quotes, so the name must survive either kind of
            // quoting on its way to the store and the page.
            control<QLineEdit>(dialog, 206)->setText("Solomon's \"Key\"");
            control<QPushButton>(dialog, 1)->click();
        });
        nameTimer->start();
        click("Import");
        // value(0) gives an empty row or string when nothing is there yet, so polling an empty
        // list does not go out of bounds.
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(page()).value(0).value(0), QString("Solomon's \"Key\""),
                                  kTimeout);
        com::Variant names;
        m_cyphers->GetCypherNames(&names);
        // Expects exactly one name, so no test that imports a cypher may run before this one.
        QCOMPARE(names.toStringArray(), QStringList{"Solomon's \"Key\""});
        nameTimer->deleteLater();
    }

    void identicalValuesList() {
        clearArchive();
        addWord("Amen", 26);
        addWord("Other", 27);
        addWord("Ahava", 26, false, "Hebrew");
        // Selects 26, so Amen and Ahava are listed and Other, with 27, is left out.
        m_archive->put_NumericEquivalent(26);
        QVERIFY(open(220));
        QVERIFY(rowsShown(2));
        const QList<QStringList> rows = shownRows(page());
        // This page has four columns and no cypher, unlike the archive page with its five.
        QCOMPARE(rows[0], (QStringList{"Amen", "0", "", "26"}));
        QCOMPARE(rows[1][0], QString("Ahava"));
    }

    void preferencesChangeTheServer() {
        clearArchive();
        // Both words start as sent, which the archive page would show as -1, so the zeros checked
        // at the end can only come from the change of server.
        addWord("Amen", 26, true);
        addWord("Ahava", 26, true);
        QVERIFY(open(231));
        QVERIFY(QTest::qWaitFor(
            [&] { return !inContent(page(), "return d.getElementById('server').value;").isNull(); },
            kTimeout));
        whenModal([](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Edit"));
            // A loopback address, so anything sent there stays on this machine.
            control<QLineEdit>(dialog, 207)->setText("http://127.0.0.1:9/");
            control<QPushButton>(dialog, 1)->click();
        });
        click("ChangeServer");
        // The page reads the new value right after the call.
        QTRY_COMPARE_WITH_TIMEOUT(
            inContent(page(), "return d.getElementById('server').value;").toString(),
            QString("http://127.0.0.1:9/"), kTimeout);
        QVERIFY(open(215));
        QVERIFY(rowsShown(2));
        for (const QStringList& row : shownRows(page()))
            QCOMPARE(row.value(1), QString("0"));
    }

    // A control whose content cannot be made fails its window and keeps no page object.
    void controlWithoutContent() {
        for (const dv::PageInfo& info : dv::pageTable()) {
            auto control = m_lib->create<browser::IControlWindow>(info.clsid);
            QVERIFY2(control, info.control);
            browser::Extent extent;
            QCOMPARE(control->GetExtent(&extent), com::S_OK);
            QCOMPARE(extent, (browser::Extent{info.widthHimetric, info.heightHimetric}));
            // A container for another window refuses to fill this one.
            auto container = host::ControlContainer::make(7, nullptr);
            // The container stands for window 7 and creation is asked for window 8, so it must
            // fail. The two checks after it confirm that neither a page object nor an address was
            // left in the container.
            QVERIFY(com::failed(control->OnCreate(container.get(), 8, {10, 10})));
            QVERIFY(container->external() == nullptr);
            QVERIFY(container->address().isEmpty());
            // Destroying must succeed even after a failed creation.
            QCOMPARE(control->OnDestroy(), com::S_OK);
            // The control's own dual interface, by its class name.
            auto dual = control.as<com::IDispatch>();
            QVERIFY(dual);
            QCOMPARE(dual->typeInfo().name(), QString("I") + info.control);
        }
    }

    void preferencesStockProperties_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("put");
        QTest::addColumn<QVariant>("got");
        QTest::newRow("BackColor") << "BackColor" << QVariant(0xFFEEDD) << QVariant(0xFFEEDD);
        QTest::newRow("BorderColor") << "BorderColor" << QVariant(255) << QVariant(255);
        QTest::newRow("BorderStyle") << "BorderStyle" << QVariant(1) << QVariant(1);
        QTest::newRow("FillColor") << "FillColor" << QVariant(-1) << QVariant(-1);
        QTest::newRow("FillStyle") << "FillStyle" << QVariant(7) << QVariant(7);
        QTest::newRow("Text") << "Text" << QVariant("a <b>") << QVariant("a <b>");
        QTest::newRow("Caption") << "Caption" << QVariant("Prefs") << QVariant("Prefs");
        // 0x10001 is 65537; keeping the low 16 bits leaves 1.
        QTest::newRow("Appearance is 16 bits") << "Appearance" << QVariant(0x10001) << QVariant(1);
    }
    void preferencesStockProperties() {
        QFETCH(QString, name);
        QFETCH(QVariant, put);
        QFETCH(QVariant, got);
        auto control = m_lib->create<com::IDispatch>(dv::findPage(dv::kPreferencesPage)->clsid);
        QVERIFY(control);
        // Text is passed as a string and everything else as a 32-bit integer, so -1 and 0xFFEEDD
        // go in as plain numbers.
        const com::Variant value = put.typeId() == QMetaType::QString
                                       ? com::Variant(put.toString())
                                       : com::Variant(std::int32_t(put.toInt()));
        // Set and read by name through the dispatch interface, as a script would, on a control
        // that has no window.
        QCOMPARE(control->invokeByName(name, com::InvokeKind::PropertyPut, {&value, 1}, nullptr),
                 com::S_OK);
        com::Variant read;
        QCOMPARE(control->invokeByName(name, com::InvokeKind::PropertyGet, {}, &read), com::S_OK);
        if (got.typeId() == QMetaType::QString)
            QCOMPARE(read.toString(), got.toString());
        else
            QCOMPARE(read.toInt(), got.toInt());
    }

    void maintenanceOpensPagesInTheSameWindow() {
        QVERIFY(open(213));
        QVERIFY(contentShows("Maintenance Options"));
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        click("Import");
        QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QString("Cypher Maintenance"), kTimeout);
        // Compared fully decoded, because the space in the library's folder is encoded in the URL
        // but plain in the address.
        QCOMPARE(page()->url().toString(QUrl::FullyDecoded), dv::pageAddress(m_library, 214));
    }

    // The toolbar's menu opens the cypher page in its window; a cypher imported there
    // reaches the toolbar's cypher list.
    void toolbarMenuAndItsCypherList() {
        // From another page, so that the cypher page's title says the menu opened it.
        QVERIFY(open(dv::kAboutPage));
        QWidget* area = m_window->bandArea();
        QTRY_VERIFY_WITH_TIMEOUT(area->findChild<QComboBox*>() != nullptr, kTimeout);
        QList<QToolButton*> buttons = area->findChildren<QToolButton*>();
        QVERIFY(!buttons.isEmpty());
        // The order of child widgets need not match the screen, so the buttons are sorted by
        // global x to find the leftmost.
        std::sort(buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        QToolButton* face = buttons.front();
        // Scheduled before the press, because an open menu may hold mousePress in its own event
        // loop; the timer then fires inside that loop.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QMenu* maintenance = menu->actions()[1]->menu();
            QVERIFY(maintenance);
            QCOMPARE(maintenance->actions()[0]->text(), QString("Cyphers"));
            maintenance->actions()[0]->trigger();
            // Closing the menu ends its loop, so the mouse press below can return.
            menu->close();
        });
        QTest::mousePress(face, Qt::LeftButton);
        QTest::mouseRelease(face, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QString("Cypher Maintenance"), kTimeout);
        QVERIFY(contentShows("Cypher Maintenance"));

        QFile file(m_home.filePath("greek.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("A,1\n");
        file.close();
        chooseFile(file.fileName());
        auto* nameTimer = new QTimer(this);
        nameTimer->setInterval(20);
        connect(nameTimer, &QTimer::timeout, [nameTimer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->windowTitle() != "Cypher Name Dialog")
                return;
            nameTimer->stop();
            control<QLineEdit>(dialog, 206)->setText("Greek");
            control<QPushButton>(dialog, 1)->click();
        });
        nameTimer->start();
        click("Import");
        // Looks for the name among the rows instead of comparing the whole list, since cyphers
        // from earlier tests may be there too.
        QTRY_VERIFY_WITH_TIMEOUT(shownRows(page()).contains(QStringList{"Greek"}), kTimeout);
        auto* cypherList = area->findChild<QComboBox*>();
        QTRY_VERIFY_WITH_TIMEOUT(cypherList->findText("Greek") >= 0, kTimeout);
        nameTimer->deleteLater();
    }

    // The carrier holds the browser of the window whose band was sited last, which may be
    // a window a web page opened: the maintenance page's buttons still open their pages in
    // the maintenance page's own window.
    void maintenanceButtonsUseTheirOwnWindow() {
        host::MainWindow* other = m_session->newWindow();
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other));
        auto carrier = m_lib->create<dv::IBrowser>(dv::CLSID_Browser);
        QVERIFY(open(213));
        QVERIFY(contentShows("Maintenance Options"));
        // Done after the page has loaded, so the carrier points to the other window at the moment
        // of the click. A button that simply used the carrier would then navigate the wrong
        // window.
        carrier->put_Browser(host::WebBrowser::make(other->view()).get());
        click("Export");
        QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QString("Dictionary Words"), kTimeout);
        // The other window may have stayed empty or show something else, but no library page may
        // have opened in it.
        QVERIFY(other->page()->url().isEmpty() || other->page()->url().scheme() != "res");
        // Given back before the other window is deleted, so the carrier does not keep a browser
        // for a view that is gone.
        carrier->put_Browser(host::WebBrowser::make(m_window->view()).get());
        delete other;
    }
};

int main(int argc, char** argv) {
    // The engine setup and the scheme registration come before QApplication, because Qt WebEngine
    // needs custom schemes registered before the application object is created.
    dvtest::prepareEngine();
    host::registerResScheme();
    QApplication app(argc, argv);
    // Declared after the application and so destroyed before it, which keeps widgets and pages
    // from outliving QApplication.
    TestPageJourneys test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pagejourneys.moc"
