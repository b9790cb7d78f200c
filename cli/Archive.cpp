/*
 * Turns a query's result into plain records, and a bulk upload's outcome into a message and an
 * exit status, for the archive commands to share.
 */
#include "Archive.h"

#include "Command.h"

std::vector<dv::Record> records(dv::IXDatabase& archive, const QString& query) {
    com::Variant v;
    refuseOnFailure(archive.Query(query, &v), "querying the archive");
    std::vector<dv::Record> out;
    // An element without the IXObject interface is skipped.
    for (const auto& d : v.toDispatchArray())
        if (com::ComPtr<dv::IXObject> o = d.as<dv::IXObject>())
            out.push_back(dv::readRecord(*o));
    return out;
}

int reportUpload(const dv::UploadRun& run) {
    if (!run.leftPending())
        return 0;
    // With 10 words pending and 4 delivered, the message says that 6 stay pending.
    if (run.stopped)
        err(QStringLiteral("numyx: the upload stopped: %1; %2 words stay pending")
                .arg(run.error)
                .arg(run.pending - run.delivered));
    else
        err(QStringLiteral("numyx: the server refused %1 words; they stay pending")
                .arg(run.refused));
    return 1;
}
