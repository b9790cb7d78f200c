// numyx cyphers list: the stored cypher names, one a line.
#include "Command.h"
#include "Session.h"

namespace {

// Prints the names in the order the database gives them, building the whole text before writing
// it.
class CyphersList : public Command {
public:
    CyphersList()
        : Command(QStringLiteral("cyphers list"), QStringLiteral("the stored cypher names")) {}

protected:
    int execute(const Line&, Session& session) const override {
        QString text;
        // Escaping keeps one name to one line: a line feed inside a name prints as \n.
        for (const QString& n : cypherNames(session.cyphers()))
            text += escaped(n) + QLatin1Char('\n');
        out(text);
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeCyphersList() {
    return std::make_unique<CyphersList>();
}
