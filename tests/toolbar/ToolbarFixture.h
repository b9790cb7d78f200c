/*
 * Gives a toolbar test a complete small world: shared library objects, a temporary library folder,
 * recorded user interface calls, a fake browser and a host window. A test that needs stored
 * cyphers at start-up writes them before make() creates the toolbar. The toolbar asks the
 * installed creator for its objects, and that creator answers from the same TestLibrary the test
 * reads afterwards. Actions go in through select() and command(); results come out of the archive,
 * the browser and the recorded messages.
 */
#pragma once

#include "archive/XDatabase.h"
#include "core/Gematria.h"
#include "cypherdb/CypherDatabase.h"
#include "navigation/Browser.h"
#include "support/ScopedLibrary.h"
#include "support/TestBrowser.h"
#include "support/UploadFixture.h"
#include "toolbar/ToolbarWindow.h"

#include <QComboBox>
#include <QWidget>

// The library's shared objects for one test, as the module's class objects hand them out:
// one carrier, one archive and one cypher database; a new built-in cypher each time.
struct TestLibrary {
    com::ComPtr<dv::Browser> carrier = com::ComObject<dv::IBrowser>::make<dv::Browser>();
    com::ComPtr<dv::XDatabase> archive = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
    com::ComPtr<dv::CypherDatabase> cyphers =
        com::ComObject<dv::ICypherDatabase>::make<dv::CypherDatabase>();

    com::HRESULT create(const com::Guid& clsid, const com::Guid& iid, void** ppv) {
        // The temporary pointer drops its reference at the end of the statement, so the one
        // QueryInterface added is the caller's alone.
        if (clsid == dv::CLSID_Gematria)
            return com::ComObject<dv::IGematria>::make<dv::Gematria>()->QueryInterface(iid, ppv);
        if (clsid == dv::CLSID_Browser)
            return carrier->QueryInterface(iid, ppv);
        if (clsid == dv::CLSID_XDatabase)
            return archive->QueryInterface(iid, ppv);
        if (clsid == dv::CLSID_CypherDatabase)
            return cyphers->QueryInterface(iid, ppv);
        return com::CLASS_E_CLASSNOTAVAILABLE;
    }
};

// A toolbar over a temporary library folder with headless UI services and its own
// settings, created in a host window 600 pixels wide.
struct ToolbarFixture {
    SettingsHome settings;
    QTemporaryDir dir;
    ui::ScopedHeadlessUi ui;
    TestLibrary library;
    // Members are built in this order: dir must exist before libraryPath() is called here, and
    // library must outlive the creator that calls into it. The lambda holds this, so the fixture
    // must stay where it was built.
    ScopedLibrary installed{libraryPath(), [this](const com::Guid& c, const com::Guid& i,
                                                  void** p) { return library.create(c, i, p); }};
    com::ComPtr<TestBrowser> browser = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
    QWidget host;
    // Declared last and so destroyed first, while its host, browser and library objects still
    // exist.
    std::unique_ptr<dv::ToolbarWindow> toolbar;

    QString libraryPath() const { return dir.filePath(QStringLiteral("libombrel.so")); }

    // Writes the cypher database with a cypher per name (A = 1, B = 2 ... in each).
    void writeCyphers(const QStringList& names) { writeCyphersIn(dir.path(), names); }
    void writeCyphersIn(const QString& folder, const QStringList& names) {
        // Names go in unescaped, so they must hold no XML markup characters.
        QByteArray xml = "<?xml version=\"1.0\"?><root xmlns=\"x-schema:CypherSchema.xml\">";
        for (const QString& name : names)
            xml += "<Cypher Name=\"" + name.toUtf8() +
                   "\"><Content Alpha=\"A\" Value=\"1\"/><Content Alpha=\"a\" Value=\"1\"/>"
                   "<Content Alpha=\"B\" Value=\"2\"/><Content Alpha=\"b\" Value=\"2\"/>"
                   "</Cypher>";
        ArchiveFixture::write(folder + QStringLiteral("/CypherDB.xml"), xml + "</root>");
    }

    void make(bool withBrowser = true) {
        toolbar = std::make_unique<dv::ToolbarWindow>();
        host.resize(600, 30);
        toolbar->create(&host, QRect(0, 0, 600, 30));
        host.show();
        if (withBrowser)
            toolbar->setBrowser(browser.get());
    }

    void select(const QString& type, const QString& text) {
        browser->selectionType = type;
        browser->selectionText = text;
    }
    void command(int id) {
        bool handled = false;
        toolbar->handleMessage(dv::wm::Command, dv::commandParam(id), 0, &handled);
    }
    QString current() {
        QString text;
        library.archive->get_CurrentText(&text);
        return text;
    }
    std::int32_t numeric() {
        std::int32_t v = 0;
        library.archive->get_NumericEquivalent(&v);
        return v;
    }
    QStringList listItems() const {
        QStringList out;
        for (int i = 0; i < toolbar->cypherList()->count(); ++i)
            out << toolbar->cypherList()->itemText(i);
        return out;
    }
    // The # before the resource number is percent-encoded: page 220 ends in "/%23220".
    QString page(int n) const {
        return QStringLiteral("res://") + libraryPath() + "/%23" + QString::number(n);
    }
};
