#pragma once

#include "TestBand.h"
#include "platform/registry/Registry.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>

// Registers bands in a registry of its own (a temporary XDG_CONFIG_HOME).
struct BandRegistryHome {
    QTemporaryDir dir;
    BandRegistryHome() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path())); }
    ~BandRegistryHome() { qunsetenv("XDG_CONFIG_HOME"); }

    // Names clsid under the browser's Toolbar key; a null library writes no
    // InprocServer32 key.
    static void registerBand(const com::Guid& clsid, const QString& name, const QString& library) {
        reg::Key toolbar;
        QCOMPARE(reg::Key::create(reg::Root::LocalMachine,
                                  QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar"),
                                  &toolbar),
                 reg::ERROR_SUCCESS);
        QCOMPARE(toolbar.setValue(clsid.toString(), reg::Value::binary({})), reg::ERROR_SUCCESS);
        const QString classKey = QStringLiteral("CLSID\\") + clsid.toString();
        reg::Key key;
        QCOMPARE(reg::Key::create(reg::Root::ClassesRoot, classKey, &key), reg::ERROR_SUCCESS);
        QCOMPARE(key.setValue(QString(), reg::Value::string(name)), reg::ERROR_SUCCESS);
        if (library.isNull())
            return;
        QCOMPARE(reg::Key::create(reg::Root::ClassesRoot, classKey + "\\InprocServer32", &key),
                 reg::ERROR_SUCCESS);
        QCOMPARE(key.setValue(QString(), reg::Value::string(library)), reg::ERROR_SUCCESS);
    }
};

inline QString testBandPath() {
    return QStringLiteral(DV_TESTBAND_PATH);
}

// The test band library while it is loaded; it reads the band's log of calls.
class TestBandLibrary {
public:
    static bool isLoaded() {
        void* h = dlopen(DV_TESTBAND_PATH, RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    }
    // Every call the band got since the last clear; empty when the library is not loaded.
    static QStringList log() {
        QStringList lines;
        if (void* h = dlopen(DV_TESTBAND_PATH, RTLD_NOW | RTLD_NOLOAD)) {
            if (auto fn = reinterpret_cast<TestBandLogFn>(dlsym(h, "TestBandLog")))
                lines = QString::fromUtf8(fn()).split('\n', Qt::SkipEmptyParts);
            dlclose(h);
        }
        return lines;
    }
    static void clearLog() {
        if (void* h = dlopen(DV_TESTBAND_PATH, RTLD_NOW | RTLD_NOLOAD)) {
            if (auto fn = reinterpret_cast<TestBandClearLogFn>(dlsym(h, "TestBandClearLog")))
                fn();
            dlclose(h);
        }
    }
};
