// dodevavovo-regsvr: registers or unregisters a component library file.
#include "platform/loader/LoadedLibrary.h"
#include "platform/registry/Registry.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>

namespace {

// Whether a band under the browser's Toolbar key is served by the library at path.
bool servesABand(const QString& path) {
    // Resolves links and relative parts, so two spellings of one file compare equal. It is empty
    // for a file that does not exist, which the test below turns away; otherwise it would match an
    // entry whose own file is gone.
    const QString library = QFileInfo(path).canonicalFilePath();
    reg::Key toolbar;
    QStringList clsids;
    // The key is kept on purpose as it stands: the library's registration writes there.
    if (library.isEmpty() ||
        reg::Key::open(reg::Root::LocalMachine,
                       QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar"),
                       reg::Access::Read, &toolbar) != reg::ERROR_SUCCESS ||
        toolbar.valueNames(&clsids) != reg::ERROR_SUCCESS)
        return false;
    // The value names are the class ids of the bands. One whose server key or file entry cannot be
    // read is passed over, and the search goes on with the next.
    for (const QString& clsid : clsids) {
        reg::Key server;
        reg::Value file;
        if (reg::Key::open(reg::Root::ClassesRoot,
                           QStringLiteral("CLSID\\%1\\InprocServer32").arg(clsid),
                           reg::Access::Read, &server) == reg::ERROR_SUCCESS &&
            server.queryValue(QString(), &file) == reg::ERROR_SUCCESS &&
            QFileInfo(file.toString()).canonicalFilePath() == library)
            return true;
    }
    return false;
}

} // namespace

// Exits with 0 on success, 1 when the load, the registration or the query fails, and 2 on a usage
// error. Arguments are read left to right, so --help answers only if nothing before it was
// refused.
int main(int argc, char** argv) {
    bool unregister = false;
    bool query = false;
    bool quiet = false;
    // Points into argv, which lasts as long as the program.
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-u") || !std::strcmp(argv[i], "--unregister"))
            unregister = true;
        else if (!std::strcmp(argv[i], "-s") || !std::strcmp(argv[i], "--silent"))
            quiet = true;
        else if (!std::strcmp(argv[i], "-q") || !std::strcmp(argv[i], "--query"))
            query = true;
        else if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::puts(
                "usage: dodevavovo-regsvr [-u] [-s] LIBRARY | dodevavovo-regsvr -q LIBRARY\n"
                "  registers the component library LIBRARY (with -u: removes its registration)\n"
                "  -s  print nothing on success\n"
                "  -q  succeed (exit 0) when the browser's toolbar names a band of LIBRARY,\n"
                "      fail (exit 1) otherwise; changes nothing");
            return 0;
        } else if (!file && argv[i][0] != '-')
            file = argv[i];
        else {
            // Reached by an unknown option and by a second file name. A library whose name starts
            // with '-' has to be given with a folder in front, such as ./-name.
            std::fprintf(stderr,
                         "dodevavovo-regsvr: unexpected argument %s\nusage: dodevavovo-regsvr [-u] "
                         "[-s] LIBRARY\n",
                         argv[i]);
            return 2;
        }
    }
    if (!file) {
        std::fputs("usage: dodevavovo-regsvr [-u] [-s] LIBRARY\n", stderr);
        return 2;
    }
    // Answered from the registry without loading the library; -u and -s have no effect here.
    if (query)
        return servesABand(QString::fromLocal8Bit(file)) ? 0 : 1;
    const auto loaded = loader::Library::load(QString::fromLocal8Bit(file));
    if (!loaded) {
        std::fprintf(stderr, "dodevavovo-regsvr: %s\n",
                     loaded.error().text.toLocal8Bit().constData());
        return 1;
    }
    // The reference is good only while loaded is in scope, here to the end of main.
    loader::Library& lib = **loaded;
    const com::HRESULT hr = unregister ? lib.unregisterServer() : lib.registerServer();
    if (com::failed(hr)) {
        std::fprintf(stderr, "dodevavovo-regsvr: %s failed in %s (%s)\n",
                     unregister ? "DllUnregisterServer" : "DllRegisterServer",
                     lib.path().toLocal8Bit().constData(), qPrintable(com::hexStatus(hr)));
        return 1;
    }
    // -s silences this line alone; the failures above are still written to stderr.
    if (!quiet)
        std::printf("%s succeeded in %s\n",
                    unregister ? "DllUnregisterServer" : "DllRegisterServer",
                    lib.path().toLocal8Bit().constData());
    return 0;
}
