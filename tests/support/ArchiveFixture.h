/*
 * Gives a test an archive object over a temporary folder that is deleted with the fixture.
 * Constructing it opens nothing: open() hands the folder to the archive, so a test can first put a
 * file there with write(). After that add() stores records, query() and words() read them back
 * through the object, and read() shows the bytes on disk.
 */
#pragma once

#include "archive/XDatabase.h"
#include "platform/ui/HeadlessUi.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A fresh archive object over a temporary folder, with headless UI services.
struct ArchiveFixture {
    QTemporaryDir dir;
    ui::ScopedHeadlessUi ui;
    // Declared last, so this reference is dropped before the UI services and the folder go.
    com::ComPtr<dv::XDatabase> db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();

    QString path(const QString& name) const { return dir.filePath(name); }
    QString archive() const { return path("Gematria.xml"); }
    com::HRESULT open() { return db->OpenDatabase(dir.path()); }

    // Adds a record and returns the outcome flag.
    bool add(const QString& word, std::int32_t value = 1, const QString& cypher = "GoN",
             const QString& note = "") {
        // Starts as something other than VARIANT_TRUE, so an Add that succeeds without writing the
        // flag counts as a failure.
        com::VariantBool status = 7;
        const com::HRESULT hr = db->Add(word, value, com::VARIANT_FALSE, cypher, note, &status);
        return com::succeeded(hr) && status == com::VARIANT_TRUE;
    }
    std::vector<dv::Record> query(const QString& q) {
        com::Variant v;
        db->Query(q, &v);
        std::vector<dv::Record> out;
        for (const auto& d : v.toDispatchArray())
            out.push_back(dv::readRecord(*d.as<dv::IXObject>()));
        return out;
    }
    QStringList words(const QString& q = "Object") {
        QStringList out;
        for (const auto& r : query(q))
            out << r.word;
        return out;
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        // The marker keeps a file that cannot be opened apart from an empty one in a failed
        // comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // QVERIFY returns from this function only: the test is marked failed, but the caller runs
        // on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
};
