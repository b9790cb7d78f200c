// One process working on the stores of a folder, for the tests that run several at once.
// Prints a line per change that reported success, so the test can find each in the file:
//   store_driver [--lock-timeout MS] add FOLDER PREFIX COUNT [SHARED]
//       adds PREFIX0... (and SHARED each round) under the cyphers GoN and Heb: "+WORD\tCYPHER"
//   store_driver mark FOLDER COUNT          MarkNotSent COUNT times
//   store_driver import FOLDER FILE PREFIX COUNT
//       imports FILE as PREFIX0...: "+NAME"
//   store_driver hold FILE                  takes FILE's store lock, prints "locked" and
//                                           keeps it until standard input closes
// Exits 1 when an operation failed (a lock that timed out, a failed save).
#include "archive/XDatabase.h"
#include "cypherdb/CypherDatabase.h"
#include "platform/files/FileLock.h"
#include "platform/xml/XmlStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

int failures = 0;

void report(com::HRESULT hr, const QString& what, const QString& error) {
    if (hr == com::S_OK)
        return;
    ++failures;
    std::printf("!%08x %s: %s\n", unsigned(hr), qPrintable(what), qPrintable(error));
}

void printed(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    std::chrono::milliseconds timeout = xml::kDefaultLockTimeout;
    if (args.size() >= 2 && args[0] == "--lock-timeout") {
        timeout = std::chrono::milliseconds(args[1].toInt());
        args = args.mid(2);
    }
    if (args.size() < 2)
        return 2;
    const QString command = args[0];
    const QString folder = args[1];

    if (command == "hold") {
        files::FileLock lock(xml::storeLockPath(folder));
        if (!lock.lock(timeout))
            return 1;
        printed("locked");
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (command == "add" && args.size() >= 4) {
        auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
        db->setLockTimeout(timeout);
        report(db->OpenDatabase(folder), "open", db->lastError());
        const QString shared = args.value(4);
        for (int i = 0; i < args[3].toInt(); ++i) {
            QStringList words{args[2] + QString::number(i)};
            if (!shared.isEmpty())
                words << shared;
            for (const QString& word : words)
                for (const QString cypher : {"GoN", "Heb"}) {
                    com::VariantBool added = 0;
                    const com::HRESULT hr =
                        db->Add(word, i, com::VARIANT_TRUE, cypher, "note", &added);
                    report(hr, "add " + word, db->lastError());
                    if (added == com::VARIANT_TRUE)
                        printed("+" + word + "\t" + cypher);
                }
        }
        return failures ? 1 : 0;
    }
    if (command == "mark" && args.size() >= 3) {
        auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
        db->setLockTimeout(timeout);
        report(db->OpenDatabase(folder), "open", db->lastError());
        for (int i = 0; i < args[2].toInt(); ++i)
            report(db->MarkNotSent(), "mark", db->lastError());
        return failures ? 1 : 0;
    }
    if (command == "import" && args.size() >= 5) {
        auto db = com::ComObject<dv::ICypherDatabase>::make<dv::CypherDatabase>();
        db->setLockTimeout(timeout);
        report(db->OpenCypherDatabase(folder), "open", db->lastError());
        for (int i = 0; i < args[4].toInt(); ++i) {
            const QString name = args[3] + QString::number(i);
            const com::HRESULT hr = db->AddCypher(args[2], name);
            report(hr, "import " + name, db->lastError());
            if (hr == com::S_OK)
                printed("+" + name);
        }
        return failures ? 1 : 0;
    }
    return 2;
}
