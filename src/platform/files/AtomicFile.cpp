#include "AtomicFile.h"

#include <QSaveFile>

namespace files {

com::Expected<void> writeAtomically(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk) shows in write()'s result: a buffered
    // QSaveFile can lose the error in its final flush and commit a truncated file.
    auto failed = [&]() -> com::Expected<void> {
        const QString why = file.errorString();
        file.cancelWriting();
        return com::Failure{com::E_WRITE_FAULT,
                            QStringLiteral("Cannot save %1: %2").arg(path, why)};
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return failed();
        // After a short write the next one reports the error (a full disk).
        done += qsizetype(n);
    }
    if (!file.commit())
        return failed();
    return {};
}

} // namespace files
