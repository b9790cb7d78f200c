// dodevavovo-native-host: the browsers' way to the stores. Chromium and Firefox start it
// for our extension and talk to it in native messaging frames on standard input and output;
// it answers each request through the component library, as numyx and the toolbar work.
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
    if (argc > 1 && (argv[1] == std::string_view("--help") || argv[1] == std::string_view("-h"))) {
        std::fputs("usage: dodevavovo-native-host\n"
                   "Started by Chromium or Firefox for the DodevAvovo extension; it speaks the\n"
                   "browsers' native messaging on standard input and output. 'numyx\n"
                   "register-browsers' tells the browsers where it is.\n",
                   stderr);
        return 0;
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
