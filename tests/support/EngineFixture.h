#pragma once

// Start-up and script helpers for the tests and benchmarks that run the browser engine.
#include <QCoreApplication>
#include <QVariant>
#include <QWebEnginePage>
#include <QtCore/qtestsupport_core.h>
#include <memory>
#include <unistd.h>

namespace dvtest {

// Before the application object: the engine's sandbox cannot run as root (elsewhere it
// stays on), and the views of a process share one GL context.
inline void prepareEngine() {
    if (geteuid() == 0) {
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Runs code in the page's main frame and gives its result; an invalid value, with a
// warning, when the page has not answered within timeoutMs. The answer's slot outlives
// this call: a page may still answer after it gave up.
inline QVariant runScript(QWebEnginePage* page, const QString& code, int timeoutMs = 20000) {
    struct Answer {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(code, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, timeoutMs))
        qWarning("script did not answer: %s", qPrintable(code));
    return answer->value;
}

} // namespace dvtest
