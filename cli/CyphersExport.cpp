// numyx cyphers export: a stored cypher's text, to a file or standard output.
#include "Command.h"
#include "Session.h"
#include "core/CypherText.h"

namespace {

// Looks the name up among the stored cyphers, reads that cypher's text through the database and
// writes it to the named file or to standard output. Each obstacle leaves execute() as a Refusal,
// so 0 is the one status it returns.
class CyphersExport : public Command {
public:
    CyphersExport()
        : Command(QStringLiteral("cyphers export"),
                  QStringLiteral("the cypher's text, to FILE or standard output"),
                  {{QStringLiteral("NAME")}, {QStringLiteral("FILE"), true}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const QString& name = line.positional[0];
        dv::ICypherDatabase& cyphers = session.cyphers();
        if (!cypherNames(cyphers).contains(name))
            throw Refusal{QStringLiteral("there is no cypher named \"%1\"").arg(name)};
        QString text;
        refuseOnFailure(cyphers.GetFileData(dv::flows::cypherNameQuery(name), &text),
                        "exporting the cypher");
        // Tested before the destination is chosen, so an empty text never reaches the file writer
        // or passes for a successful export.
        if (text.isEmpty())
            throw Refusal{
                QStringLiteral("the cypher \"%1\" has no letters; nothing was exported").arg(name)};
        // FILE is optional: one argument prints the text with no newline added, two write it to
        // the second.
        if (line.positional.size() == 1) {
            out(text);
            return 0;
        }
        if (!dv::writeCypherExportFile(line.positional[1], text))
            throw Refusal{QStringLiteral(
                "Export Error: Unable to write all the data tothe selected export file!")};
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeCyphersExport() {
    return std::make_unique<CyphersExport>();
}
