// numyx cyphers import: a cypher text file under a new name.
#include "Command.h"
#include "Session.h"
#include "flows/LetterNotice.h"

namespace {

class CyphersImport : public Command {
public:
    CyphersImport()
        : Command(QStringLiteral("cyphers import"),
                  QStringLiteral("import a cypher text file under a new name"),
                  {{QStringLiteral("FILE")}, {QStringLiteral("NAME")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const QString& file = line.positional[0];
        const QString& name = line.positional[1];
        dv::ICypherDatabase& cyphers = session.cyphers();
        // Names are refused as the cypher maintenance page refuses them.
        if (!dv::flows::isNewCypherName(&cyphers, name))
            throw Refusal{dv::flows::kDuplicateNameCaption + QStringLiteral(": ") +
                          dv::flows::kDuplicateNameText};
        const qsizetype before = cypherNames(cyphers).size();
        check(cyphers.AddCypher(file, name), "importing the cypher");
        // A refused file has been explained on standard error by the library.
        if (cypherNames(cyphers).size() <= before)
            return 1;
        if (const auto notice = dv::flows::lettersBeyondAsciiNotice(&cyphers, name))
            err(*notice);
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeCyphersImport() {
    return std::make_unique<CyphersImport>();
}
