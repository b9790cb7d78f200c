// numyx archive mark-unsent: every record is sent again by the next upload.
#include "Command.h"
#include "Session.h"

namespace {

class ArchiveMarkUnsent : public Command {
public:
    ArchiveMarkUnsent()
        : Command(QStringLiteral("archive mark-unsent"),
                  QStringLiteral("mark every record as not yet sent")) {}

protected:
    int execute(const Line&, Session& session) const override {
        refuseOnFailure(session.archive().MarkNotSent(), "marking the words");
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveMarkUnsent() {
    return std::make_unique<ArchiveMarkUnsent>();
}
