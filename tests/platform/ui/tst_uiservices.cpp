/*
 * Tests three ways of serving the same user interface calls: a headless one that answers from
 * queues and records what it was asked, a console one that prints, and a Qt one that posts to the
 * toolbar window. Code under test reaches the headless one through ui::services() while a
 * ScopedHeadlessUi exists. The Qt tests also cover message delivery through the event loop and the
 * conversion of dialog units to pixels.
 */
#include "platform/ui/ConsoleUi.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/ui/qt/QtUi.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

namespace {
// A dialog with a recognisable template number, 77, which the headless service records. A queued
// answer writes to "seen" to prove that it was handed this very model.
struct Probe : ui::DialogModel {
    int templateId() const override { return 77; }
    QString seen;
};

// Stands in for the toolbar. It is a QObject so that it can have a window handle, and a
// MessageTarget so that messages sent to that handle end up in "got".
class Receiver : public QObject, public window::MessageTarget {
public:
    std::vector<ui::PostedMessage> got;
    window::LResult handleMessage(window::WindowHandle, window::Message m, window::WParam w,
                                  window::LParam l) override {
        got.push_back({m, w, l});
        return 0;
    }
};
} // namespace

class TestUiServices : public QObject {
    Q_OBJECT
private slots:
    void headlessAnswersAndRecords() {
        ui::ScopedHeadlessUi headless;
        // Open and save dialogs take their answers from this one queue in call order: the open
        // gets the path, the save gets the cancel.
        headless->nextFileNames = {QStringLiteral("/tmp/a.txt"), std::nullopt};
        headless->nextDialogs.push_back([](ui::DialogModel& m) {
            static_cast<Probe&>(m).seen = QStringLiteral("answered");
            return ui::kIdOk;
        });
        ui::UiServices& s = ui::services();
        s.messageBox({"text", "caption", ui::Icon::Exclamation, 0});
        s.beep(ui::Beep::Warning);
        QCOMPARE(s.openFileName({"Select File to Import", "Text Files", "*.txt", true, 0, {}}),
                 std::optional<QString>("/tmp/a.txt"));
        QCOMPARE(s.saveFileName({"Export File", "Text Files", "*.txt", true, 0, {}}), std::nullopt);
        QCOMPARE(s.openFileName({}), std::nullopt); // nothing queued: cancelled
        Probe probe;
        QCOMPARE(s.runModal(probe, 0), ui::kIdOk);
        QCOMPARE(probe.seen, QStringLiteral("answered"));
        // The only queued answer is used up, so this dialog counts as cancelled. It is still
        // recorded, which is why 77 appears twice below.
        QCOMPARE(s.runModal(probe, 0), ui::kIdCancel);
        {
            ui::WaitCursor wait;
            QCOMPARE(headless->waitDepth, 1);
        }
        s.postToToolbar({ui::kCypherListMessage, 0, 0});

        QCOMPARE(headless->messages.size(), size_t(1));
        QCOMPARE(headless->messages[0].caption, QStringLiteral("caption"));
        QCOMPARE(headless->beeps, std::vector<ui::Beep>{ui::Beep::Warning});
        QCOMPARE(headless->fileDialogs.size(), size_t(3));
        QCOMPARE(headless->fileDialogs[0].title, QStringLiteral("Select File to Import"));
        QCOMPARE(headless->dialogsShown, (std::vector<int>{77, 77}));
        QCOMPARE(headless->waitDepth, 0);
        // The depth falls back to 0 when the WaitCursor ends, while this count keeps what was
        // shown.
        QCOMPARE(headless->waitCursorShown, 1);
        // The plain number pins the value of the message constant, so changing the constant fails
        // here.
        QCOMPARE(headless->posted, (std::vector<ui::PostedMessage>{{3025, 0, 0}}));
    }

    void consoleWritesCaptionAndText() {
        QTemporaryFile file;
        QVERIFY(file.open());
        std::FILE* out = std::fopen(QFile::encodeName(file.fileName()).constData(), "w");
        ui::ConsoleUi console(out);
        console.messageBox({"undable to open import file!", "Error", ui::Icon::None, 0});
        // Closing flushes the stream; before that the text may still sit in its buffer and the
        // read would miss it.
        std::fclose(out);
        QCOMPARE(file.readAll(), QByteArray("Error: undable to open import file!\n"));
    }

    void qtPostsToTheToolbarWindow() {
        ui::QtUi qt;
        ui::setToolbarWindow(0);
        qt.postToToolbar({ui::kUploadModeMessage, 1, 0}); // no toolbar yet: dropped
        auto toolbar = std::make_unique<Receiver>();
        const window::WindowHandle h = window::handleOf(toolbar.get());
        window::setMessageTarget(h, toolbar.get());
        ui::setToolbarWindow(h);
        qt.postToToolbar({ui::kUploadModeMessage, 1, 0});
        qt.postToToolbar({ui::kCypherListMessage, 0, 0});
        // Delivery waits for the event loop. Two messages, not three, also show that the first was
        // dropped and not kept for a later toolbar.
        QTRY_COMPARE(toolbar->got.size(), std::size_t(2));
        QCOMPARE(toolbar->got, (std::vector<ui::PostedMessage>{{3026, 1, 0}, {3025, 0, 0}}));
        // Posted after the toolbar went: nothing arrives, nothing breaks.
        qt.postToToolbar({ui::kCypherListMessage, 0, 0});
        // The message is posted while the window still exists, which is destroyed before the event
        // loop can deliver it.
        toolbar.reset();
        QCoreApplication::processEvents();
    }

    void dialogUnits() {
        QFont font = QApplication::font();
        const QFontMetrics fm(font);
        // The 52 letters divided by 26 give twice the average width, and adding 1 before halving
        // rounds it: 390 pixels give 15, then 8. A horizontal unit is a quarter of that, so 400
        // units make 800 pixels; a vertical unit is an eighth of the font height.
        const int avg =
            (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 +
             1) /
            2;
        const QRect px = ui::dialogUnitsToPixels(font, QRect(0, 0, 400, 800));
        QCOMPARE(px.width(), (400 * avg + 2) / 4);
        QCOMPARE(px.height(), (800 * fm.height() + 4) / 8);
    }

    void qtModalWithoutViewIsCancelled() {
        ui::QtUi qt;
        Probe probe;
        // With no view for the model, runModal() must return as if cancelled and not wait for
        // input.
        QCOMPARE(qt.runModal(probe, 0), ui::kIdCancel);
    }
};

// Font metrics need a GUI application object, which the guiless main would not create.
QTEST_MAIN(TestUiServices)
#include "tst_uiservices.moc"
