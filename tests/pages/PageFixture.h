/*
 * Builds the surroundings a page object needs and offers short helpers to fill and inspect them.
 * Page objects get their stores and the carrier through the library's creator, which hands out the
 * fixture's own instances, so a test can change a store directly and see what the page makes of
 * it. Dialog answers are queued before the call that opens the dialog. Calls to page objects go by
 * name through IDispatch.
 */
#pragma once

#include "PageList.h"
#include "archive/XDatabase.h"
#include "cypherdb/CypherDatabase.h"
#include "navigation/Browser.h"
#include "platform/ui/HeadlessUi.h"
#include "support/ScopedLibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The page objects' world: a real archive and cypher database in a temporary folder,
// per-test settings, headless UI services, the shared Browser carrier and one list.
struct PageFixture {
    // Declared first, so the folder is removed only after the stores that were opened in it are
    // released.
    QTemporaryDir dir;
    ui::ScopedHeadlessUi ui;
    com::ComPtr<dv::XDatabase> archive = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
    com::ComPtr<dv::CypherDatabase> cyphers =
        com::ComObject<dv::ICypherDatabase>::make<dv::CypherDatabase>();
    com::ComPtr<dv::Browser> carrier = com::ComObject<dv::IBrowser>::make<dv::Browser>();
    PageList list;
    // Every creator gets the same instances, as from the library's class objects.
    ScopedLibrary library{QStringLiteral("/opt/dodev avovo/libombrel.so"),
                          [this](const com::Guid& clsid, const com::Guid& iid, void** ppv) {
                              if (clsid == dv::CLSID_XDatabase)
                                  return archive->QueryInterface(iid, ppv);
                              if (clsid == dv::CLSID_CypherDatabase)
                                  return cyphers->QueryInterface(iid, ppv);
                              if (clsid == dv::CLSID_Browser)
                                  return carrier->QueryInterface(iid, ppv);
                              return com::CLASS_E_CLASSNOTAVAILABLE;
                          }};

    PageFixture() {
        // Set before the databases are opened and before a test creates a page, so settings found
        // through the XDG folder belong to this fixture alone.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        archive->OpenDatabase(dir.path());
        cyphers->OpenCypherDatabase(dir.path());
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // QVERIFY and QCOMPARE return from the function they stand in, so a failure here ends this
    // helper but not the calling test.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        // The marker tells a file that cannot be opened from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Goes through the store's own file import; cypher.txt is overwritten by each call.
    void addCypher(const QString& name, const QByteArray& lines = "A,1\nB,2\n") {
        write(path("cypher.txt"), lines);
        QCOMPARE(cyphers->AddCypher(path("cypher.txt"), name), com::S_OK);
    }
    QStringList cypherNames() {
        com::Variant v;
        cyphers->GetCypherNames(&v);
        return v.toStringArray();
    }
    void addWord(const QString& word, std::int32_t value, const QString& cypher = "GoN",
                 const QString& note = QString(), bool sent = false) {
        // Success is reported twice, as the HRESULT and as the status flag, and both must agree.
        com::VariantBool status = 0;
        QCOMPARE(archive->Add(word, value, com::toVariantBool(sent), cypher, note, &status),
                 com::S_OK);
        QCOMPARE(status, com::VARIANT_TRUE);
    }
    // Word and cypher of every record, in document order.
    QStringList records() {
        com::Variant v;
        archive->Query(QStringLiteral("Object"), &v);
        QStringList out;
        for (const auto& d : v.toDispatchArray()) {
            QString word, cypher;
            auto record = d.as<dv::IXObject>();
            record->get_Word(&word);
            record->get_Cypher(&cypher);
            out << word + "/" + cypher;
        }
        return out;
    }
    // Answers the next modal dialog with OK after `fill` has typed into its model.
    template <class Model, class F> void answerOk(F fill) {
        // The answer runs later, when the dialog is shown, so whatever `fill` holds by reference
        // must live until then. The cast is unchecked: Model must be the type that dialog really
        // passes.
        ui->nextDialogs.push_back([fill](ui::DialogModel& m) {
            fill(static_cast<Model&>(m));
            return ui::kIdOk;
        });
    }
    void answerCancel() {
        ui->nextDialogs.push_back([](ui::DialogModel&) { return ui::kIdCancel; });
    }
};

// Calls a member by name through the object's dispatch interface, as a page's script does.
template <class... A>
com::HRESULT callByName(com::IDispatch& object, const char* name, com::InvokeKind kind,
                        com::Variant* result, A&&... args) {
    // Each argument becomes a Variant in order; a call without arguments passes an empty array.
    const std::array<com::Variant, sizeof...(A)> list{com::Variant(std::forward<A>(args))...};
    return object.invokeByName(QString::fromLatin1(name), kind, list, result);
}
template <class... A> com::HRESULT call(com::IDispatch& object, const char* name, A&&... args) {
    return callByName(object, name, com::InvokeKind::Method, nullptr, std::forward<A>(args)...);
}
