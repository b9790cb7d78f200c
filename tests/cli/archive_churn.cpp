// Keeps changing the archive of a folder, as another program would, until standard input
// closes: adds the word "churn", removes it again, and so on, with a pause of 2 ms after
// each change (a program that takes the lock again at once would keep others from it).
// Prints "churning" once the first round is done; exits 1 when a change failed.
#include "archive/XDatabase.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
    if (db->OpenDatabase(app.arguments()[1]) != com::S_OK)
        return 1;
    std::atomic<bool> done = false;
    std::thread watch([&] {
        while (std::getchar() != EOF) {
        }
        done = true;
    });
    int failures = 0;
    for (bool first = true; !done; first = false) {
        com::VariantBool changed = com::VARIANT_FALSE;
        failures += db->Add(QStringLiteral("churn"), 1, com::VARIANT_FALSE, QStringLiteral("GoN"),
                            {}, &changed) != com::S_OK;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        failures +=
            db->RemoveItem(QStringLiteral("Object[@Word = 'churn']"), &changed) != com::S_OK;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (first) {
            std::printf("churning\n");
            std::fflush(stdout);
        }
    }
    watch.join();
    return failures ? 1 : 0;
}
