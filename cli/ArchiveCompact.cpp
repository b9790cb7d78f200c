// numyx archive compact: folds the change journal into "Gematria.xml".
#include "Command.h"
#include "Session.h"
#include "archive/IXRecords.h"

namespace {

class ArchiveCompact : public Command {
public:
    ArchiveCompact()
        : Command(QStringLiteral("archive compact"),
                  QStringLiteral("fold the change journal into Gematria.xml, so that the file "
                                 "alone holds every change")) {}

protected:
    int execute(const Line&, Session& session) const override {
        // Compact() belongs to a second interface, so the archive is asked for it; a null pointer
        // means that the library does not offer it, and the command refuses before anything is
        // changed.
        const auto records = com::ComPtr<dv::IXDatabase>(&session.archive()).as<dv::IXRecords>();
        if (!records)
            throw Refusal{QStringLiteral("the library cannot compact the archive")};
        // A failed status leaves through refuseOnFailure(), so 0 is returned only after success.
        refuseOnFailure(records->Compact(), "compacting the archive");
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveCompact() {
    return std::make_unique<ArchiveCompact>();
}
