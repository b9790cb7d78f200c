/*
 * Drives the cypher edit dialog and the value dialog it opens, checking their layout, texts and
 * results. Each test builds a CypherEditModel over the first child of a small XML document and
 * puts a CypherEditDialog on top of it. Controls are found by numeric id, and clicks go through
 * QTest. Where a click or exec() blocks in a modal loop, a zero timer is queued beforehand to act
 * from inside that loop.
 */
#include "cypherdb/views/CypherDialogs.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/ui/qt/QtUi.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace dv;

namespace {
// The two entries differ in letter case, so the tests show that "A" and "a" stay separate rows.
const char* kCypher = "<root><Cypher Name=\"Hebrew\"><Content Alpha=\"A\" Value=\"1\"/>"
                      "<Content Alpha=\"a\" Value=\"2\"/></Cypher></root>";

// Relies on the dialogs naming each control "ctl" plus its id, for example ctl209. The result is
// null when the id is absent or the widget is not a W.
template <class W> W* control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QStringLiteral("ctl%1").arg(id));
}
QStringList items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}
} // namespace

class TestCypherDialogs : public QObject {
    Q_OBJECT
private slots:
    void editDialogControls() {
        xml::Document doc;
        QVERIFY(doc.loadXml(QByteArray(kCypher)));
        CypherEditModel model(doc.documentElement().childElements()[0]);
        CypherEditDialog dialog(model);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Cypher Edit Dialog"));
        // The expected size is converted from dialog units with the dialog's own font, so the
        // check does not depend on one fixed font.
        QCOMPARE(dialog.size(),
                 ui::dialogUnitsToPixels(dialog.font(), QRect(0, 0, 211, 193)).size());
        QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("Cypher Name:"));
        QCOMPARE(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("Values"));
        auto* name = control<QLineEdit>(dialog, 209);
        QVERIFY(name && name->isReadOnly());
        QCOMPARE(name->text(), QStringLiteral("Hebrew"));
        auto* list = control<QListWidget>(dialog, 210);
        QVERIFY(list);
        QCOMPARE(list->geometry(), ui::dialogUnitsToPixels(dialog.font(), QRect(21, 50, 96, 95)));
        QCOMPARE(items(list), (QStringList{"A,1", "a,2"}));
        QCOMPARE(control<QPushButton>(dialog, 211)->text(), QStringLiteral("Change"));
        QVERIFY(control<QPushButton>(dialog, 1)->isDefault());
        QCOMPARE(control<QPushButton>(dialog, 2)->text(), QStringLiteral("Cancel"));
    }

    void changeThroughTheRealDialogs() {
        // The value dialog is the real one; only the warning box is answered by the test.
        auto previous = ui::setServices(std::make_unique<ui::QtUi>());
        registerCypherDialogViews();
        xml::Document doc;
        QVERIFY(doc.loadXml(QByteArray(kCypher)));
        CypherEditModel model(doc.documentElement().childElements()[0]);
        CypherEditDialog dialog(model);
        dialog.show();
        auto* list = control<QListWidget>(dialog, 210);
        list->setCurrentRow(1);
        // Queued before the click because the click does not return while the value dialog is
        // open. The timer fires in that dialog's event loop, where it is the active modal widget,
        // and closing it here lets the click below return.
        QTimer::singleShot(0, [] {
            auto* value = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(value);
            QCOMPARE(value->windowTitle(), QStringLiteral("Edit"));
            QCOMPARE(control<QLineEdit>(*value, 206)->text(), QStringLiteral("a"));
            auto* edit = control<QLineEdit>(*value, 207);
            QCOMPARE(edit->text(), QStringLiteral("2"));
            edit->setText(QStringLiteral("-7"));
            QTest::mouseClick(control<QPushButton>(*value, 1), Qt::LeftButton);
        });
        QTest::mouseClick(control<QPushButton>(dialog, 211), Qt::LeftButton);
        // Only row 1 changes, from "a,2" to "a,-7": a negative value is accepted, and the list
        // ends with no selection.
        QCOMPARE(items(list), (QStringList{"A,1", "a,-7"}));
        QVERIFY(list->selectedItems().isEmpty());
        ui::setServices(std::move(previous));
    }

    // With no row selected, Change must give one warning owned by the list and open no value
    // dialog. The headless services record both.
    void changeWithNothingSelected() {
        ui::ScopedHeadlessUi headless;
        xml::Document doc;
        QVERIFY(doc.loadXml(QByteArray(kCypher)));
        CypherEditModel model(doc.documentElement().childElements()[0]);
        CypherEditDialog dialog(model);
        QTest::mouseClick(control<QPushButton>(dialog, 211), Qt::LeftButton);
        QCOMPARE(headless->messages.size(), size_t(1));
        QCOMPARE(headless->messages[0].caption, QStringLiteral("Warning"));
        QCOMPARE(headless->messages[0].owner, ui::handleOf(control<QListWidget>(dialog, 210)));
        QVERIFY(headless->dialogsShown.empty());
    }

    void buttonsCloseWithTheirIds() {
        xml::Document doc;
        QVERIFY(doc.loadXml(QByteArray(kCypher)));
        CypherEditModel model(doc.documentElement().childElements()[0]);
        // exec() must return the id of the clicked button, and a new dialog is built for each id.
        for (int id : {ui::kIdOk, ui::kIdCancel}) {
            CypherEditDialog dialog(model);
            QTimer::singleShot(
                0, [&] { QTest::mouseClick(control<QPushButton>(dialog, id), Qt::LeftButton); });
            QCOMPARE(dialog.exec(), id);
        }
        ValueEditModel value("A", "1");
        ValueDialog v(value);
        QCOMPARE(v.windowTitle(), QStringLiteral("Edit"));
        // The box is filled once and the dialog run twice. Cancel leaves the model at "1"; OK then
        // stores the text still in the box, cut from 150 characters to 99.
        control<QLineEdit>(v, 207)->setText(QString(150, '5'));
        QTimer::singleShot(
            0, [&] { QTest::mouseClick(control<QPushButton>(v, ui::kIdCancel), Qt::LeftButton); });
        QCOMPARE(v.exec(), ui::kIdCancel);
        QCOMPARE(value.value(), QStringLiteral("1"));
        QTimer::singleShot(
            0, [&] { QTest::mouseClick(control<QPushButton>(v, ui::kIdOk), Qt::LeftButton); });
        QCOMPARE(v.exec(), ui::kIdOk);
        QCOMPARE(value.value(), QString(99, '5'));
    }
};

// The tests create real widgets, so they need the QApplication that this main sets up.
QTEST_MAIN(TestCypherDialogs)
#include "tst_cypherdialogs.moc"
