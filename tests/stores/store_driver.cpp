// One process working on the stores of a folder, for the tests that run several at once.
// Prints a line per change that reported success, so the test can find each in the file:
//   store_driver [--lock-timeout MS] add FOLDER PREFIX COUNT [SHARED]
//       adds PREFIX0... (and SHARED each round) under the cyphers GoN and Heb: "+WORD\tCYPHER"
//   store_driver mark FOLDER COUNT          MarkNotSent COUNT times
//   store_driver import FOLDER FILE PREFIX COUNT
//       imports FILE as PREFIX0...: "+NAME"
//   store_driver hold FILE                  takes FILE's store lock, prints "locked" and
//                                           keeps it until standard input closes
//   store_driver churn FOLDER PREFIX COUNT [MARK_EVERY [COMPACT_EVERY]]
//       for each i: adds PREFIX<i> ("+WORD"), updates its note to "u<i>" ("~WORD"), every
//       third round removes PREFIX<i-1> ("-WORD"), every MARK_EVERY-th round (0: never)
//       marks every record unsent ("*"), every COMPACT_EVERY-th round compacts ("#"); one
//       line after each change has returned, so a test that kills the driver knows which
//       changes were done (and that at most the next one was under way); with
//       DV_CRASH_AT="STEP:N" it kills itself the N-th time the store reaches STEP
// Exits 1 when an operation failed (a lock that timed out, a failed save).
#include "archive/XDatabase.h"
#include "cypherdb/CypherDatabase.h"
#include "platform/files/FileLock.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>

namespace {

int failures = 0;

// DV_CRASH_AT="STEP:N": the driver kills itself at the N-th time the store reaches STEP.
void crashAtStep() {
    const QList<QByteArray> at = qgetenv("DV_CRASH_AT").split(':');
    if (at.size() != 2)
        return;
    static QByteArray wanted = at[0];
    static int left = at[1].toInt();
    xml::storeStepHook = [](const char* step) {
        if (wanted == step && --left == 0)
            ::raise(SIGKILL);
    };
}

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
    if (command == "churn" && args.size() >= 4) {
        crashAtStep();
        auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
        db->setLockTimeout(timeout);
        report(db->OpenDatabase(folder), "open", db->lastError());
        const QString prefix = args[2];
        const int markEvery = args.value(4, "0").toInt();
        const int compactEvery = args.value(5, "0").toInt();
        auto query = [](const QString& word) {
            return QStringLiteral("Object[@Word = %1]").arg(xml::xpathLiteral(word));
        };
        auto obj = com::ComObject<dv::IXObject>::make<dv::XObject>();
        for (int i = 0; i < args[3].toInt() && !failures; ++i) {
            const QString word = prefix + QString::number(i);
            com::VariantBool added = 0;
            report(db->Add(word, i % 7, com::VARIANT_TRUE, "GoN", "n", &added), "add",
                   db->lastError());
            if (added != com::VARIANT_TRUE)
                return 1;
            printed("+" + word);
            obj->put_Word(word);
            obj->put_Cypher("GoN");
            obj->put_Numeric(i % 7);
            obj->put_Sent(com::VARIANT_TRUE);
            obj->put_Note("u" + QString::number(i));
            const com::HRESULT updated = db->UpdateNode(query(word), obj.get());
            report(updated, "update", db->lastError());
            if (updated != com::S_OK)
                return 1;
            printed("~" + word);
            if (i % 3 == 2) {
                const QString gone = prefix + QString::number(i - 1);
                com::VariantBool removed = 0;
                report(db->RemoveItem(query(gone), &removed), "remove", db->lastError());
                if (removed != com::VARIANT_TRUE)
                    return 1;
                printed("-" + gone);
            }
            if (markEvery > 0 && i % markEvery == markEvery - 1) {
                const com::HRESULT marked = db->MarkNotSent();
                report(marked, "mark", db->lastError());
                if (marked != com::S_OK)
                    return 1;
                printed("*");
            }
            if (compactEvery > 0 && i % compactEvery == compactEvery - 1) {
                const com::HRESULT compacted = db->Compact();
                report(compacted, "compact", db->lastError());
                if (compacted != com::S_OK)
                    return 1;
                printed("#");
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
