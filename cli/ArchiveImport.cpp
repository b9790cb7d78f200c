// numyx archive import: appends an XML file's document element to the archive.
#include "Archive.h"
#include "Command.h"
#include "Session.h"

namespace {

class ArchiveImport : public Command {
public:
    ArchiveImport()
        : Command(QStringLiteral("archive import"),
                  QStringLiteral("append an XML file's document element"),
                  {{QStringLiteral("FILE")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        dv::IXDatabase& archive = session.archive();
        const std::size_t before = records(archive, QStringLiteral("*")).size();
        check(archive.AppendXml(line.positional[0], com::VARIANT_FALSE), "importing");
        // A refused import has been explained on standard error by the library.
        return records(archive, QStringLiteral("*")).size() > before ? 0 : 1;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveImport() {
    return std::make_unique<ArchiveImport>();
}
