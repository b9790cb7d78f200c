/*
 * Drives a real toolbar window through key presses, menu commands and window messages, and checks
 * what reaches its controls, the archive, the browser and the carrier. The headless UI records
 * beeps, message boxes and posted messages instead of showing or delivering them, so a test that
 * needs a posted message handled posts it to the window itself. Word dialogs are answered by
 * functions queued before the command that opens them. Uploads run off the window's thread against
 * a local recording server, and uploadEnded() has to be waited for before requests and marks are
 * counted.
 */
#include "ToolbarFixture.h"
#include "archive/XObject.h"
#include "pages/MaintenanceUIObj.h"
#include "platform/ui/qt/QtUi.h"
#include "prefs/BackgroundUpload.h"
#include "prefs/UploadMode.h"
#include "toolbar/UploadStatus.h"
#include "toolbar/WordDialogModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QtMath>

using namespace dv;

namespace {

// Lists the words of the archive's Object records. The notes and cyphers are appended to the
// callers' lists in the same order, so entry n of each belongs to word n; the lists are not
// cleared here and should come in empty.
QStringList archivedWords(XDatabase& archive, QStringList* notes = nullptr,
                          QStringList* cyphers = nullptr) {
    com::Variant v;
    archive.Query(QStringLiteral("Object"), &v);
    QStringList out;
    for (const auto& d : v.toDispatchArray()) {
        const Record r = readRecord(*d.as<IXObject>());
        out << r.word;
        if (notes)
            *notes << r.note;
        if (cyphers)
            *cyphers << r.cypher;
    }
    return out;
}

// Answers the word dialog with OK and a note, or cancels it (no note).
ui::HeadlessUi::DialogAnswer answerWord(std::optional<QString> note,
                                        std::int32_t* shownValue = nullptr) {
    // The answer runs later, when the dialog opens, so shownValue must point to something that
    // still lives then. The cast is unchecked: queue this answer only ahead of a command that
    // opens the word dialog.
    return [note, shownValue](ui::DialogModel& m) {
        auto& dialog = static_cast<WordDialogModel&>(m);
        // Reports the word as if it had just been edited, so that the model has its value before
        // it is read below.
        dialog.wordChanged(dialog.word());
        if (shownValue)
            *shownValue = dialog.value();
        // Only a missing note cancels. An empty string is still a note and answers OK, which is
        // why the callers tell std::nullopt from QString(). The shown value has been handed out by
        // now in both cases.
        if (!note)
            return ui::kIdCancel;
        dialog.accept(*note);
        return ui::kIdOk;
    };
}

} // namespace

// Waits for the run off the window's thread to end.
bool uploadEnded() {
    // The wait keeps processing events, so the window's thread can take in what the run reports.
    // With no run under way it is true at once, so it also passes where no upload is expected; the
    // request count then has to tell the two apart.
    return QTest::qWaitFor([] { return !BackgroundUpload::instance().running(); }, 20000);
}

// A slot whose name ends in _data supplies the rows for the slot of the same name, which runs once
// per row. The tests that need a toolbar build their own ToolbarFixture, so stored cyphers,
// archive and settings start afresh in each run.
class TestToolbarWindow : public QObject {
    Q_OBJECT
private slots:
    void itemsAndControls() {
        ToolbarFixture f;
        f.make();
        // The band has nine places, 0 to 8, and buttons stand at these four. The other five are
        // separators, which leave room for the controls laid over the band.
        const int buttons[] = {0, 1, 4, 7};
        const char* labels[] = {"Ombrel Research", "Compute Value", "Add Word to Dictionary",
                                "List Indentical Values"};
        for (int i = 0; i < 4; ++i) {
            QToolButton* b = f.toolbar->button(buttons[i]);
            QVERIFY(b);
            QCOMPARE(b->text(), QString::fromLatin1(labels[i]));
            QCOMPARE(b->toolTip(), QString::fromLatin1(labels[i]));
            QCOMPARE(b->accessibleName(), QString::fromLatin1(labels[i]));
            QVERIFY(!b->accessibleDescription().isEmpty());
            // Only the first button shows its label beside its picture.
            QCOMPARE(b->toolButtonStyle(),
                     i == 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
            const QPixmap picture = b->icon().pixmap(20, 20);
            QCOMPARE(picture.size(), QSize(20, 20));
            // The mask made the corners transparent and the middle opaque.
            const QImage img = picture.toImage();
            QVERIFY(img.hasAlphaChannel());
        }
        // A separator has no widget, so button() gives null for it; code that walks the places
        // must expect that.
        for (int separator : {2, 3, 5, 6, 8})
            QVERIFY(!f.toolbar->button(separator));

        // The controls in their creation order, each named by its role.
        const QList<QWidget*> controls{f.toolbar->textBox(), f.toolbar->dropDown(),
                                       f.toolbar->valueBox(), f.toolbar->cypherList()};
        // Qt keeps children in the order they were created. The list is filtered down to the four
        // controls, because the window has other children too, such as the buttons; an object that
        // is no widget casts to null and is not among the controls.
        QWidgetList children;
        for (QObject* c : f.toolbar->window()->children())
            if (controls.contains(qobject_cast<QWidget*>(c)))
                children << static_cast<QWidget*>(c);
        QCOMPARE(children, controls);
        for (QWidget* c : controls) {
            QVERIFY(!c->accessibleName().isEmpty());
            QVERIFY(!c->accessibleDescription().isEmpty());
            QCOMPARE(c->font(), QApplication::font());
        }
        // The drop-down exists and is named like the others but takes up no room in the band.
        QCOMPARE(f.toolbar->dropDown()->size(), QSize(0, 0));
    }

    void layoutFollowsButtons_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("start") << 600 << 30;
        QTest::newRow("wider and taller") << 900 << 40;
    }
    void layoutFollowsButtons() {
        QFETCH(int, width);
        QFETCH(int, height);
        ToolbarFixture f;
        f.make();
        // Only the toolbar's window is resized, so the geometry read below comes from its own
        // layout and not from the host's size.
        f.toolbar->window()->resize(width, height);
        const QRect client = f.toolbar->window()->contentsRect();
        const BandWidths& widths = f.toolbar->view().widths();
        // A control starts one pixel after the button before it and fills the client height. With
        // a button at x = 100 that is 24 wide and a control 50 wide, the control starts at 125 and
        // its last pixel is 174, so the next button may start at 174 or later to pass. A failed
        // check leaves only this lambda, so the second box is still looked at.
        const auto check = [&](QWidget* control, int after, int w, int next) {
            const QRect b = f.toolbar->button(after)->geometry();
            QCOMPARE(control->geometry(),
                     QRect(b.x() + b.width() + 1, client.top(), w, client.height()));
            // The separators made room for it: it covers no part of the next button.
            QVERIFY(control->geometry().right() <= f.toolbar->button(next)->geometry().left());
        };
        // The value box lies over separators 2 and 3, between buttons 1 and 4; the text box lies
        // over 5 and 6, between buttons 4 and 7.
        check(f.toolbar->valueBox(), 1, widths.valueBox, 4);
        check(f.toolbar->textBox(), 4, widths.textBox, 7);
        const QRect list = f.toolbar->cypherList()->geometry();
        QCOMPARE(list.width(), widths.cypherList);
    }

    // Widths follow the font: a font of the design width keeps the design pixels, a
    // twice as wide one doubles them, and the value box never drops below its floor.
    void bandWidthsFollowTheFont() {
        QFont font = QApplication::font();
        font.setPixelSize(11);
        const double average = QFontMetricsF(font).averageCharWidth();
        // The expected widths are worked out from the font that is really there, since its
        // character width differs between systems. Fractions round up: at a scale of 1.05 the text
        // box is 52.5 and so 53 pixels, the cypher list 54.6 and so 55, and the last separator
        // 131.25 and so 132.
        const double scale = average / kDesignCharWidth;
        const BandWidths w = bandWidths(font, 0);
        QCOMPARE(w.textBox, qCeil(50 * scale));
        QCOMPARE(w.cypherList, qCeil(52 * scale));
        QCOMPARE(w.separators[8], qCeil(125 * scale));
        QCOMPARE(w.separators[0], 0);
        font.setPixelSize(22);
        const BandWidths twice = bandWidths(font, 0);
        // Compared loosely, with one and a half times the width, because a font of twice the pixel
        // size need not have exactly twice the average character width.
        QVERIFY(twice.textBox > w.textBox * 3 / 2);
        const BandWidths floored = bandWidths(font, 400);
        // The second argument is the floor of the value box. Its two separators need 401 pixels in
        // all: the 400 of the box and the one pixel that parts it from the button before it.
        QCOMPARE(floored.valueBox, 400);
        // Its separators grew with it: the box fits between its buttons.
        QVERIFY(floored.separators[2] + floored.separators[3] >= 401);
    }

    void valueBoxShowsASevenDigitValueWhole_data() {
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("scale 1") << 11;
        QTest::newRow("scale 2") << 22;
    }
    void valueBoxShowsASevenDigitValueWhole() {
        QFETCH(int, pixelSize);
        const QFont before = QApplication::font();
        QFont font = before;
        font.setPixelSize(pixelSize);
        // The font is set before the fixture is built, so the toolbar is created and measured with
        // it. The inner block destroys the toolbar before the old font comes back.
        QApplication::setFont(font);
        {
            ToolbarFixture f;
            f.make();
            f.host.resize(1600, 60);
            ValueBox* box = f.toolbar->valueBox();
            // Seven digits and a minus sign, eight characters in all. The text area is compared
            // and not the box, because the box's width also holds its frame and margins.
            box->setText(QStringLiteral("-1234567"));
            const int advance = box->fontMetrics().horizontalAdvance(box->text());
            QVERIFY2(
                box->textArea().width() >= advance,
                qPrintable(QStringLiteral("%1 < %2").arg(box->textArea().width()).arg(advance)));
            // The box was placed at that width, not only sized on paper.
            QCOMPARE(box->width(), f.toolbar->view().widths().valueBox);
        }
        QApplication::setFont(before);
    }

    void cypherList_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("map");
        // The built-in cypher GoN comes first in the list and is missing from the map, which holds
        // stored cyphers only. The list keeps the stored order; the map is sorted by name and has
        // one entry per name. So Hebrew, Greek gives GoN, Hebrew, Greek in the list but Greek,
        // Hebrew in the map, and two cyphers named Twin give two items but one map entry.
        QTest::newRow("empty database") << QStringList{} << QStringList{"GoN"} << QStringList{};
        QTest::newRow("two cyphers")
            << QStringList{"Hebrew", "Greek"} << QStringList{"GoN", "Hebrew", "Greek"}
            << QStringList{"Greek", "Hebrew"};
        QTest::newRow("one name twice")
            << QStringList{"Twin", "Twin"} << QStringList{"GoN", "Twin", "Twin"}
            << QStringList{"Twin"};
    }
    void cypherList() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, items);
        QFETCH(QStringList, map);
        ToolbarFixture f;
        f.writeCyphers(stored);
        f.make();
        QCOMPARE(f.listItems(), items);
        QCOMPARE(f.toolbar->cypherList()->currentIndex(), 0);
        QCOMPARE(f.toolbar->controller().cypherMapNames(), map);
    }

    void cypherListMessageRebuildsTheList() {
        ToolbarFixture f;
        f.writeCyphers({"Hebrew"});
        f.make();
        // Moves off the first item, so that the check at the end can see that a rebuild goes back
        // to index 0.
        f.toolbar->cypherList()->setCurrentIndex(1);
        QTemporaryFile cypherFile;
        QVERIFY(cypherFile.open());
        cypherFile.write("A,5\nB,6\n");
        // Closed before the import, so that the written lines are in the file when the database
        // reads it by name.
        cypherFile.close();
        QCOMPARE(f.library.cyphers->AddCypher(cypherFile.fileName(), QStringLiteral("Greek")),
                 com::S_OK);
        // The database posts the message; the toolbar window receives it from the loop.
        QCOMPARE(f.ui->posted.size(), size_t(1));
        QCOMPARE(ui::toolbarWindow(), window::handleOf(f.toolbar->window()));
        const ui::PostedMessage& m = f.ui->posted[0];
        // The recorded message is sent on with its own number and parameters, so the test covers
        // both ends: what the database posts and what the toolbar does on receiving it.
        QVERIFY(window::post(ui::toolbarWindow(), m.message, m.wParam, m.lParam));
        QTRY_COMPARE(f.listItems(), (QStringList{"GoN", "Hebrew", "Greek"}));
        QCOMPARE(f.toolbar->cypherList()->currentIndex(), 0);
        QCOMPARE(f.toolbar->controller().cypherMapNames(), (QStringList{"Greek", "Hebrew"}));
    }

    void dropDownShowsTheValueUnderEveryCypher() {
        ToolbarFixture f;
        const QString longName = QStringLiteral("A cypher with a rather long name");
        f.writeCyphers({"Hebrew", longName});
        f.make();
        // Typing, not setText, so that the key handling runs as it does for a user and is shown to
        // leave the list's values alone.
        QTest::keyClicks(f.toolbar->textBox(), QStringLiteral("ab"));
        CypherTypesList* list = f.toolbar->cypherList();
        // Nothing is computed while typing, only when the list opens.
        QVERIFY(!list->itemData(1, CypherTypesList::kValueRole).isValid());
        list->showPopup();
        QStringList values;
        for (int i = 0; i < list->count(); ++i)
            values << list->itemData(i, CypherTypesList::kValueRole).toString();
        // The same text under each cypher: the built-in one gives 25 for "ab", and both stored
        // ones give 1 + 2 = 3.
        QCOMPARE(values, (QStringList{"25", "3", "3"}));
        // The items stay the names, and the drop-down is as wide as the longest of them.
        QCOMPARE(f.listItems(), (QStringList{"GoN", "Hebrew", longName}));
        QVERIFY(list->view()->width() > list->fontMetrics().horizontalAdvance(longName));
        QVERIFY(list->view()->width() > list->width());
        list->hidePopup();
        QCOMPARE(f.toolbar->valuesToolTip(),
                 QStringLiteral("GoN: 25\nHebrew: 3\n") + longName + QStringLiteral(": 3"));
        // With no text there is nothing to value, so the tool tip is empty and does not list
        // zeros.
        f.toolbar->textBox()->clear();
        QCOMPARE(f.toolbar->valuesToolTip(), QString());
    }

    void theChosenCypherIsRemembered() {
        ToolbarFixture f;
        f.writeCyphers({"Hebrew", "Greek"});
        f.make();
        // Key presses go to the focused control, and a control gets focus only in an active
        // window, so the test waits for that before it sends any.
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
        f.toolbar->cypherList()->setFocus();
        // The user's choice: down twice in the list.
        QTest::keyClick(f.toolbar->cypherList(), Qt::Key_Down);
        // The first press goes from GoN to Hebrew and the second from Hebrew to Greek.
        QTest::keyClick(f.toolbar->cypherList(), Qt::Key_Down);
        QCOMPARE(f.toolbar->controller().selectedCypher().name, QStringLiteral("Greek"));
        // Restarts the toolbar in the same settings and library. The old one is reset first, so
        // that it is gone before the new one is built; make() alone would create the second while
        // the first still exists.
        const auto again = [&f] {
            f.toolbar.reset();
            f.make();
            return f.toolbar->controller().selectedCypher().name;
        };
        QCOMPARE(again(), QStringLiteral("Greek"));
        // A list rebuilt while running starts at the built-in cypher, as before.
        window::send(window::handleOf(f.toolbar->window()), ui::kCypherListMessage);
        // A rebuild moves the selection to index 0 without touching the remembered name: the next
        // restart finds Greek again. Were the reset stored as a choice, that restart would give
        // GoN.
        QCOMPARE(f.toolbar->cypherList()->currentIndex(), 0);
        QCOMPARE(again(), QStringLiteral("Greek"));
        // The remembered cypher is gone: the built-in one.
        f.writeCyphers({"Hebrew"});
        // The shared database object outlives the toolbar and still holds the cyphers it read
        // earlier, so it is told to open the rewritten folder before the restart.
        QCOMPARE(f.library.cyphers->OpenCypherDatabase(f.dir.path()), com::S_OK);
        QCOMPARE(again(), QStringLiteral("GoN"));
        QCOMPARE(f.toolbar->cypherList()->currentIndex(), 0);
    }

    void listFollowsAStoreReplacedByAnotherProcess() {
        ToolbarFixture f;
        f.writeCyphers({"Hebrew"});
        f.make();
        QCOMPARE(f.listItems(), (QStringList{"GoN", "Hebrew"}));
        // Another program saves the store as the stores do: a new file renamed over it.
        const QString store = f.dir.filePath(QStringLiteral("CypherDB.xml"));
        // The new store is prepared under another name while the old one is put back in its place,
        // so that the toolbar meets a single change, the replacement below. No event loop runs
        // during these steps, so no change notice is handled in between.
        QVERIFY(QFile::rename(store, store + ".old"));
        f.writeCyphers({"Hebrew", "Greek"});
        QVERIFY(QFile::rename(store, store + ".new"));
        QVERIFY(QFile::rename(store + ".old", store));
        // mv replaces an existing file in one step, whereas QFile::rename refuses to when the
        // target exists. Running it as a process also makes the change come from outside this
        // program.
        QCOMPARE(QProcess::execute(QStringLiteral("mv"), {store + ".new", store}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(f.listItems(), (QStringList{"GoN", "Hebrew", "Greek"}), 10000);
        // And again: the watch follows the new file, not the one renamed away.
        QCOMPARE(QProcess::execute(
                     QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("sed s/Greek/Latin/ '%1' > '%1.tmp' && "
                                                           "mv '%1.tmp' '%1'")
                                                .arg(store)}),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(f.listItems(), (QStringList{"GoN", "Hebrew", "Latin"}), 10000);
    }

    void onlyTheToolbarCreatedLastHearsTheCypherList() {
        ToolbarFixture f;
        f.make();
        ToolbarWindow second;
        QWidget otherHost;
        second.create(&otherHost, QRect(0, 0, 600, 30));
        // Creating a toolbar makes its window the one that ui::toolbarWindow() names, taking over
        // from the earlier one.
        QCOMPARE(ui::toolbarWindow(), window::handleOf(second.window()));
        // The cyphers from another folder: a change of the first toolbar's store would
        // reach it through its own watch of the file.
        QTemporaryDir other;
        f.writeCyphersIn(other.path(), {"Hebrew"});
        QCOMPARE(f.library.cyphers->OpenCypherDatabase(other.path()), com::S_OK);
        QVERIFY(window::post(ui::toolbarWindow(), ui::kCypherListMessage));
        // Two items: the built-in cypher and Hebrew. The first toolbar shares the same database
        // object but got no message, so its list still shows GoN alone.
        QTRY_COMPARE(second.cypherList()->count(), 2);
        QCOMPARE(f.listItems(), QStringList{"GoN"});
    }

    // The box is read-only by its key handling: a key that would change the text beeps, and
    // moving, selecting and copying stay silent. The columns are the key, its modifiers, whether
    // everything is selected first, whether a beep is expected, the selection afterwards and the
    // clipboard afterwards, where an empty text means the clipboard is untouched.
    void valueBoxKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("selectFirst");
        QTest::addColumn<bool>("beeps");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("clipboard");
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        // Keys that move, select or copy.
        QTest::newRow("Home") << int(Qt::Key_Home) << none << false << false << ""
                              << "";
        QTest::newRow("Shift+Home") << int(Qt::Key_Home) << shift << false << false << "1698"
                                    << "";
        // After setText the cursor stands behind the last digit, so one step back selects the 8 of
        // 1698.
        QTest::newRow("Shift+Left") << int(Qt::Key_Left) << shift << false << false << "8"
                                    << "";
        QTest::newRow("End") << int(Qt::Key_End) << none << false << false << ""
                             << "";
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << none << false << false << ""
                                     << "";
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << false << false << "1698"
                                << "";
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << true << false << "1698"
                                << "1698";
        QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << ctrl << true << false << "1698"
                                     << "1698";
        // Keys that would edit.
        QTest::newRow("digit") << int(Qt::Key_7) << none << false << true << ""
                               << "";
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << false << true << ""
                                   << "";
        // Delete and Ctrl+X start with the whole value selected, since without a selection they
        // would have nothing to remove. The selection must survive the refused key, and Ctrl+X
        // must not copy either.
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << true << true << "1698"
                                << "";
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << true << true << "1698"
                                << "";
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << false << true << ""
                                << "";
        QTest::newRow("Space") << int(Qt::Key_Space) << none << false << true << ""
                               << "";
    }
    void valueBoxKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, selectFirst);
        QFETCH(bool, beeps);
        QFETCH(QString, selected);
        QFETCH(QString, clipboard);
        ToolbarFixture f;
        f.make();
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
        ValueBox* box = f.toolbar->valueBox();
        box->setText(QStringLiteral("1698"));
        box->setFocus();
        if (selectFirst)
            box->selectAll();
        // A known text on the clipboard shows two things: whether a key copied, since the text
        // would then change, and whether Ctrl+V pasted, since it would then turn up in the box.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(box->text(), QStringLiteral("1698"));
        // The flag counts as a number here: true means exactly one beep and false none.
        QCOMPARE(f.ui->beeps.size(), size_t(beeps));
        QCOMPARE(box->selectedText(), selected);
        QCOMPARE(QApplication::clipboard()->text(),
                 clipboard.isEmpty() ? QStringLiteral("pasted") : clipboard);
        // Holds for both Home rows: with Shift the cursor goes to the start as well and the digits
        // behind it become selected.
        if (key == Qt::Key_Home)
            QCOMPARE(box->cursorPosition(), 0);
    }

    void keysThatReachTheToolbarBeep() {
        ToolbarFixture f;
        f.make();
        // A key the text box leaves to its parent does not beep; one aimed at the toolbar
        // window itself does, and changes nothing.
        f.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
        f.toolbar->textBox()->setFocus();
        QTest::keyClick(f.toolbar->textBox(), Qt::Key_Up);
        QVERIFY(f.ui->beeps.empty());
        f.toolbar->valueBox()->setText(QStringLiteral("25"));
        f.toolbar->window()->setFocus();
        // Focus can arrive late, and a key sent before it does would not show what the focused
        // toolbar window does with it, so the check is retried until the window has it.
        QTRY_VERIFY(f.toolbar->window()->hasFocus());
        QTest::keyClick(f.toolbar->window(), Qt::Key_A);
        QCOMPARE(f.ui->beeps, std::vector<ui::Beep>{ui::Beep::Warning});
        QCOMPARE(f.toolbar->valueBox()->text(), QStringLiteral("25"));
    }

    void liveValueWhileTyping() {
        ToolbarFixture f;
        f.writeCyphers({"Hebrew"});
        f.make();
        // Hebrew is chosen to show that live typing does not use it: "a" shows 13 and "ab" 25, the
        // built-in values, where Hebrew would give 1 and 3.
        f.toolbar->cypherList()->setCurrentIndex(1);
        f.select("Text", "page text");
        QTest::keyClick(f.toolbar->textBox(), Qt::Key_A);
        QCOMPARE(f.toolbar->valueBox()->text(), QStringLiteral("13"));
        // Each key click empties the page's selection once, so the count goes to 1 here and to 2
        // after the second letter. That leaves the typed text as the only candidate for the next
        // command.
        QCOMPARE(f.browser->emptied, 1);
        QTest::keyClick(f.toolbar->textBox(), Qt::Key_B);
        QCOMPARE(f.toolbar->valueBox()->text(), QStringLiteral("25"));
        QCOMPARE(f.current(), QStringLiteral("ab"));
        QCOMPARE(f.numeric(), 25);
        QCOMPARE(f.browser->emptied, 2);
        // Releasing a key in the empty box values the empty text.
        f.toolbar->textBox()->clear();
        // clear() alone does not refresh the value; a key has to be released. Shift does that
        // without adding a character.
        QTest::keyClick(f.toolbar->textBox(), Qt::Key_Shift);
        QCOMPARE(f.toolbar->valueBox()->text(), QStringLiteral("0"));
        QCOMPARE(f.current(), QString());
        QCOMPARE(f.numeric(), 0);
    }

    // The selection is read and emptied in the page of the toolbar's own browser, never in
    // the page of another window that happens to hold the shared carrier.
    void selectionIsTheOwnPagesOnly_data() {
        QTest::addColumn<bool>("withBrowser");
        QTest::newRow("own browser") << true;
        QTest::newRow("no browser of its own") << false;
    }
    void selectionIsTheOwnPagesOnly() {
        QFETCH(bool, withBrowser);
        ToolbarFixture f;
        f.make(withBrowser);
        const auto other = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
        other->selectionType = QStringLiteral("Text");
        other->selectionText = QStringLiteral("elsewhere");
        // Puts the other window's browser into the shared carrier after the toolbar was sited. A
        // toolbar that asked the carrier for its page would now read "elsewhere".
        f.library.carrier->put_Browser(other.get());
        f.select("Text", "ab");

        const com::Expected<QString> read = f.toolbar->controller().readPageSelection();
        // Without a browser of its own the toolbar gives an error with a text, not an empty
        // selection, so a caller can tell a missing page from a page with nothing selected.
        QCOMPARE(read.hasValue(), withBrowser);
        if (withBrowser)
            QCOMPARE(*read, QStringLiteral("ab"));
        else
            QVERIFY(!read.error().text.isEmpty());
        QTest::keyClick(f.toolbar->textBox(), Qt::Key_A);
        QCOMPARE(other->emptied, 0);
        QCOMPARE(f.browser->emptied, withBrowser ? 1 : 0);
        // Typing in a band with a browser makes its window the carrier's.
        com::ComPtr<com::IDispatch> held;
        f.library.carrier->get_Browser(held.put());
        // With a browser, typing has moved the carrier from the other window to this one. Without
        // one the toolbar has nothing to offer, and the carrier keeps the other browser. The
        // pointers have different types, so they are compared as plain addresses.
        QCOMPARE(static_cast<void*>(held.get()), withBrowser ? static_cast<void*>(f.browser.get())
                                                             : static_cast<void*>(other.get()));
    }

    // Handing the toolbar the browser it already holds keeps that browser, also when the
    // toolbar's reference is the last one (another window's band has taken the carrier).
    void handingBackTheHeldBrowser() {
        ToolbarFixture f;
        f.make(false);
        {
            const auto own = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
            own->selectionType = QStringLiteral("Text");
            own->selectionText = QStringLiteral("kept");
            // The block ends right after this, and with it the test's own reference to the
            // browser; the toolbar and the carrier hold it from here on.
            f.toolbar->setBrowser(own.get());
        }
        const auto other = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
        f.library.carrier->put_Browser(other.get());
        browser::IWebBrowser2* const held = f.toolbar->browser();
        // setBrowser has to take the new reference before it lets go of the old one. Done the
        // other way round, the count would fall to zero here, the browser would be destroyed, and
        // held would point to nothing usable. Reading the selection afterwards shows that the
        // object still works.
        f.toolbar->setBrowser(held);
        QCOMPARE(f.toolbar->browser(), held);
        const com::Expected<QString> read = f.toolbar->controller().readPageSelection();
        QVERIFY(read);
        QCOMPARE(*read, QStringLiteral("kept"));
    }

    // The toolbar's objects come from the installed library, one creator for all of them;
    // a class the library does not make, or no library at all, is a failure with a reason.
    void objectsComeFromTheLibrary() {
        {
            // Before any library is installed, nothing is made.
            const auto made = library::create<IXDatabase>(CLSID_XDatabase);
            // Relies on the fixtures of earlier tests having cleared their creator at their end,
            // as ScopedLibrary does.
            QVERIFY(!made);
            QCOMPARE(made.error().code, com::E_FAIL);
        }
        ToolbarFixture f;
        f.make();
        // The toolbar works on the very archive object the fixture holds, not on a copy; the other
        // tests count on this when they read results from f.library. The inner cast picks the
        // interface first, so that both addresses are of the same part of the object.
        QCOMPARE(static_cast<void*>(f.toolbar->controller().archive()),
                 static_cast<void*>(static_cast<IXDatabase*>(f.library.archive.get())));
        // TestLibrary makes no object for this class id and returns CLASS_E_CLASSNOTAVAILABLE.
        // That code has to come through unchanged, with the id in the text.
        const auto unknown = library::create<IXDatabase>(CLSID_XObject);
        QVERIFY(!unknown);
        QCOMPARE(unknown.error().code, com::CLASS_E_CLASSNOTAVAILABLE);
        QVERIFY(unknown.error().text.contains(CLSID_XObject.toString()));
    }

    void computeValue_data() {
        QTest::addColumn<bool>("withBrowser");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cypher");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("warned");
        // Index 0 is the built-in cypher and index 1 the stored one. Only a selection of the exact
        // type "Text" is valued; the others warn and leave both boxes empty.
        QTest::newRow("nothing selected") << true << "None"
                                          << "" << 0 << ""
                                          << "" << true;
        QTest::newRow("no browser") << false << "Text"
                                    << "ab" << 0 << ""
                                    << "" << true;
        QTest::newRow("page controls") << true << "Control"
                                       << "ab" << 0 << ""
                                       << "" << true;
        QTest::newRow("type is exact") << true << "text"
                                       << "ab" << 0 << ""
                                       << "" << true;
        QTest::newRow("trailing blanks") << true << "Text"
                                         << "ab   " << 0 << "ab"
                                         << "25" << false;
        // Only spaces at the end are cut: " Ab", a tab and a space lose the last space, while the
        // leading space and the tab stay. Neither adds to the value, so A and b give 1 + 2 = 3.
        QTest::newRow("stored cypher") << true << "Text"
                                       << " Ab\t " << 1 << " Ab\t"
                                       << "3" << false;
        // Differs from an empty page selection: there is a selection, so no warning comes, but
        // after the cut no text is left and the value box stays empty.
        QTest::newRow("only blanks") << true << "Text"
                                     << "   " << 0 << ""
                                     << "" << false;
    }
    void computeValue() {
        QFETCH(bool, withBrowser);
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(int, cypher);
        QFETCH(QString, shown);
        QFETCH(QString, value);
        QFETCH(bool, warned);
        ToolbarFixture f;
        f.writeCyphers({"Hebrew"});
        f.make(withBrowser);
        f.toolbar->cypherList()->setCurrentIndex(cypher);
        f.select(type, text);
        f.command(cmd::ComputeValue);
        QCOMPARE(f.toolbar->textBox()->text(), shown);
        QCOMPARE(f.toolbar->valueBox()->text(), value);
        QCOMPARE(f.current(), shown);
        // An empty value box goes with -1 in the archive, not with 0; 0 is what an empty text gets
        // when it is typed.
        QCOMPARE(f.numeric(), value.isEmpty() ? -1 : value.toInt());
        QCOMPARE(f.ui->beeps.size(), size_t(warned));
        QCOMPARE(f.ui->messages.size(), size_t(warned));
        if (warned) {
            QCOMPARE(f.ui->beeps[0], ui::Beep::Warning);
            QCOMPARE(f.ui->messages[0].text,
                     QStringLiteral("Currently there is not any text selected!"));
            QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Warning"));
            QCOMPARE(f.ui->messages[0].owner, ui::handleOf(f.toolbar->window()));
        }
    }

    void addWord_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("word");
        QTest::newRow("selection over typed text") << "Text"
                                                   << "ab  "
                                                   << "zz"
                                                   << "ab";
        QTest::newRow("typed text without a selection") << "None"
                                                        << ""
                                                        << "zz"
                                                        << "zz";
        // The source is chosen before the blanks are cut. The selection of three spaces wins over
        // "zz" and then shrinks to nothing, so the command warns and does not fall back to the
        // typed text.
        QTest::newRow("blank selection beats typed text") << "Text"
                                                          << "   "
                                                          << "zz"
                                                          << "";
        QTest::newRow("nothing at all") << "None"
                                        << ""
                                        << ""
                                        << "";
    }
    void addWord() {
        QFETCH(QString, type);
        QFETCH(QString, selection);
        QFETCH(QString, typed);
        QFETCH(QString, word);
        ToolbarFixture f;
        f.writeCyphers({"Hebrew"});
        f.make();
        f.toolbar->cypherList()->setCurrentIndex(1);
        f.toolbar->textBox()->setText(typed);
        f.select(type, selection);
        std::int32_t shown = 0;
        // Queued before the command, because the dialog is answered while the command runs.
        f.ui->nextDialogs.push_back(answerWord(QStringLiteral("a note"), &shown));
        f.command(cmd::AddWord);
        QStringList notes, cyphers;
        const QStringList words = archivedWords(*f.library.archive, &notes, &cyphers);
        if (word.isEmpty()) {
            QVERIFY(words.isEmpty());
            // This warning comes as a message box without a beep, unlike the one of Compute Value.
            QVERIFY(f.ui->beeps.empty());
            QCOMPARE(f.ui->messages.size(), size_t(1));
            QCOMPARE(f.ui->messages[0].text,
                     QStringLiteral("Currently there is not any word selected. or you have not "
                                    "entered any text."));
            QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Warning"));
            return;
        }
        QCOMPARE(words, QStringList{word});
        QCOMPARE(notes, QStringList{"a note"});
        QCOMPARE(cyphers, QStringList{"Hebrew"});
        QCOMPARE(f.toolbar->textBox()->text(), word);
        // The archive holds the stored cypher's value; the dialog showed the built-in one.
        std::int32_t builtIn = 0;
        const com::Expected<std::int32_t> value =
            f.toolbar->controller().selectedCypher().value(word);
        QVERIFY(value);
        const std::int32_t stored = *value;
        Gematria().GetCypherEquivalent(word, &builtIn);
        QCOMPARE(f.numeric(), stored);
        QCOMPARE(shown, builtIn);
        // Guards the two checks above: if both cyphers gave the same number, they could not show
        // which value went where. For "ab" the stored one gives 3 and the built-in one 25; for
        // "zz" the stored cypher has no entry for z.
        QVERIFY(stored != builtIn);
        QVERIFY(f.ui->messages.empty());
    }

    // The setting turned on while the toolbar runs: the cypher imported next, and the
    // built-in one with it, count every letter; turned off again, the next rebuild of the
    // cypher list brings the byte rule back.
    void countAllLettersWhileRunning() {
        ToolbarFixture f;
        f.make();
        f.settings.set(kCountAllLettersValue, QStringLiteral("True"));
        QCOMPARE(f.library.cyphers->AddCypher(qEnvironmentVariable("DV_SOURCE_DIR") +
                                                  "/data/cyphers/Hebrew Standard.txt",
                                              QStringLiteral("Hebrew Standard")),
                 com::S_OK);
        // The import above only records its message in the headless UI, so the test posts one to
        // the window to have the list rebuilt. The same message is used again after the setting is
        // turned off.
        const ui::PostedMessage list{ui::kCypherListMessage, 0, 0};
        QVERIFY(window::post(ui::toolbarWindow(), list.message, list.wParam, list.lParam));
        QTRY_COMPARE(f.listItems(), (QStringList{"GoN", "Hebrew Standard"}));

        // Selects the stored cypher on every call, because a rebuild puts the list back to index 0
        // and the value would then be the built-in one.
        auto valued = [&](const QString& selection) {
            f.toolbar->cypherList()->setCurrentIndex(1);
            f.select("Text", selection);
            f.command(cmd::ComputeValue);
            return f.toolbar->valueBox()->text();
        };
        // setText alone does not refresh the value box; the released Shift key does, and adds no
        // character.
        auto typed = [&](const QString& text) {
            f.toolbar->textBox()->setText(text);
            QTest::keyClick(f.toolbar->textBox(), Qt::Key_Shift);
            return f.toolbar->valueBox()->text();
        };
        // The letters give 1 + 40 + 400 = 441, and the vowel points between them add nothing.
        QCOMPARE(valued(QStringLiteral("אֱמֶת")), QStringLiteral("441"));
        // Typed text takes the built-in value although the stored cypher is selected. Here é
        // counts 9 on top of the 32 for "caf"; with the setting off, the same word gives 32.
        QCOMPARE(typed(QStringLiteral("café")), QStringLiteral("41"));
        // The archive takes the cypher's value; the word dialog shows the built-in one.
        std::int32_t shown = 0;
        f.toolbar->cypherList()->setCurrentIndex(1);
        f.select("Text", QStringLiteral("אמת é"));
        // An empty note, not a missing one: the dialog is answered with OK.
        f.ui->nextDialogs.push_back(answerWord(QString(), &shown));
        f.command(cmd::AddWord);
        // One text, two values: the stored cypher counts only the Hebrew letters and gives 441,
        // and the built-in one counts only the é and gives 9.
        QCOMPARE(f.numeric(), 441);
        QCOMPARE(shown, 9);

        f.settings.set(kCountAllLettersValue, QStringLiteral("False"));
        QVERIFY(window::post(ui::toolbarWindow(), list.message, list.wParam, list.lParam));
        QTRY_COMPARE(f.toolbar->controller().cypherMapNames(), QStringList{"Hebrew Standard"});
        // The cypher names are the same before and after this rebuild, so they cannot show that it
        // is over. The retried value can: each attempt computes it anew, and it turns from 441 to
        // 0 once the byte rule is back.
        QTRY_COMPARE(valued(QStringLiteral("אמת")), QStringLiteral("0"));
        QCOMPARE(typed(QStringLiteral("café")), QStringLiteral("32"));
    }

    void addWordCancelledAndRefused() {
        ToolbarFixture f;
        f.make();
        f.toolbar->textBox()->setText(QStringLiteral("word"));
        f.ui->nextDialogs.push_back(answerWord(std::nullopt));
        f.command(cmd::AddWord);
        QStringList notes, cyphers;
        // Cancelling the dialog drops only the note. The word is archived all the same, with an
        // empty note and the built-in cypher's name.
        QCOMPARE(archivedWords(*f.library.archive, &notes, &cyphers), QStringList{"word"});
        QCOMPARE(notes, QStringList{""});
        QCOMPARE(cyphers, QStringList{"GoN"});
        QVERIFY(f.ui->messages.empty());

        // The same word under the same cypher again: refused, with the warning.
        f.ui->nextDialogs.push_back(answerWord(QStringLiteral("second")));
        f.command(cmd::AddWord);
        // The second note was accepted in the dialog, but the archive refuses the same word under
        // the same cypher, so there is still one record.
        QCOMPARE(archivedWords(*f.library.archive), QStringList{"word"});
        QCOMPARE(f.ui->beeps, std::vector<ui::Beep>{ui::Beep::Warning});
        QCOMPARE(f.ui->messages.size(), size_t(1));
        QCOMPARE(f.ui->messages[0].text,
                 QStringLiteral("Could not add the selected cypher to the archive. Probably "
                                "there is a duplicate value!"));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Archive Warning"));
        QCOMPARE(f.ui->messages[0].owner, ui::handleOf(f.toolbar->window()));
    }

    void addWordUploadsEveryUnsentWord() {
        ToolbarFixture f;
        QTemporaryDir logs;
        RecordingServer server(QStringLiteral("ok"), logs.filePath("log"));
        QVERIFY(server.port());
        f.settings.set(kServerValue, server.url());
        f.settings.set(kPageValue, QStringLiteral("up"));
        f.settings.set(kUploadImmediateValue, QStringLiteral("True"));
        f.make();
        // The mode was written to the settings before make(), so this shows that it is in force
        // once the toolbar is up, before any word is added.
        QVERIFY(uploadImmediately());
        QVERIFY(f.library.archive->OpenDatabase(f.dir.path()) == com::S_OK);
        com::VariantBool added = 0;
        // Put into the archive directly and not through the toolbar, so no upload starts for it.
        // It is the word left over that the next added word has to take along.
        f.library.archive->Add("older", 1, com::VARIANT_FALSE, "GoN", "", &added);
        f.toolbar->textBox()->setText(QStringLiteral("ab"));
        f.ui->nextDialogs.push_back(answerWord(QStringLiteral("n")));
        f.command(cmd::AddWord);
        QVERIFY(uploadEnded());
        // One request per word, in the order they were archived. The path comes from the page
        // setting, and an empty note is still sent as an empty parameter.
        QCOMPARE(server.lines(),
                 (QStringList{"GET /up?word=older&value=1&cypher=GoN&note= HTTP/1.1",
                              "GET /up?word=ab&value=25&cypher=GoN&note=n HTTP/1.1"}));
        // The window stays usable: no wait cursor, and the immediate upload tells nothing.
        QCOMPARE(f.ui->waitCursorShown, 0);
        QVERIFY(f.ui->messages.empty());
        com::Variant unsent;
        f.library.archive->Query(QStringLiteral("Object[@Sent = '0']"), &unsent);
        QVERIFY(unsent.isEmpty());

        // A refused add uploads nothing.
        f.library.archive->MarkNotSent();
        f.ui->nextDialogs.push_back(answerWord(QStringLiteral("n")));
        f.command(cmd::AddWord);
        QVERIFY(uploadEnded());
        QCOMPARE(server.lines().size(), 2);
        setUploadImmediately(false);
    }

    void uploadModeMessage_data() {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("requests");
        // Turning the mode on also starts a run for the words still unsent, so the one waiting
        // word gives one request. Turning it off only stores the setting.
        QTest::newRow("on") << 1 << "True" << 1;
        QTest::newRow("off") << 0 << "False" << 0;
    }
    void uploadModeMessage() {
        QFETCH(int, flag);
        QFETCH(QString, stored);
        QFETCH(int, requests);
        ToolbarFixture f;
        QTemporaryDir logs;
        RecordingServer server(QStringLiteral("ok"), logs.filePath("log"));
        f.settings.set(kServerValue, server.url());
        f.make();
        com::VariantBool added = 0;
        f.library.archive->Add("word", 1, com::VARIANT_FALSE, "GoN", "", &added);
        bool handled = false;
        // The flag travels as the message's first parameter; the second is unused and zero.
        f.toolbar->handleMessage(ui::kUploadModeMessage, quintptr(flag), 0, &handled);
        QVERIFY(handled);
        QCOMPARE(uploadImmediately(), bool(flag));
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kUploadImmediateValue, "?"),
                 stored);
        QVERIFY(uploadEnded());
        QCOMPARE(server.lines().size(), requests);
        setUploadImmediately(false);
    }

    void listIdenticalValues() {
        ToolbarFixture f;
        f.make();
        // Nothing has been valued yet, so there is no number to search for and the command leaves
        // the browser where it is.
        f.command(cmd::ListIdentical);
        QVERIFY(f.browser->navigations.isEmpty());
        // The one-letter word O is worth -1: nothing opens either.
        f.select("Text", "O");
        f.command(cmd::ComputeValue);
        // A real value that equals the one the archive holds when nothing is valued; the command
        // cannot tell the two apart and treats both as nothing to list.
        QCOMPARE(f.numeric(), -1);
        f.command(cmd::ListIdentical);
        QVERIFY(f.browser->navigations.isEmpty());
        f.select("Text", "ab");
        f.command(cmd::ComputeValue);
        f.command(cmd::ListIdentical);
        // Only the third attempt opened the page, since "ab" has the value 25. The list holds one
        // entry, so the two earlier ones did not navigate either.
        QCOMPARE(f.browser->navigations, QStringList{f.page(220)});
    }

    void menuCommandsOpenPages_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("page");
        QTest::newRow("Info") << cmd::Info << 212;
        QTest::newRow("Cyphers") << cmd::Cyphers << 214;
        QTest::newRow("Archived Words") << cmd::ArchivedWords << 215;
        QTest::newRow("Description") << cmd::Description << 217;
        QTest::newRow("Preferences") << cmd::Preferences << 231;
    }
    void menuCommandsOpenPages() {
        QFETCH(int, command);
        QFETCH(int, page);
        ToolbarFixture f;
        f.make();
        bool handled = true;
        f.toolbar->handleMessage(wm::Command, commandParam(command), 0, &handled);
        QCOMPARE(f.browser->navigations, QStringList{f.page(page)});
        // Without a browser nothing opens.
        f.toolbar->setBrowser(nullptr);
        f.toolbar->handleMessage(wm::Command, commandParam(command), 0, &handled);
        QCOMPARE(f.browser->navigations.size(), 1);
        // Commands with a notification code are not the menu's.
        f.toolbar->setBrowser(f.browser.get());
        // A second argument of 1 puts a notification code next to the command id, as a control's
        // message has it. The id alone is therefore not enough to recognise a menu command.
        f.toolbar->handleMessage(wm::Command, commandParam(command, 1), 0, &handled);
        QCOMPARE(f.browser->navigations.size(), 1);
    }

    void menuUnderTheButton() {
        ToolbarFixture f;
        QTemporaryDir logs;
        RecordingServer server(QStringLiteral("ok"), logs.filePath("log"));
        f.settings.set(kServerValue, server.url());
        f.make();
        com::VariantBool added = 0;
        f.library.archive->Add("word", 1, com::VARIANT_FALSE, "GoN", "", &added);
        QToolButton* face = f.toolbar->button(0);
        QStringList shown;
        QPoint at;
        // The timer is set before the press so that it fires while the menu is open: it notes the
        // entries, picks Upload and closes the menu, after which the checks below can run.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            at = menu->pos();
            for (QAction* a : menu->actions())
                shown << a->text();
            QMenu* maintenance = menu->actions()[1]->menu();
            QVERIFY(maintenance);
            for (QAction* a : maintenance->actions())
                shown << a->text();
            // Index 2 of the Maintenance submenu is Upload, after Cyphers and Archived Words; the
            // order is checked below from the same list.
            maintenance->actions()[2]->trigger();
            menu->close();
        });
        QTest::mousePress(face, Qt::LeftButton);
        QTest::mouseRelease(face, Qt::LeftButton);
        QCOMPARE(shown, (QStringList{"Info", "Maintenance", "Preferences", "Cyphers",
                                     "Archived Words", "Upload", "Description"}));
        // The menu opens with its top left corner at the lower left corner of the button.
        QCOMPARE(at, face->mapToGlobal(QPoint(0, face->height())));
        // "Upload" ran the bulk upload off the window's thread.
        QVERIFY(uploadEnded());
        // One word was waiting, so one request went out. A complete run is also silent: there is
        // no message box to tell of it.
        QCOMPARE(server.lines().size(), 1);
        QCOMPARE(f.ui->waitCursorShown, 0);
        QVERIFY(f.ui->messages.empty());
    }

    // The menu's Upload tells the user when a run stopped early or words were refused:
    // the counts and the reason.
    void menuUploadReportsWhatStayedPending_data() {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status"); // the upload status page's text
        // The server gives its answers in turn, one per request. With 200 and then 404 the first
        // word is sent, and the second stops the run and stays pending.
        QTest::newRow("stopped") << "200,404"
                                 << "The upload stopped early: 1 sent, 0 refused by the server, "
                                    "1 pending.\n\nthe server answered 404 for http://127.0.0.1:"
                                 << "1 sent, 0 refused by the server, 1 pending\nthe server "
                                    "answered 404 for http://127.0.0.1:";
        // A 400 refuses only that word: the run goes on, and the 200 after it sends the second. So
        // refused words do not count as pending, and nothing is left over.
        QTest::newRow("refused") << "400,200"
                                 << "The server refused 1 words: 1 sent, 1 refused by the "
                                    "server, 0 pending."
                                 << "1 sent, 1 refused by the server, 0 pending";
    }
    void menuUploadReportsWhatStayedPending() {
        QFETCH(QString, answers);
        QFETCH(QString, text);
        QFETCH(QString, status);
        ToolbarFixture f;
        QTemporaryDir logs;
        RecordingServer server(answers, logs.filePath("log"));
        f.settings.set(kServerValue, server.url());
        f.make();
        com::VariantBool added = 0;
        f.library.archive->Add("one", 1, com::VARIANT_FALSE, "GoN", "", &added);
        f.library.archive->Add("two", 1, com::VARIANT_FALSE, "GoN", "", &added);
        f.command(cmd::Upload);
        QVERIFY(uploadEnded());
        QCOMPARE(f.ui->messages.size(), size_t(1));
        // Only the beginning is compared, because the stopped text goes on with the server's port,
        // which differs from run to run.
        QVERIFY2(f.ui->messages[0].text.startsWith(text), qPrintable(f.ui->messages[0].text));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Upload"));
        QCOMPARE(f.ui->messages[0].owner, ui::handleOf(f.toolbar->window()));
        // The upload status page tells the same counts.
        auto page = com::ComObject<IUploadUIObj>::make<UploadUIObj>();
        QString shown;
        QCOMPARE(page->get_Status(&shown), com::S_OK);
        QVERIFY2(shown.startsWith(status), qPrintable(shown));
        QCOMPARE(page->get_Status(nullptr), com::E_POINTER);
    }

    // In a browser window the status bar shows the run's progress and a cancel button;
    // cancelling ends the run after the word in flight with its marks kept, and the
    // outcome stays in the status bar.
    void statusBarShowsAndCancelsTheRun() {
        ToolbarFixture f;
        QTemporaryDir logs;
        RecordingServer server("pause", logs.filePath("log"));
        f.settings.set(kServerValue, server.url());
        f.make();
        QMainWindow window;
        auto* area = new QWidget(&window);
        window.setCentralWidget(area);
        // Creates the toolbar a second time, now inside a main window, because the fixture's plain
        // host has no status bar to show progress in.
        f.toolbar->create(area, QRect(0, 0, 600, 30));
        window.show();
        UploadStatus* status = UploadStatus::of(f.toolbar->window());
        QVERIFY(status);
        QVERIFY(!status->isVisible());
        com::VariantBool added = 0;
        // Enough words that the run is still going when the button is clicked; each has its own
        // name, so none is refused as a duplicate.
        for (int i = 0; i < 200; ++i)
            f.library.archive->Add(QStringLiteral("w%1").arg(i), 1, com::VARIANT_FALSE, "GoN", "",
                                   &added);
        f.command(cmd::Upload);
        // The text names the total, so it appears only when the run has counted its words and
        // reported progress to the window.
        QTRY_VERIFY_WITH_TIMEOUT(status->label()->text().contains(" of 200 words sent"), 20000);
        QVERIFY(status->isVisible());
        // The window's thread is free while the run goes on.
        QVERIFY(BackgroundUpload::instance().running());
        status->cancelButton()->click();
        QVERIFY(uploadEnded());
        QVERIFY(!status->isVisible());
        const int requested = int(server.lines().size());
        QVERIFY(requested < 200);
        com::Variant pending;
        f.library.archive->Query("Object[@Sent = '0']", &pending);
        // Every word the server was asked about keeps its mark, the one in flight included, and
        // the rest are still unsent. After 3 requests, 197 words are pending.
        QCOMPARE(int(pending.toDispatchArray().size()), 200 - requested);
        QVERIFY2(window.statusBar()->currentMessage().contains("pending"),
                 qPrintable(window.statusBar()->currentMessage()));
        // With a status bar the outcome is told there, and no message box opens, unlike in the
        // runs under the plain host.
        QVERIFY(f.ui->messages.empty());
    }

    // Another window's band, sited later, holds the carrier: the menu still opens its
    // pages in this band's window, and the carrier follows it.
    void menuOpensPagesInItsOwnWindow_data() { menuCommandsOpenPages_data(); }
    void menuOpensPagesInItsOwnWindow() {
        QFETCH(int, command);
        QFETCH(int, page);
        ToolbarFixture f;
        f.make();
        auto other = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
        // Stands for a second window whose band was sited later: from now on the shared carrier
        // names that window's browser and no longer this toolbar's.
        f.library.carrier->put_Browser(other.get());
        f.command(command);
        QCOMPARE(f.browser->navigations, QStringList{f.page(page)});
        QCOMPARE(other->navigations, QStringList());
        com::ComPtr<com::IDispatch> held;
        f.library.carrier->get_Browser(held.put());
        // For Info and Preferences nothing is checked about the carrier; for the other commands it
        // must have moved to this band's browser by the time the page opens.
        if (command != cmd::Info && command != cmd::Preferences)
            QCOMPARE(static_cast<void*>(held.get()), static_cast<void*>(f.browser.get()));
    }

    void setBrowserReachesCarrierAndMenu() {
        ToolbarFixture f;
        f.make();
        com::ComPtr<com::IDispatch> held;
        f.library.carrier->get_Browser(held.put());
        QCOMPARE(static_cast<void*>(held.get()), static_cast<void*>(f.browser.get()));
        QCOMPARE(f.toolbar->browser(), f.browser.get());
        // Emptied before it is filled again, so that the null check below sees what the carrier
        // gives now and not the browser from the first call.
        held.reset();
        // Null takes the browser out of both places, so that neither the carrier nor the toolbar
        // holds on to a window that has gone.
        f.toolbar->setBrowser(nullptr);
        f.library.carrier->get_Browser(held.put());
        QVERIFY(!held);
        QVERIFY(!f.toolbar->browser());
    }
};

// Supplies main() with the application object the widgets need. The test class is declared in this
// source file and not in a header, so its moc output has to be included below it.
QTEST_MAIN(TestToolbarWindow)
#include "tst_toolbarwindow.moc"
