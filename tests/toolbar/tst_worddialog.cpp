/*
 * Tests the dialog through its child widgets and checks what reaches the model behind it. Each
 * test builds a WordDialogModel, hands it to a WordDialog, then reads or drives controls looked up
 * by number. Data-driven tests take their rows from the function with the matching _data suffix,
 * which Qt Test runs first. Keys and clicks are sent as synthetic events, so no test needs a
 * person or a nested event loop.
 */
#include "platform/module/Resources.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/ui/qt/QtUi.h"
#include "toolbar/WordDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dv;

namespace {
// Relies on the dialog naming its controls "ctl" plus the id, so id 203 is found as "ctl203". The
// result is null unless one child matches both the name and the type W.
template <class W> W* control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QStringLiteral("ctl%1").arg(id));
}
} // namespace

class TestWordDialog : public QObject {
    Q_OBJECT
private slots:
    void showsTheBuiltInValue_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("callerValue");
        QTest::addColumn<QString>("shown");
        // The model is built with 3, yet 25 must be shown: the caller's number does not survive
        // for this word.
        QTest::newRow("other cypher's value replaced") << "ab" << 3 << "25";
        QTest::newRow("negative") << "zz" << 0 << "-24";
        // An empty word still yields a value, 0, rather than keeping the caller's 99.
        QTest::newRow("empty word") << "" << 99 << "0";
    }
    void showsTheBuiltInValue() {
        QFETCH(QString, word);
        QFETCH(int, callerValue);
        QFETCH(QString, shown);
        WordDialogModel model(word, callerValue);
        WordDialog dialog(model);
        QCOMPARE(control<QLineEdit>(dialog, 203)->text(), shown);
        QCOMPARE(model.value(), shown.toInt());
        QCOMPARE(control<QLineEdit>(dialog, 202)->text(), word);
    }

    void template149() {
        WordDialogModel model(QStringLiteral("word"));
        WordDialog dialog(model);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Word"));
        // Dialog units scale with the font, so the expected pixels are computed from the dialog's
        // own font instead of being fixed.
        QCOMPARE(dialog.size(),
                 ui::dialogUnitsToPixels(dialog.font(), QRect(0, 0, 341, 161)).size());
        auto* word = control<QLineEdit>(dialog, 202);
        QVERIFY(!word->isEnabled());
        QCOMPARE(word->maxLength(), 512);
        QCOMPARE(word->geometry(), ui::dialogUnitsToPixels(dialog.font(), QRect(40, 26, 125, 16)));
        QVERIFY(control<QLineEdit>(dialog, 203)->isReadOnly());
        // Meaningful only after show(): children of a hidden dialog all report themselves as not
        // visible.
        QVERIFY(!control<QCheckBox>(dialog, 205)->isVisible());
        auto* note = control<QLineEdit>(dialog, 204);
        QCOMPARE(note->maxLength(), 200);
        QCOMPARE(note->geometry(), ui::dialogUnitsToPixels(dialog.font(), QRect(17, 94, 299, 14)));
        QCOMPARE(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("Note"));
        QVERIFY(control<QPushButton>(dialog, 1)->isDefault());
        QCOMPARE(control<QPushButton>(dialog, 2)->text(), QStringLiteral("Cancel"));
        for (QLineEdit* box : dialog.findChildren<QLineEdit*>())
            QVERIFY(!box->accessibleName().isEmpty());
        // The brand mark is bitmap 228, 64 by 20.
        QPixmap mark;
        QVERIFY(mark.loadFromData(loadResource(QStringLiteral("BITMAP"), 228)));
        QCOMPARE(mark.size(), QSize(64, 20));
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        // No label's text is cut by the template's narrow boxes.
        for (QLabel* l : labels)
            if (!l->text().isEmpty())
                QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
        // Text labels return a null pixmap, so one non-null pixmap shows that a label carries an
        // image.
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return !l->pixmap().isNull(); }));
    }

    void noteLimit() {
        ui::ScopedHeadlessUi ui;
        WordDialogModel model(QStringLiteral("word"));
        WordDialog dialog(model);
        dialog.show();
        auto* note = control<QLineEdit>(dialog, 204);
        // Starts one below the limit: x makes 200 with no message, then y is refused, leaving x
        // last and one message recorded.
        note->setText(QString(199, QLatin1Char('n')));
        note->setFocus();
        note->end(false);
        QTest::keyClick(note, Qt::Key_X);
        QCOMPARE(note->text().size(), 200);
        QVERIFY(ui->messages.empty());
        QTest::keyClick(note, Qt::Key_Y);
        QCOMPARE(note->text().size(), 200);
        QVERIFY(note->text().endsWith(QLatin1Char('x')));
        // QCOMPARE wants both sides to have the same type, hence the size_t.
        QCOMPARE(ui->messages.size(), size_t(1));
        QCOMPARE(ui->messages[0].text, QStringLiteral("Max text for this item is: 200"));
        QCOMPARE(ui->messages[0].caption, QStringLiteral("Note Limit"));
        QCOMPARE(ui->messages[0].icon, ui::Icon::None);
        QCOMPARE(ui->messages[0].owner, ui::handleOf(&dialog));
        // Editing keys at the limit are not typing.
        QTest::keyClick(note, Qt::Key_Backspace);
        QCOMPARE(note->text().size(), 199);
        QCOMPARE(ui->messages.size(), size_t(1));
    }

    // The button number is both the control id to click and the expected dialog result.
    void okAndCancel_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("note");
        QTest::newRow("OK keeps the note") << 1 << "a note";
        QTest::newRow("Cancel leaves it empty") << 2 << "";
    }
    void okAndCancel() {
        QFETCH(int, button);
        QFETCH(QString, note);
        WordDialogModel model(QStringLiteral("word"));
        WordDialog dialog(model);
        dialog.show();
        // The note is typed in both rows, so the empty note after Cancel shows the text was
        // dropped, not missing.
        QTest::keyClicks(control<QLineEdit>(dialog, 204), QStringLiteral("a note"));
        QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
        QCOMPARE(dialog.result(), button);
        QCOMPARE(model.note(), note);
    }

    void escapeCancels() {
        WordDialogModel model(QStringLiteral("word"));
        WordDialog dialog(model);
        dialog.show();
        QTest::keyClicks(control<QLineEdit>(dialog, 204), QStringLiteral("typed"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Escape ends with 0, unlike the Cancel button's 2, so callers comparing results must
        // allow for both.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(model.note().isEmpty());
    }
};

// The moc include after this is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestWordDialog)
#include "tst_worddialog.moc"
