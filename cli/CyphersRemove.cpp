// numyx cyphers remove: deletes a stored cypher.
#include "Command.h"
#include "Session.h"

namespace {

// Deletes one cypher, found by its exact name, after checking that the database lists it.
class CyphersRemove : public Command {
public:
    CyphersRemove()
        : Command(QStringLiteral("cyphers remove"), QStringLiteral("delete a stored cypher"),
                  {{QStringLiteral("NAME")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const QString& name = line.positional[0];
        dv::ICypherDatabase& cyphers = session.cyphers();
        // Gives an unknown name its own message instead of a status from RemoveItem. The
        // comparison is case-sensitive, so "foo" does not find "Foo".
        if (!cypherNames(cyphers).contains(name))
            throw Refusal{QStringLiteral("there is no cypher named \"%1\"").arg(name)};
        refuseOnFailure(cyphers.RemoveItem(dv::flows::cypherNameQuery(name)),
                        "removing the cypher");
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeCyphersRemove() {
    return std::make_unique<CyphersRemove>();
}
