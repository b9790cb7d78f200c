// Writes COUNT string values under HKEY_CURRENT_USER\Software\Race: named PREFIX0.., or
// with "one" all to the value PREFIX. Prints each write's duration in microseconds, one a
// line; exits 3 or 4 at the first write that failed.
#include "platform/registry/Registry.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && QByteArray(argv[3]) == "one"))
        return 2;
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    const bool one = argc == 4;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        reg::Key key;
        if (reg::Key::create(reg::Root::CurrentUser, QStringLiteral("Software\\Race"), &key) !=
            reg::ERROR_SUCCESS)
            return 3;
        const QString name = one ? prefix : prefix + QString::number(i);
        if (key.setValue(name, reg::Value::string(QString::number(i))) != reg::ERROR_SUCCESS)
            return 4;
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        std::printf("%lld\n", static_cast<long long>(took.count()));
    }
    return 0;
}
