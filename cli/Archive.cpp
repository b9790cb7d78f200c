#include "Archive.h"

#include "Command.h"

std::vector<dv::Record> records(dv::IXDatabase& archive, const QString& query) {
    com::Variant v;
    check(archive.Query(query, &v), "querying the archive");
    std::vector<dv::Record> out;
    for (const auto& d : v.toDispatchArray())
        if (com::ComPtr<dv::IXObject> o = d.as<dv::IXObject>())
            out.push_back(dv::readRecord(*o));
    return out;
}

int reportUpload(const dv::UploadRun& run) {
    if (!run.stopped)
        return 0;
    const int left = run.pending - run.delivered;
    if (run.saveFailed)
        err(QStringLiteral("numyx: %1; %2 words stay pending").arg(run.error).arg(left));
    else
        err(QStringLiteral(
                "numyx: the upload server could not be reached (%1); %2 words stay pending")
                .arg(run.error)
                .arg(left));
    return 1;
}
