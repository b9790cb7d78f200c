// dodevavovo-native-host: the browsers' way to the stores. Chromium and Firefox start it
// for our extension and talk to it in native messaging frames on standard input and output;
// it answers each request through the component library, as numyx and the toolbar work.
#include "BrowserHosts.h"
#include "Messages.h"
#include "NativeHost.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    // Standard output carries the frames alone: anything else that writes to it (a library's
    // diagnostics) goes to standard error instead.
    const int frames = dup(STDOUT_FILENO);
    std::FILE* out = frames >= 0 ? fdopen(frames, "wb") : nullptr;
    if (!out || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fputs("dodevavovo-native-host: cannot set up standard output\n", stderr);
        return 1;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dodevavovo-native-host"));
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::fputs("usage: dodevavovo-native-host\n"
                   "       dodevavovo-native-host --manifest chromium|firefox PATH\n"
                   "Started by Chromium or Firefox for the DodevAvovo extension; it speaks the\n"
                   "browsers' native messaging on standard input and output. 'numyx\n"
                   "register-browsers' tells the browsers where it is; --manifest writes the\n"
                   "host manifest naming the host at PATH (for packages).\n",
                   stderr);
        return 0;
    }
    if (first == "--manifest") {
        namespace hosts = dv::browserhosts;
        const std::string_view browser = argc > 2 ? argv[2] : "";
        if (argc != 4 || (browser != "chromium" && browser != "firefox")) {
            std::fputs("usage: dodevavovo-native-host --manifest chromium|firefox PATH\n", stderr);
            return 2;
        }
        const QByteArray m = hosts::manifest(browser == "chromium" ? hosts::Browser::Chromium
                                                                   : hosts::Browser::Firefox,
                                             QString::fromLocal8Bit(argv[3]));
        return std::fwrite(m.constData(), 1, std::size_t(m.size()), out) == std::size_t(m.size()) &&
                       std::fflush(out) == 0
                   ? 0
                   : 1;
    }
    dv::nativehost::NativeHost host(loader::defaultLibraryPath());
    for (;;) {
        const dv::nativehost::Frame f = dv::nativehost::readFrame(stdin);
        if (f.kind == dv::nativehost::Frame::End)
            return 0;
        if (f.kind == dv::nativehost::Frame::Cut) {
            std::fputs("dodevavovo-native-host: the input ended inside a message\n", stderr);
            return 1;
        }
        const QByteArray reply = f.kind == dv::nativehost::Frame::TooLarge
                                     ? dv::nativehost::NativeHost::tooLarge(f.length)
                                     : host.reply(f.body);
        if (!dv::nativehost::writeFrame(out, reply))
            return 0;
    }
}
