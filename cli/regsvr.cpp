// regsvr: registers or unregisters a component library file.
#include "platform/loader/Library.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    bool unregister = false;
    bool quiet = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-u") || !std::strcmp(argv[i], "--unregister"))
            unregister = true;
        else if (!std::strcmp(argv[i], "-s") || !std::strcmp(argv[i], "--silent"))
            quiet = true;
        else if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::puts(
                "usage: regsvr [-u] [-s] LIBRARY\n"
                "  registers the component library LIBRARY (with -u: removes its registration)\n"
                "  -s  print nothing on success");
            return 0;
        } else if (!file && argv[i][0] != '-')
            file = argv[i];
        else {
            std::fprintf(stderr,
                         "regsvr: unexpected argument %s\nusage: regsvr [-u] [-s] LIBRARY\n",
                         argv[i]);
            return 2;
        }
    }
    if (!file) {
        std::fputs("usage: regsvr [-u] [-s] LIBRARY\n", stderr);
        return 2;
    }
    loader::Library lib(QString::fromLocal8Bit(file));
    if (!lib.isLoaded()) {
        std::fprintf(stderr, "regsvr: %s\n", lib.error().toLocal8Bit().constData());
        return 1;
    }
    const com::HRESULT hr = unregister ? lib.unregisterServer() : lib.registerServer();
    if (com::failed(hr)) {
        std::fprintf(stderr, "regsvr: %s failed in %s (0x%08x)\n",
                     unregister ? "DllUnregisterServer" : "DllRegisterServer",
                     lib.path().toLocal8Bit().constData(), unsigned(hr));
        return 1;
    }
    if (!quiet)
        std::printf("%s succeeded in %s\n",
                    unregister ? "DllUnregisterServer" : "DllRegisterServer",
                    lib.path().toLocal8Bit().constData());
    return 0;
}
