// dodevavovo: the browser that hosts the toolbar band and the library's pages.
#include "BrowserSession.h"
#include "MainWindow.h"
#include "ResScheme.h"
#include "bands/BandHost.h"
#include "bands/FirstStart.h"
#include "platform/loader/LoadedLibrary.h"
#include "platform/module/Locations.h"
#include "web/StartPage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool asksOnlyForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* flag : {"-h", "--help", "-help", "-v", "--version", "--help-all"})
            if (std::strcmp(argv[i], flag) == 0)
                return true;
    return false;
}

// Chromium's sandbox refuses to run as root: turn it off, and say so.
void disableSandboxForRoot() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--no-sandbox"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    std::fputs("dodevavovo: warning: running as root, so the page sandbox is off; "
               "run as an ordinary user to keep it\n",
               stderr);
}

bool asksForVerbose(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--verbose") == 0)
            return true;
    return false;
}

QtMessageHandler g_defaultHandler = nullptr;

// Standard error carries our own warnings: the engine's start-up report, its GPU notes
// and the pages' console lines stay out of it unless --verbose asks for them.
void ourMessagesOnly(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool ours = (context.category && std::strncmp(context.category, "dodevavovo", 10) == 0) ||
                      text.startsWith(QLatin1String("dodevavovo:"));
    if (ours || type == QtFatalMsg)
        g_defaultHandler(type, context, text);
}

void quietEngine() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Chromium's own log lines (its errors about the GPU, for one) go to standard error.
    if (!flags.contains("--log-level"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --log-level=3").trimmed());
    g_defaultHandler = qInstallMessageHandler(ourMessagesOnly);
}

void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("A web browser with the DodevAvovo gematria toolbar."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("verbose"),
        QStringLiteral("Also show the browser engine's messages on standard error.")));
    parser.addPositionalArgument(QStringLiteral("URL"),
                                 QStringLiteral("The address to open (without a scheme: http)."));
}

// An installed browser brings its toolbar along: the first start registers the installed
// library for the user. A build tree is registered by scripts/run instead.
void registerInstalledToolbar() {
    const QString library = loader::defaultLibraryPath();
    if (!dv::isInstalledLibraryFolder(QFileInfo(library).absolutePath()))
        return;
    const auto registered = host::registerToolbarOnFirstStart(library);
    if (!registered)
        std::fprintf(stderr, "dodevavovo: the toolbar could not be registered: %s\n",
                     registered.error().text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("dodevavovo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DV_VERSION));
    if (asksOnlyForText(argc, argv)) {
        // Text only: no display and no engine needed.
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        describe(parser);
        parser.process(app);
        return 0;
    }
    if (!asksForVerbose(argc, argv))
        quietEngine();
    if (geteuid() == 0)
        disableSandboxForRoot();
    host::registerResScheme();
    QApplication app(argc, argv);
    // Desktops match the window to its launcher and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.dodevavovo.DodevAvovo"));
    QCommandLineParser parser;
    describe(parser);
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() > 1) {
        std::fputs("dodevavovo: give at most one address\n", stderr);
        return 2;
    }

    registerInstalledToolbar();
    int status = 0;
    {
        host::BrowserSession session;
        // A blank argument (as a launcher may pass) means no address.
        const QString typed = args.isEmpty() ? QString() : args.front().trimmed();
        const QUrl start = typed.isEmpty() ? host::startPageUrl() : host::urlFromUserText(typed);
        session.newWindow(start)->show();
        status = app.exec();
    }
    // The windows, their page controls and the profile are gone: the bands are released
    // and the libraries unloaded while the application object still stands.
    host::shutdownBands();
    return status;
}
