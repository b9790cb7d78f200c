#include "AtomicFile.h"

#include <QSaveFile>
#include <algorithm>

namespace files {

com::Expected<void> writeAtomically(const QString& path, QByteArrayView bytes) {
    return writeAtomically(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

com::Expected<void> writeAtomically(const QString& path,
                                    const std::function<void(const ByteSink&)>& produce) {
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
    bool ok = true;
    produce([&](QByteArrayView piece) {
        for (qsizetype done = 0; ok && done < piece.size();) {
            const qint64 n = file.write(piece.data() + done, piece.size() - done);
            // After a short write the next one reports the error (a full disk).
            ok = n > 0;
            done += qsizetype(std::max<qint64>(n, 0));
        }
    });
    if (!ok || !file.commit())
        return failed();
    return {};
}

} // namespace files
