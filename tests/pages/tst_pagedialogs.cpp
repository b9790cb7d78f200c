/*
 * Checks two dialogs against their models: where controls sit, which button is the default, and
 * which texts the model holds once a dialog closes. Layout cases build a dialog without showing it
 * and compare its geometry with template rectangles converted to pixels. Answer cases show the
 * dialog, send keys or clicks, then read its result and the model. The last case goes through
 * QtUi::runModal instead, so the view is registered first and a timer plays the user while that
 * call blocks.
 */
#include "pages/views/PageDialogViews.h"
#include "platform/ui/qt/QtUi.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace dv;

namespace {
// Looks the control up by object name, so id 206 means a child called "ctl206". The result is null
// when no child has both that name and the type W.
template <class W> W* control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QStringLiteral("ctl%1").arg(id));
}
// Converts with the dialog's own font, so the expected pixels follow whatever font the test
// machine uses.
QRect units(QWidget& dialog, int x, int y, int w, int h) {
    return ui::dialogUnitsToPixels(dialog.font(), QRect(x, y, w, h));
}
} // namespace

// Qt Test pairs a slot ending in _data with the slot of the same name without it. The columns must
// match the QFETCH names and types there.
class TestPageDialogs : public QObject {
    Q_OBJECT
private slots:
    void cypherNameDialog() {
        CypherNameModel model;
        CypherNameDialog dialog(model);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Cypher Name Dialog"));
        QCOMPARE(dialog.size(), units(dialog, 0, 0, 274, 70).size());
        // Without a name, findChild takes whichever label it meets first, so adding a second label
        // to this dialog means this lookup needs a name.
        auto* label = dialog.findChild<QLabel*>();
        QCOMPARE(label->text(), QStringLiteral("Enter the name of the cypher:"));
        QCOMPARE(label->geometry(), units(dialog, 9, 17, 121, 16));
        auto* name = control<QLineEdit>(dialog, 206);
        QCOMPARE(name->geometry(), units(dialog, 143, 12, 118, 16));
        QVERIFY(name->text().isEmpty());
        QVERIFY(control<QPushButton>(dialog, ui::kIdOk)->isDefault());
        QCOMPARE(control<QPushButton>(dialog, ui::kIdCancel)->geometry(),
                 units(dialog, 147, 41, 50, 14));
    }

    // Typed text reaches the model on OK only, as typed and at most 259 characters.
    void cypherNameAnswers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("OK keeps blanks") << " Hebrew " << ui::kIdOk << " Hebrew ";
        QTest::newRow("OK with nothing typed") << "" << ui::kIdOk << "";
        QTest::newRow("long name") << QString(300, 'x') << ui::kIdOk << QString(259, 'x');
        // The model starts without a name, so anything but an empty result here would be typed
        // text that got past Cancel.
        QTest::newRow("Cancel") << "Hebrew" << ui::kIdCancel << "";
    }
    void cypherNameAnswers() {
        QFETCH(QString, typed);
        QFETCH(int, button);
        QFETCH(QString, name);
        CypherNameModel model;
        CypherNameDialog dialog(model);
        dialog.show();
        auto* box = control<QLineEdit>(dialog, 206);
        box->setFocus();
        QTest::keyClicks(box, typed);
        QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
        // The dialog closes with the id of the clicked button as its result, which lets one column
        // serve as both input and expectation.
        QCOMPARE(dialog.result(), button);
        QCOMPARE(model.name(), name);
    }

    // The box starts with the proposed name selected: Enter takes it, typing replaces it.
    void cypherNameProposed_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("Enter") << ""
                               << "English Ordinal";
        QTest::newRow("typed over it") << "Mine"
                                       << "Mine";
    }
    void cypherNameProposed() {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        CypherNameModel model(QStringLiteral("English Ordinal"));
        CypherNameDialog dialog(model);
        dialog.show();
        // A widget gets the focus only in an active window, so reading focusWidget() before this
        // wait could give null.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* box = control<QLineEdit>(dialog, 206);
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(box->selectedText(), QStringLiteral("English Ordinal"));
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(dialog.result(), ui::kIdOk);
        QCOMPARE(model.name(), name);
    }

    void editDialog() {
        EditModel model("Server", "http://old/", "Page", "old.asp");
        EditDialog dialog(model);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit"));
        QCOMPARE(dialog.size(), units(dialog, 0, 0, 335, 111).size());
        // The model's four constructor arguments fill controls 206 to 209 in the same order:
        // label, value, label, value.
        const std::pair<int, QString> boxes[] = {
            {206, "Server"}, {207, "http://old/"}, {208, "Page"}, {209, "old.asp"}};
        for (const auto& [id, text] : boxes) {
            auto* box = control<QLineEdit>(dialog, id);
            QVERIFY(box);
            QCOMPARE(box->text(), text);
            // The labels are read-only boxes without a border; the values are editable.
            QCOMPARE(box->isReadOnly(), id == 206 || id == 208);
            QCOMPARE(box->hasFrame(), id == 207 || id == 209);
        }
        QCOMPARE(control<QLineEdit>(dialog, 209)->geometry(), units(dialog, 91, 30, 224, 14));
        auto* warning = dialog.findChild<QLabel*>();
        QCOMPARE(
            warning->text(),
            QStringLiteral(
                "Warning:  Changing the server name will cause all of your words to be resent"));
        // At the template's place, grown when the font needs more room to show it whole.
        const QRect place = units(dialog, 71, 55, 245, 10);
        QCOMPARE(warning->geometry().top(), place.top());
        QVERIFY(warning->geometry().left() <= place.left());
        // The width may stop 20 pixels short of the dialog's when the font is very wide: with a
        // 600 pixel dialog and a 700 pixel hint, 580 is enough.
        QVERIFY(warning->width() >= std::min(warning->sizeHint().width(), dialog.width() - 20));
        // QRect::right() is left + width - 1, the last pixel column, hence the strict comparison.
        QVERIFY(warning->geometry().right() < dialog.width());
        QVERIFY(control<QPushButton>(dialog, ui::kIdOk)->isDefault());
        // Pictures are written only when the variable names a folder; grab() renders a dialog that
        // was never shown.
        if (const QString folder = qEnvironmentVariable("DV_SCREENSHOTS"); !folder.isEmpty()) {
            dialog.grab().save(folder + "/dialog-148.png");
            CypherNameModel name;
            CypherNameDialog(name).grab().save(folder + "/dialog-153.png");
        }
    }

    void editAnswersThroughTheUiServices_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Esc") << false;
    }
    void editAnswersThroughTheUiServices() {
        QFETCH(bool, ok);
        ui::QtUi qt;
        registerPageDialogViews();
        EditModel model("Server", "http://old/", "Page", "old.asp");
        // Queued before runModal because that call blocks: the timer fires once the dialog's event
        // loop is running.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* server = control<QLineEdit>(*dialog, 207);
            server->selectAll();
            QTest::keyClicks(server, "http://127.0.0.1/");
            if (ok)
                QTest::mouseClick(control<QPushButton>(*dialog, ui::kIdOk), Qt::LeftButton);
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Esc has to give the same id as the Cancel button.
        QCOMPARE(qt.runModal(model, 0), ok ? ui::kIdOk : ui::kIdCancel);
        QCOMPARE(model.firstValue(), ok ? QString("http://127.0.0.1/") : QString("http://old/"));
        QCOMPARE(model.secondValue(), QStringLiteral("old.asp"));
    }
};

// Widgets need the QApplication that this macro creates. The .moc include follows because the
// Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestPageDialogs)
#include "tst_pagedialogs.moc"
