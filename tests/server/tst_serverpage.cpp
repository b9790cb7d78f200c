// The search page in the real browser engine: stored markup stays text, the page needs no
// script, long words stay inside the window, and a picture of it can be kept.
#include "ServerFixture.h"
#include "support/EngineFixture.h"

#include <QApplication>
#include <QImage>
#include <QWebEngineView>
#include <QtTest>

using namespace dvtest;

class TestServerPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void pageInTheEngine() {
        ServerProcess server;
        QVERIFY(server.start());
        const QList<QByteArray> uploads = {
            "word=Gematria&value=74&cypher=GoN&note=found+in+a+psalm",
            "word=%3Cb%3Ebold%3C%2Fb%3E&value=74&cypher=GoN&note=%3Cimg+src%3Dx+onerror%3Dalert(1)%"
            "3E",
            "word=" + QByteArray(300, 'w') + "&value=74&cypher=Hebrew&note=",
            "word=other&value=12&cypher=GoN&note="};
        for (const QByteArray& q : uploads)
            QCOMPARE(httpGet(server.upload(q)).status, 200L);

        QWebEngineView view;
        view.resize(1000, 700);
        view.show();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(QUrl(QString::fromLatin1(server.url("/?value=74"))));
        QVERIFY(loaded.wait(60000));
        QCOMPARE(loaded.first().first().toBool(), true);
        QWebEnginePage* page = view.page();

        QCOMPARE(runScript(page, "document.querySelectorAll('td.word').length").toInt(), 3);
        QCOMPARE(runScript(page, "document.querySelectorAll('td.word')[1].textContent").toString(),
                 QStringLiteral("<b>bold</b>"));
        QCOMPARE(runScript(page, "document.querySelectorAll('td b, td img').length").toInt(), 0);
        QCOMPARE(runScript(page, "document.scripts.length").toInt(), 0);
        QCOMPARE(runScript(page, "document.querySelector('h2').textContent").toString(),
                 QStringLiteral("Words of value 74"));
        // A 300-letter word wraps instead of widening the page.
        QVERIFY(
            runScript(page, "document.documentElement.scrollWidth <= window.innerWidth").toBool());

        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Painted: more than the background colour.
        QImage shot;
        const auto painted = [&] {
            shot = view.grab().toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); y += 7)
                for (int x = 0; x < shot.width(); x += 7)
                    colours.insert(shot.pixel(x, y));
            return colours.size() > 8;
        };
        QVERIFY(QTest::qWaitFor(painted, 20000));
        QCOMPARE(shot.size(), QSize(1000, 700));
        // DV_SCREENSHOTS=folder keeps the picture for a look by eye.
        if (const QString folder = qEnvironmentVariable("DV_SCREENSHOTS"); !folder.isEmpty())
            QVERIFY(shot.save(folder + "/server-page.png"));

        // Searching needs no script: the form is a plain GET, and the links are addresses.
        QCOMPARE(runScript(page, "document.querySelector('form').method").toString(),
                 QStringLiteral("get"));
        const QString hebrew =
            runScript(page, "[...document.querySelectorAll('a')].find(a => a.textContent == "
                            "'Hebrew').href")
                .toString();
        QCOMPARE(QUrl(hebrew).query(), QStringLiteral("cypher=Hebrew"));
        view.load(QUrl(hebrew));
        QVERIFY(loaded.wait(60000));
        QCOMPARE(runScript(page, "document.querySelectorAll('td.word').length").toInt(), 1);
    }

    void cleanupTestCase() { curl_global_cleanup(); }
};

int main(int argc, char** argv) {
    dvtest::prepareEngine();
    QApplication app(argc, argv);
    TestServerPage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serverpage.moc"
