// numyx archive remove: deletes a word's first record.
#include "Archive.h"
#include "Command.h"
#include "Session.h"

namespace {

// Looks the word up first and then removes it with the same query, so that an absent word gets a
// message of its own.
class ArchiveRemove : public Command {
public:
    ArchiveRemove()
        : Command(QStringLiteral("archive remove"),
                  QStringLiteral("delete the word's first record"), {{QStringLiteral("WORD")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const QString& word = line.positional[0];
        const QString query = dv::flows::wordQuery(word);
        if (records(session.archive(), query).empty())
            throw Refusal{QStringLiteral("\"%1\" is not in the archive").arg(word)};
        // Starts as false and is checked apart from the status: a call may succeed and still
        // report that nothing was removed, which must not end with exit status 0.
        com::VariantBool removed = com::VARIANT_FALSE;
        refuseOnFailure(session.archive().RemoveItem(query, &removed), "removing the word");
        if (removed != com::VARIANT_TRUE)
            throw Refusal{QStringLiteral("\"%1\" was not removed").arg(word)};
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveRemove() {
    return std::make_unique<ArchiveRemove>();
}
