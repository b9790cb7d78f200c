// Writes COUNT string values named PREFIX0.. under HKEY_CURRENT_USER\Software\Race.
#include "platform/registry/Registry.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    for (int i = 0; i < count; ++i) {
        reg::Key key;
        if (reg::Key::create(reg::Root::CurrentUser, QStringLiteral("Software\\Race"), &key) !=
            reg::ERROR_SUCCESS)
            return 3;
        if (key.setValue(prefix + QString::number(i), reg::Value::string(QString::number(i))) !=
            reg::ERROR_SUCCESS)
            return 4;
    }
    return 0;
}
