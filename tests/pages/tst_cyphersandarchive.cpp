/*
 * Drives the cypher, archive and similar-words page objects as their scripts would, and checks the
 * list rows, the stored records, the files written and the messages shown. Most tests build a
 * PageFixture, put records or files in place, open a page on the fixture's list, queue answers for
 * coming dialogs, then call an operation by name. Operations report to the user through recorded
 * messages and return S_OK even when they refuse, are cancelled or fail to write, so the return
 * value alone proves little. A row has to be selected before Export, Edit or Delete can act on it.
 */
#include "PageFixture.h"
#include "pages/ExportUIObj.h"
#include "pages/ImportUIObj.h"
#include "pages/PageDialogs.h"
#include "pages/ViewSimilarUIObj.h"
#include "prefs/PreferenceStore.h"
#include "support/FileSizeLimit.h"

#include <QFileInfo>
#include <limits>

using namespace dv;

namespace {

// The cypher page after its load handler: handle first, then Initialize.
com::ComPtr<ImportUIObj> openCypherPage(PageFixture& f) {
    auto page = com::ComObject<IImportUIObj>::make<ImportUIObj>();
    // On failure QCOMPARE returns without a value, which a function returning a pointer cannot do,
    // so the checks sit in a void lambda called on the spot. A failed check leaves the lambda but
    // the page is still returned.
    [&] {
        QCOMPARE(call(*page, "SetListViewHandle", f.list.id()), com::S_OK);
        QCOMPARE(call(*page, "Initialize"), com::S_OK);
    }();
    // Initialize posts a list message of its own. Dropping it lets tests compare the posted
    // messages with those of the operation alone.
    f.ui->posted.clear();
    return page;
}

com::ComPtr<ExportUIObj> openArchivePage(PageFixture& f) {
    auto page = com::ComObject<IExportUIObj>::make<ExportUIObj>();
    [&] {
        // This page is given the handle on its own first and again as the argument of
        // InitializeListView; the cypher page takes it once and its Initialize has no argument.
        QCOMPARE(call(*page, "ListViewWindowHandle", f.list.id()), com::S_OK);
        QCOMPARE(call(*page, "InitializeListView", f.list.id()), com::S_OK);
    }();
    return page;
}

const ui::PostedMessage kCypherList{ui::kCypherListMessage, 0, 0};

} // namespace

class TestCyphersAndArchive : public QObject {
    Q_OBJECT
private slots:
    void cypherListOnLoad() {
        PageFixture f;
        auto page = com::ComObject<IImportUIObj>::make<ImportUIObj>();
        QCOMPARE(call(*page, "SetListViewHandle", f.list.id()), com::S_OK);
        QCOMPARE(call(*page, "Initialize"), com::S_OK);
        QCOMPARE(f.list.columnTexts(), QStringList{"Cypher Name"});
        QCOMPARE(f.list.columnWidths(), std::vector<int>{350});
        QVERIFY(f.list.style() & window::LVS_SHOWSELALWAYS);
        QCOMPARE(f.list.extendedStyle(), 0xB0u);
        QVERIFY(f.list.rows().empty());
        // Told even when the database is empty.
        QCOMPARE(f.ui->posted, std::vector<ui::PostedMessage>{kCypherList});

        // These go straight into the store, not through the open page, so the second page below is
        // the one that must show them.
        f.addCypher("Hebrew");
        f.addCypher("Greek");
        QCOMPARE(call(*page, "Cleanup"), com::S_OK);
        QVERIFY(f.list.rows().empty());
        // Opening the page again starts from a fresh list, in database order.
        PageList again;
        auto second = com::ComObject<IImportUIObj>::make<ImportUIObj>();
        call(*second, "SetListViewHandle", again.id());
        call(*second, "Initialize");
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(again.firstCells(), (QStringList{"Hebrew", "Greek"}));
    }

    void importNames_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("new name") << QStringList{"Hebrew"} << "Greek" << true;
        // GoN is refused although nothing is stored, so the name is reserved; the next row shows
        // that only this exact spelling is.
        QTest::newRow("GoN on an empty database") << QStringList{} << "GoN" << false;
        QTest::newRow("gon in lower case") << QStringList{} << "gon" << true;
        QTest::newRow("stored name") << QStringList{"Hebrew"} << "Hebrew" << false;
        QTest::newRow("case differs") << QStringList{"Hebrew"} << "hebrew" << true;
        // Names are compared without trimming: one trailing blank makes another name.
        QTest::newRow("blank differs") << QStringList{"Hebrew"} << "Hebrew " << true;
        QTest::newRow("empty name") << QStringList{} << "" << true;
    }
    void importNames() {
        QFETCH(QStringList, stored);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        PageFixture f;
        for (const QString& name : stored)
            f.addCypher(name);
        auto page = openCypherPage(f);
        f.write(f.path("import.txt"), "A,7\n");
        // Import asks for the file first and the name second, and both answers must be waiting
        // before it is called.
        f.ui->nextFileNames.push_back(f.path("import.txt"));
        QString proposed;
        // `typed` is copied, while `proposed` is taken by reference to bring the dialog's first
        // name out. That is sound because the dialog runs within the Import call below. The name
        // is read before accept can change it.
        f.answerOk<CypherNameModel>([typed, &proposed](CypherNameModel& m) {
            proposed = m.name();
            m.accept(typed);
        });
        QCOMPARE(call(*page, "Import"), com::S_OK);
        // The dialog proposed the file's base name.
        QCOMPARE(proposed, QStringLiteral("import"));

        QCOMPARE(f.ui->fileDialogs.size(), std::size_t(1));
        const ui::FileDialog& open = f.ui->fileDialogs[0];
        QCOMPARE(open.title, QStringLiteral("Select File to Import"));
        QCOMPARE(open.filterName, QStringLiteral("Text Files"));
        QCOMPARE(open.filterPattern, QStringLiteral("*.txt"));
        // It opens where the ready-made cyphers of this build are.
        QCOMPARE(
            QFileInfo(open.folder).canonicalFilePath(),
            QFileInfo(qEnvironmentVariable("DV_SOURCE_DIR") + "/data/cyphers").canonicalFilePath());
        // canonicalFilePath gives an empty string for a missing path, so two missing folders would
        // compare as equal. Finding a known file in the folder rules that out.
        QVERIFY(QFileInfo::exists(open.folder + "/English Ordinal.txt"));
        QCOMPARE(f.ui->dialogsShown, std::vector<int>{kCypherNameDialogId});
        // With "Hebrew" stored, typing "Greek" gives Hebrew, Greek in that order, while typing
        // "Hebrew" again leaves the one name. The database and the list must both match this.
        const QStringList expected = accepted ? stored + QStringList{typed} : stored;
        QCOMPARE(f.cypherNames(), expected);
        QCOMPARE(f.list.firstCells(), expected);
        if (accepted) {
            QVERIFY(f.ui->messages.empty());
            QCOMPARE(f.ui->posted.back(), kCypherList);
        } else {
            QCOMPARE(f.ui->beeps, std::vector<ui::Beep>{ui::Beep::Exclamation});
            QCOMPARE(f.ui->messages.size(), std::size_t(1));
            QCOMPARE(f.ui->messages[0].text,
                     QStringLiteral("This name already exists within the database"));
            QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Duplicate Name Warning"));
            // A refused name changes nothing, so no list message may follow. The page was opened
            // with the posted messages cleared, which makes an empty vector the right test.
            QVERIFY(f.ui->posted.empty());
        }
    }

    // A cypher whose letters beyond A-Z would count for nothing says so once imported.
    void importNotice_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("notice");
        QTest::newRow("Hebrew, setting absent") << QByteArray("א,1\nב,2\n") << QString() << true;
        // The setting is matched by case: "true" counts as not set, and the notice still appears.
        QTest::newRow("Hebrew, setting not True") << QByteArray("א,1\n") << "true" << true;
        QTest::newRow("Hebrew, setting on") << QByteArray("א,1\n") << "True" << false;
        // The lower-case b is within A-Z as well, so it brings no notice.
        QTest::newRow("A-Z only") << QByteArray("A,1\nb,2\n") << QString() << false;
        // é counts as e once every letter counts: it adds no letter of its own.
        QTest::newRow("accented Latin only") << QByteArray("é,1\n") << QString() << false;
    }
    void importNotice() {
        QFETCH(QByteArray, content);
        QFETCH(QString, setting);
        QFETCH(bool, notice);
        PageFixture f;
        // A null string stands for a setting that was never written, which is not the same as one
        // written empty. The value is stored after the fixture has set its configuration folder
        // and before the page opens.
        if (!setting.isNull())
            QVERIFY(productPreferences().WriteString(kPreferencesSection, kCountAllLettersValue,
                                                     setting));
        auto page = openCypherPage(f);
        f.write(f.path("import.txt"), content);
        f.ui->nextFileNames.push_back(f.path("import.txt"));
        f.answerOk<CypherNameModel>([](CypherNameModel& m) { m.accept("Hebrew"); });
        QCOMPARE(call(*page, "Import"), com::S_OK);
        // The notice is only information: the cypher is stored whether or not it appears.
        QCOMPARE(f.cypherNames(), QStringList{"Hebrew"});
        QCOMPARE(f.ui->messages.size(), std::size_t(notice ? 1 : 0));
        if (notice) {
            QCOMPARE(f.ui->messages[0].text,
                     QStringLiteral("The cypher \"Hebrew\" holds letters beyond A-Z: they count "
                                    "only with the setting CountAllLetters set to True."));
            QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Import Notice"));
            QCOMPARE(f.ui->messages[0].icon, ui::Icon::Information);
        }
    }

    void importCancelled_data() {
        QTest::addColumn<bool>("cancelFile");
        QTest::newRow("file dialog") << true;
        QTest::newRow("name dialog") << false;
    }
    void importCancelled() {
        QFETCH(bool, cancelFile);
        PageFixture f;
        auto page = openCypherPage(f);
        f.write(f.path("import.txt"), "A,7\n");
        // An empty optional is how the headless file dialog is told to cancel.
        f.ui->nextFileNames.push_back(cancelFile ? std::nullopt
                                                 : std::optional<QString>(f.path("import.txt")));
        // Queued in both cases, but used in just one: after a cancelled file dialog the name
        // dialog must not open, which the count of shown dialogs confirms.
        f.answerCancel();
        QCOMPARE(call(*page, "Import"), com::S_OK);
        QCOMPARE(f.ui->dialogsShown.size(), std::size_t(cancelFile ? 0 : 1));
        QVERIFY(f.cypherNames().isEmpty());
        // Neither way of cancelling may post a list message, since nothing was added.
        QVERIFY(f.ui->posted.empty());
    }

    void withoutSelection_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("Export") << "Export";
        QTest::newRow("Edit (also the double click)") << "Edit";
        QTest::newRow("Delete") << "Delete";
    }
    void withoutSelection() {
        QFETCH(QString, operation);
        PageFixture f;
        f.addCypher("Hebrew");
        auto page = openCypherPage(f);
        // The temporary byte array lives until the end of the full call, so the pointer taken from
        // it stays valid while the method runs.
        QCOMPARE(call(*page, operation.toLatin1().constData()), com::S_OK);
        QCOMPARE(f.ui->messages.size(), std::size_t(1));
        // All three operations share this one text, Edit and Delete included, so the wording does
        // not tell which was called.
        QCOMPARE(f.ui->messages[0].text, QStringLiteral("Please select an item to export"));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Export Warning"));
        QCOMPARE(f.ui->messages[0].icon, ui::Icon::None);
        QCOMPARE(f.ui->messages[0].owner, f.list.handle());
        QVERIFY(f.ui->fileDialogs.empty() && f.ui->dialogsShown.empty());
        QCOMPARE(f.cypherNames(), QStringList{"Hebrew"});

        auto archivePage = openArchivePage(f);
        // Edit is tried on the cypher page alone. The archive page gets the other two, on the same
        // list and with the message record cleared, because both pages report to the same headless
        // UI.
        if (operation != "Edit") {
            f.ui->messages.clear();
            call(*archivePage, operation.toLatin1().constData());
            QCOMPARE(f.ui->messages.size(), std::size_t(1));
            QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Export Warning"));
        }
    }

    // Names that end a quoted query: each is found, exported, edited and deleted.
    void quotedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("apostrophe") << "Solomon's";
        QTest::newRow("quotation mark") << "The \"Key\"";
        QTest::newRow("both") << "Rabbi's \"Key\"";
        // Longer than any row buffer (a database edited by hand): still found whole.
        QTest::newRow("long name") << QString(300, QChar('L')) + "'s";
    }
    void quotedNames() {
        QFETCH(QString, name);
        PageFixture f;
        f.addCypher("Plain");
        // Different letters from those of "Plain", so the exported text shows which cypher the
        // quoted name really reached.
        f.addCypher(name, "Q,9\n");
        auto page = openCypherPage(f);
        f.list.select(1);
        f.ui->nextFileNames.push_back(f.path("out"));
        QCOMPARE(call(*page, "Export"), com::S_OK);
        QCOMPARE(f.read(f.path("out.txt")), QByteArray("Q,9\r\r\n"));

        // Chosen anew before each operation, so that each has a selection whatever the one before
        // did to the list.
        f.list.select(1);
        f.answerCancel();
        QCOMPARE(call(*page, "Edit"), com::S_OK);
        // Export used a file dialog, which is recorded separately, so Edit's is the sole entry
        // here.
        QCOMPARE(f.ui->dialogsShown, std::vector<int>{154});

        f.list.select(1);
        QCOMPARE(call(*page, "Delete"), com::S_OK);
        QCOMPARE(f.cypherNames(), QStringList{"Plain"});
        QCOMPARE(f.list.firstCells(), QStringList{"Plain"});
        QCOMPARE(f.ui->posted.back(), kCypherList);
    }

    void exportFileNames_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "out/mycypher"
                                      << "out/mycypher.txt";
        // Only a dot in the last part of the path counts as an extension; the one in "out.dir"
        // must not stop ".txt" from being added.
        QTest::newRow("dot in the folder") << "out.dir/mycypher"
                                           << "out.dir/mycypher.txt";
        QTest::newRow("own extension") << "out/mycypher.dat"
                                       << "out/mycypher.dat";
    }
    void exportFileNames() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        PageFixture f;
        // The target folders have to exist beforehand: exporting into a missing folder is an
        // error, as exportWriteFailure checks.
        QDir(f.dir.path()).mkpath("out");
        QDir(f.dir.path()).mkpath("out.dir");
        f.addCypher("Hebrew", "A,1\nb,-2\n");
        auto page = openCypherPage(f);
        f.list.select(0);
        f.ui->nextFileNames.push_back(f.path(chosen));
        QCOMPARE(call(*page, "Export"), com::S_OK);
        QCOMPARE(f.ui->fileDialogs.back().title, QStringLiteral("Export File"));
        QCOMPARE(f.ui->fileDialogs.back().filterPattern, QStringLiteral("*.txt"));
        // The cypher file form on disk: a text-mode stream writes each CR LF as CR CR LF.
        QCOMPARE(f.read(f.path(written)), QByteArray("A,1\r\r\nb,-2\r\r\n"));
        // Export posts the list message as well, exactly once, though it does not change the
        // cyphers.
        QCOMPARE(f.ui->posted, std::vector<ui::PostedMessage>{kCypherList});
    }

    void exportWithoutLetters() {
        PageFixture f;
        f.addCypher("Empty", "");
        auto page = openCypherPage(f);
        f.list.select(0);
        // No file name is queued, because a cypher without letters must end the export before any
        // dialog opens, and without a warning.
        QCOMPARE(call(*page, "Export"), com::S_OK);
        QVERIFY(f.ui->fileDialogs.empty());
        QVERIFY(f.ui->messages.empty());
    }

    void exportWriteFailure_data() {
        QTest::addColumn<bool>("missingFolder");
        QTest::newRow("full disk") << false;
        QTest::newRow("file cannot be created") << true;
    }
    void exportWriteFailure() {
        QFETCH(bool, missingFolder);
        PageFixture f;
        // 200 lines of four bytes are 800 bytes of input, so the export goes well past the limit
        // of 100 bytes used below.
        f.addCypher("Hebrew", QByteArray("A,1\n").repeated(200));
        auto page = openCypherPage(f);
        f.list.select(0);
        // Written before the limit applies. This file is the target in the full-disk case and must
        // come through the failed export unchanged.
        f.write(f.path("old.txt"), "kept");
        f.ui->nextFileNames.push_back(missingFolder ? f.path("no/such/folder/x.txt")
                                                    : f.path("old.txt"));
        {
            // The limit lasts for this block only, so the checks after it run without one. With a
            // missing folder no limit is set, and the folder alone makes the export fail.
            FileSizeLimit limit(missingFolder ? RLIM_INFINITY : 100);
            QCOMPARE(call(*page, "Export"), com::S_OK);
        }
        QCOMPARE(f.ui->messages.size(), std::size_t(1));
        QCOMPARE(f.ui->messages[0].text,
                 QStringLiteral("Unable to write all the data tothe selected export file!"));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Export Error"));
        QCOMPARE(f.ui->messages[0].icon, ui::Icon::Exclamation);
        // In the full-disk case this shows that a target is not emptied before the new text is
        // completely written. In the other case the file was never the target.
        QCOMPARE(f.read(f.path("old.txt")), QByteArray("kept"));
    }

    // Two cyphers of one name come only from a database file written elsewhere.
    void deleteFirstOfTwoNamesakes() {
        PageFixture f;
        // Replaces the database file behind the open store. The checks below hold only if the
        // store takes up the new content by the time the page lists it.
        f.write(f.path("CypherDB.xml"),
                "<root xmlns=\"x-schema:CypherSchema.xml\">"
                "<Cypher Name=\"Twin\"><Content Alpha=\"A\" Value=\"1\"/></Cypher>"
                "<Cypher Name=\"Twin\"><Content Alpha=\"A\" Value=\"2\"/></Cypher></root>");
        auto page = openCypherPage(f);
        // Rows of this page are found by name, so selecting the second twin still deletes the
        // first: value 1 goes and value 2 stays.
        f.list.select(1);
        QCOMPARE(call(*page, "Delete"), com::S_OK);
        QCOMPARE(f.list.firstCells(), QStringList{"Twin"});
        QString left;
        f.cyphers->GetFileData(QStringLiteral("Cypher"), &left);
        // The store hands out lines ending in CR LF; the doubled CR appears in exported files.
        QCOMPARE(left, QStringLiteral("A,2\r\n"));
    }

    void archiveList() {
        PageFixture f;
        auto empty = openArchivePage(f);
        QCOMPARE(f.list.columnTexts(), (QStringList{"Word", "Sent", "Note", "Numeric", "Cypher"}));
        // Round parentheses matter here: they make five widths of 100, where braces would make the
        // two values 5 and 100.
        QCOMPARE(f.list.columnWidths(), std::vector<int>(5, 100));
        QVERIFY(f.list.style() & window::LVS_SHOWSELALWAYS);
        QCOMPARE(f.list.extendedStyle(), 0xB0u);
        QVERIFY(f.list.rows().empty());

        // Text that looks like markup must reach the cells unchanged, neither escaped nor cut.
        const QString hostile = "<img src=x onerror=alert(1)>";
        const QString longNote = QString(3000, QChar('n'));
        f.addWord("Amen", -26, "GoN", "said", true);
        f.addWord(hostile, 12, "Hebrew", longNote);
        f.addWord("</td><script>", 2147483647, QString(1500, QChar('c')));
        // The new list is filled by a second page object through InitializeListView alone, without
        // ListViewWindowHandle before it.
        PageList fresh;
        auto page = com::ComObject<IExportUIObj>::make<ExportUIObj>();
        call(*page, "InitializeListView", fresh.id());
        QCOMPARE(fresh.rows().size(), std::size_t(3));
        // Sent is shown as the number behind the flag: -1 for VARIANT_TRUE and 0 for false.
        QCOMPARE(fresh.rows()[0], (QStringList{"Amen", "-1", "said", "-26", "GoN"}));
        // Texts longer than any cell buffer arrive whole and as they are.
        QCOMPARE(fresh.rows()[1], (QStringList{hostile, "0", longNote, "12", "Hebrew"}));
        QCOMPARE(fresh.rows()[2],
                 (QStringList{"</td><script>", "0", "", "2147483647", QString(1500, QChar('c'))}));

        // Here Cleanup takes the list's handle as an argument, unlike the cypher page's.
        QCOMPARE(call(*page, "Cleanup", fresh.id()), com::S_OK);
        QVERIFY(fresh.rows().empty());
    }

    // Each row stands for its own record: a word under two cyphers, and records that are
    // the same in every field (imported twice), told apart by their place among their like.
    void rowsAddressTheirOwnRecord_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("exported");
        QTest::addColumn<QStringList>("left");
        // The tail common to the first two cases, in document order. The first and last entries
        // are identical records, and "Twice/Other" stands between them.
        const QStringList twice{"Twice/GoN", "Twice/Other", "Twice/GoN"};
        QTest::newRow("first of a word under two cyphers")
            << 0 << "Cypher=\"GoN\"" << QStringList{"Amen/Hebrew"} + twice;
        QTest::newRow("second of a word under two cyphers")
            << 1 << "Cypher=\"Hebrew\"" << QStringList{"Amen/GoN"} + twice;
        // Row 4 is the second of its like, so the record at the end has to go and the one at row 2
        // has to stay. Deleting the first match instead would leave Twice/Other before Twice/GoN.
        QTest::newRow("second of two identical records")
            << 4 << "Word=\"Twice\""
            << QStringList{"Amen/GoN", "Amen/Hebrew", "Twice/GoN", "Twice/Other"};
    }
    void rowsAddressTheirOwnRecord() {
        QFETCH(int, row);
        QFETCH(QString, exported);
        QFETCH(QStringList, left);
        PageFixture f;
        f.addWord("Amen", 26, "GoN");
        f.addWord("Amen", 91, "Hebrew");
        f.addWord("Twice", 3, "GoN", "same");
        f.addWord("Twice", 3, "Other", "same");
        // The first Twice imported again: the same in every field, after another record.
        QString twice;
        // XPath positions count from 1, so Object[3] is the record behind row 2. Appending its XML
        // makes it the fifth.
        f.archive->GetXml("Object[3]", &twice);
        QCOMPARE(f.archive->AppendXml(twice, com::VARIANT_TRUE), com::S_OK);
        auto page = openArchivePage(f);
        QCOMPARE(f.list.rows().size(), std::size_t(5));
        f.list.select(row);
        f.ui->nextFileNames.push_back(f.path("word"));
        QCOMPARE(call(*page, "Export"), com::S_OK);
        QCOMPARE(f.ui->fileDialogs.back().filterName, QStringLiteral("Xml Files"));
        // For the Amen rows the cypher tells the records apart. For the identical pair the file
        // can only show that a Twice was exported, and the place is checked by the Delete below.
        QVERIFY(f.read(f.path("word.xml")).contains(exported.toUtf8()));

        f.list.select(row);
        QCOMPARE(call(*page, "Delete"), com::S_OK);
        QCOMPARE(f.records(), left);
        // The list and the file agree: the selected row went, and the rest are the records.
        QStringList shown;
        // Cell 0 is the word and cell 4 the cypher, joined as records() joins them, so the two
        // lists can be compared directly.
        for (const QStringList& cells : f.list.rows())
            shown << cells.value(0) + "/" + cells.value(4);
        QCOMPARE(shown, f.records());
    }

    // A word that starts with U+FEFF keeps it in its row, so that Delete reaches that
    // record and not the word without it.
    void rowKeepsALeadingByteOrderMark() {
        PageFixture f;
        const QString marked = QChar(0xFEFF) + QStringLiteral("word");
        f.addWord(marked, 1, "GoN");
        f.addWord("word", 1, "GoN");
        auto page = openArchivePage(f);
        QCOMPARE(f.list.rows().size(), std::size_t(2));
        QCOMPARE(f.list.rows()[0].value(0), marked);
        f.list.select(0);
        // The records differ in the mark alone. Were it lost in the row, the search would look for
        // plain "word" and remove the second record, leaving the marked one.
        QCOMPARE(call(*page, "Delete"), com::S_OK);
        QCOMPARE(f.records(), QStringList{"word/GoN"});
    }

    // A page that initializes its list twice gets the records again above the rows it has;
    // a row below still reaches its own record past the identical rows above it.
    void secondFillGoesAbove() {
        PageFixture f;
        f.addWord("One", 1, "GoN");
        f.addWord("Two", 2, "GoN", "note");
        auto page = openArchivePage(f);
        // The rows are now One, Two, One, Two: 0 and 1 come from this second call, 2 and 3 from
        // the first.
        QCOMPARE(call(*page, "InitializeListView", f.list.id()), com::S_OK);
        QCOMPARE(f.list.rows().size(), std::size_t(4));
        QCOMPARE(f.list.rows()[0].value(0), QStringLiteral("One"));
        QCOMPARE(f.list.rows()[1].value(2), QStringLiteral("note"));
        QCOMPARE(f.list.rows()[3].value(0), QStringLiteral("Two"));
        // The lower "Two" is the second like it: there is no second record.
        f.list.select(3);
        // The name is queued once for two exports. The first finds no record and must not open a
        // file dialog, so the name is still there for the second.
        f.ui->nextFileNames.push_back(f.path("word"));
        QCOMPARE(call(*page, "Export"), com::S_OK);
        QVERIFY(!QFile::exists(f.path("word.xml")));
        f.list.select(1);
        QCOMPARE(call(*page, "Export"), com::S_OK);
        QVERIFY(f.read(f.path("word.xml")).contains("Word=\"Two\""));
    }

    // Rows larger than the list's blocks of text, and the lowest value: the rows read back as
    // the records are, and of two records alike but for the sent flag, each in a block of
    // its own, Delete of the second row removes the second record.
    void rowsOfLargeRecords() {
        PageFixture f;
        // One letter beyond ASCII repeated 600,000 times, which takes two bytes each in UTF-8, or
        // 1,200,000 in all.
        const QString note(600'000, QChar(0x05D0));
        f.addWord("Big", std::numeric_limits<std::int32_t>::min(), "GoN", note, true);
        QString copy;
        f.archive->GetXml("Object[1]", &copy);
        // Makes sure the replacement below has something to match; otherwise the copy would be
        // identical to the first record in every field.
        QVERIFY(copy.contains("Sent=\"-1\""));
        copy.replace("Sent=\"-1\"", "Sent=\"0\"");
        QCOMPARE(f.archive->AppendXml(copy, com::VARIANT_TRUE), com::S_OK);
        f.addWord("Small", -300, "Other");
        auto page = openArchivePage(f);
        QCOMPARE(f.list.rows().size(), std::size_t(3));
        const QStringList big{"Big", "-1", note, "-2147483648", "GoN"};
        QCOMPARE(f.list.rows()[0], big);
        QCOMPARE(f.list.rows()[1], QStringList({"Big", "0", note, "-2147483648", "GoN"}));
        QCOMPARE(f.list.rows()[2], (QStringList{"Small", "0", "", "-300", "Other"}));
        f.list.select(1);
        QCOMPARE(call(*page, "Delete"), com::S_OK);
        // Both big records would read "Big/GoN" here, so this proves that one of them went but not
        // which. The Sent flag read below settles it: the one left is the record marked as sent.
        QCOMPARE(f.records(), (QStringList{"Big/GoN", "Small/Other"}));
        com::Variant left;
        f.archive->Query("Object[1]", &left);
        com::VariantBool sent = com::VARIANT_FALSE;
        left.toDispatchArray().at(0).as<IXObject>()->get_Sent(&sent);
        QCOMPARE(sent, com::VARIANT_TRUE);
        QCOMPARE(f.list.rows()[0], big);
    }

    // An imported record may hold a value that is not a plain number: the row shows what the
    // archive reads from it, and Export and Delete still reach that record.
    void rowsOfImportedValues_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        // A value with no digits reads as 0, and digits are read up to the first other character,
        // so "12abc" gives 12. A number too large stops at the highest 32-bit value.
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("plus sign") << "+7"
                                   << "7";
        QTest::newRow("trailing text") << "12abc"
                                       << "12";
        QTest::newRow("beyond 32 bits") << "99999999999"
                                        << "2147483647";
    }
    void rowsOfImportedValues() {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        PageFixture f;
        f.addWord("Kept", 0);
        // The record is appended as XML because Add takes an integer and could not store such
        // text.
        QCOMPARE(
            f.archive->AppendXml(QStringLiteral("<Object Word=\"Odd\" NumericEquivalent=\"%1\" "
                                                "Sent=\"0\" Cypher=\"GoN\" Note=\"\"/>")
                                     .arg(raw),
                                 com::VARIANT_TRUE),
            com::S_OK);
        auto page = openArchivePage(f);
        QCOMPARE(f.list.rows().size(), std::size_t(2));
        QCOMPARE(f.list.rows()[1].value(3), shown);
        f.list.select(1);
        f.ui->nextFileNames.push_back(f.path("word"));
        QCOMPARE(call(*page, "Export"), com::S_OK);
        QVERIFY(f.read(f.path("word.xml")).contains("Word=\"Odd\""));
        // The row holds the number read and the record still holds the raw text. A search for the
        // shown "7" as text would miss "+7", yet this record must be the one removed.
        f.list.select(1);
        QCOMPARE(call(*page, "Delete"), com::S_OK);
        QCOMPARE(f.records(), QStringList{"Kept/GoN"});
    }

    void archiveExportNames_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "Amen"
                                      << "word"
                                      << "word.xml";
        QTest::newRow("own extension") << "Amen"
                                       << "word.txt"
                                       << "word.txt";
        QTest::newRow("apostrophe") << "don't"
                                    << "dont"
                                    << "dont.xml";
        // An XPath 1.0 string literal cannot hold both kinds of quotation mark, so this word
        // cannot be searched for as one quoted literal.
        QTest::newRow("both quotes") << "say \"don't\""
                                     << "q"
                                     << "q.xml";
    }
    void archiveExportNames() {
        QFETCH(QString, word);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        PageFixture f;
        f.addWord("other", 1);
        f.addWord(word, 5);
        auto page = openArchivePage(f);
        f.list.select(1);
        f.ui->nextFileNames.push_back(f.path(chosen));
        QCOMPARE(call(*page, "Export"), com::S_OK);
        // The word stands second, after "other", hence Object[2]. Its XML is taken before Delete
        // removes the record, and the exported file must equal it exactly.
        QString expected;
        f.archive->GetXml(QStringLiteral("Object[2]"), &expected);
        QCOMPARE(QString::fromUtf8(f.read(f.path(written))), expected);

        f.list.select(1);
        QCOMPARE(call(*page, "Delete"), com::S_OK);
        QCOMPARE(f.records(), QStringList{"other/GoN"});
        QCOMPARE(f.list.firstCells(), QStringList{"other"});
    }

    void deleteOfVanishedWord() {
        PageFixture f;
        f.addWord("gone", 1);
        auto page = openArchivePage(f);
        // Empties the archive behind the page, whose list still shows the row. Delete must then
        // drop the stale row and succeed.
        f.archive->RemoveItem(QStringLiteral("Object"), nullptr);
        f.list.select(0);
        QCOMPARE(call(*page, "Delete"), com::S_OK);
        QVERIFY(f.list.rows().empty());
        QVERIFY(f.records().isEmpty());
    }

    void archiveImport_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("messages");
        QTest::newRow("one record")
            << QByteArray("<Object Word=\"new\" NumericEquivalent=\"3\" Cypher=\"GoN\" Sent=\"0\" "
                          "Note=\"\"/>")
            << QStringList{"old", "new"} << 0;
        // The imported root becomes a child of the archive's root, which puts its Object one level
        // too deep for the list's query. Nothing is shown, and no message is given either.
        QTest::newRow("whole archive: nested root not listed")
            << QByteArray("<root><Object Word=\"inner\" NumericEquivalent=\"3\" Cypher=\"GoN\" "
                          "Sent=\"0\" Note=\"\"/></root>")
            << QStringList{"old"} << 0;
        // A file that cannot be parsed gives one message and leaves the existing row alone.
        QTest::newRow("not well-formed") << QByteArray("<Object") << QStringList{"old"} << 1;
    }
    void archiveImport() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, listed);
        QFETCH(int, messages);
        PageFixture f;
        f.addWord("old", 1);
        auto page = openArchivePage(f);
        f.write(f.path("in.xml"), file);
        f.ui->nextFileNames.push_back(f.path("in.xml"));
        QCOMPARE(call(*page, "Import"), com::S_OK);
        QCOMPARE(f.ui->fileDialogs[0].title, QStringLiteral("Select File to Import"));
        QCOMPARE(f.ui->fileDialogs[0].filterPattern, QStringLiteral("*.xml"));
        QCOMPARE(f.list.firstCells(), listed);
        QCOMPARE(int(f.ui->messages.size()), messages);
    }

    void identicalValues_data() {
        QTest::addColumn<std::int32_t>("value");
        QTest::addColumn<QStringList>("listed");
        // The matches come in record order. "zero" is among them because its stored value is
        // rewritten to "026" below.
        QTest::newRow("two cyphers, one value") << 26 << QStringList{"Amen", "Ahava", "zero"};
        // -1 is searched for like any other value, so it finds the record that holds -1.
        QTest::newRow("nothing computed yet") << -1 << QStringList{"minus"};
        QTest::newRow("no match") << 5 << QStringList{};
    }
    void identicalValues() {
        QFETCH(std::int32_t, value);
        QFETCH(QStringList, listed);
        PageFixture f;
        f.addWord("Amen", 26, "GoN", "n1");
        f.addWord("Other", 27);
        f.addWord("Ahava", 26, "Hebrew");
        f.addWord("minus", -1);
        // Stored as 1 so that the file has a known text to replace; Add takes a number and could
        // not write the leading zero.
        f.addWord("zero", 1);
        // A stored "026" reads as 26.
        const QByteArray stored = f.read(f.path("Gematria.xml"));
        const QByteArray edited =
            QByteArray(stored).replace("NumericEquivalent=\"1\" Sent=\"0\" Word=\"zero\"",
                                       "NumericEquivalent=\"026\" Sent=\"0\" Word=\"zero\"");
        // The replacement depends on the order in which the attributes are written. Without this
        // check a changed order would leave the file as it was and the case untested.
        QVERIFY(edited != stored);
        f.write(f.path("Gematria.xml"), edited);
        // Opened again so that the archive works from the edited file.
        QCOMPARE(f.archive->OpenDatabase(f.dir.path()), com::S_OK);
        // The page lists the records whose value equals the archive's current one, so this has to
        // be set before InitializeListView.
        f.archive->put_NumericEquivalent(value);
        auto page = com::ComObject<IViewSimilarUIObj>::make<ViewSimilarUIObj>();
        QCOMPARE(call(*page, "InitializeListView", f.list.id()), com::S_OK);
        QCOMPARE(f.list.columnTexts(), (QStringList{"Word", "Sent", "Note", "Numeric"}));
        // Unlike the other two pages, this one does not ask the list to keep showing its selection
        // without focus.
        QCOMPARE(f.list.style() & window::LVS_SHOWSELALWAYS, 0u);
        QCOMPARE(f.list.extendedStyle(), 0xB0u);
        QCOMPARE(f.list.firstCells(), listed);
        if (value == 26)
            QCOMPARE(f.list.rows()[0], (QStringList{"Amen", "0", "n1", "26"}));
        QCOMPARE(call(*page, "Cleanup", f.list.id()), com::S_OK);
        QVERIFY(f.list.rows().empty());
    }

    void withoutStores() {
        // Page objects whose stores could not be made do nothing and succeed.
        ui::ScopedHeadlessUi ui;
        PageList list;
        // No fixture and so no library is set up here, which leaves the page objects without
        // anything to create their stores from.
        auto cypherPage = com::ComObject<IImportUIObj>::make<ImportUIObj>();
        auto archivePage = com::ComObject<IExportUIObj>::make<ExportUIObj>();
        auto similar = com::ComObject<IViewSimilarUIObj>::make<ViewSimilarUIObj>();
        QCOMPARE(call(*cypherPage, "SetListViewHandle", list.id()), com::S_OK);
        for (const char* op : {"Initialize", "Import", "Export", "Edit", "Delete", "Cleanup"})
            QCOMPARE(call(*cypherPage, op), com::S_OK);
        QCOMPARE(call(*archivePage, "InitializeListView", list.id()), com::S_OK);
        for (const char* op : {"Import", "Export", "Delete"})
            QCOMPARE(call(*archivePage, op), com::S_OK);
        QCOMPARE(call(*similar, "InitializeListView", list.id()), com::S_OK);
        // Not even the warning about a missing selection appears: without a store the operations
        // end before they look at the list.
        QVERIFY(ui->messages.empty() && ui->fileDialogs.empty() && ui->posted.empty());
    }
};

QTEST_GUILESS_MAIN(TestCyphersAndArchive)
#include "tst_cyphersandarchive.moc"
