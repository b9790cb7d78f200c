// numyx archive import: appends an XML file's document element to the archive.
#include "Command.h"
#include "Progress.h"
#include "Session.h"

#include <QFileInfo>
#include <optional>

namespace {

// Files from this size on take long enough to import that the user waits.
constexpr qint64 kLargeFile = 1024 * 1024;

class ArchiveImport : public Command {
public:
    ArchiveImport()
        : Command(QStringLiteral("archive import"),
                  QStringLiteral("append an XML file's document element"),
                  {{QStringLiteral("FILE")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        dv::IXDatabase& archive = session.archive();
        com::HRESULT hr = com::S_OK;
        {
            // The archive reads, checks and saves the file in one call: for a large file,
            // show that it runs.
            const QFileInfo file(line.positional[0]);
            std::optional<ElapsedProgress> progress;
            if (file.size() >= kLargeFile)
                progress.emplace(QStringLiteral("importing %1 (%2 MB)")
                                     .arg(file.fileName())
                                     .arg(double(file.size()) / (1024 * 1024), 0, 'f', 1));
            hr = archive.AppendXml(line.positional[0], com::VARIANT_FALSE);
        }
        refuseOnFailure(hr, "importing");
        // The call's own outcome (S_FALSE: refused, and explained on standard error by the
        // library), not a count that other processes change meanwhile.
        return hr == com::S_OK ? 0 : 1;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveImport() {
    return std::make_unique<ArchiveImport>();
}
