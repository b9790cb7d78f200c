// numyx cyphers import: a cypher text file under a new name, or every ready-made cypher.
#include "Command.h"
#include "Session.h"
#include "flows/LetterNotice.h"
#include "platform/module/Locations.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kShipped = QStringLiteral("shipped");

class CyphersImport : public Command {
public:
    CyphersImport()
        : Command(QStringLiteral("cyphers import"),
                  QStringLiteral("import a cypher text file under a new name; with --shipped, "
                                 "every ready-made cypher under its file's name"),
                  {{QStringLiteral("FILE"), true}, {QStringLiteral("NAME"), true}},
                  {{kShipped, QStringLiteral("import every ready-made cypher whose name is "
                                             "not in use")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const bool shipped = line.isSet(kShipped);
        if (line.positional.size() != (shipped ? 0 : 2))
            throw Usage{shipped ? QStringLiteral("--shipped takes no FILE or NAME")
                                : QStringLiteral("cyphers import takes FILE and NAME")};
        if (shipped)
            return importShipped(session);
        // The database tests the name inside the same change as the add: the outcome is
        // the call's own, whatever other processes import meanwhile.
        const com::HRESULT hr = session.cyphers().AddCypher(line.positional[0], line.positional[1]);
        refuseOnFailure(hr, "importing the cypher");
        if (hr == dv::CYPHER_S_NAME_IN_USE)
            throw Refusal{dv::flows::kDuplicateNameCaption + QStringLiteral(": ") +
                          dv::flows::kDuplicateNameText};
        // A refused file has been explained on standard error by the library.
        if (hr != com::S_OK)
            return 1;
        noteLettersBeyondAscii(session, line.positional[1]);
        return 0;
    }

private:
    // With the setting off, a cypher whose letters go beyond A-Z says so on standard error.
    static void noteLettersBeyondAscii(Session& session, const QString& name) {
        if (const auto notice = dv::flows::lettersBeyondAsciiNotice(&session.cyphers(), name))
            err(*notice);
    }

    // Imports each ready-made cypher under its file's base name and names it on standard
    // output; a name in use is skipped and said so on standard error. Exit 1 when a file
    // was refused or there was none.
    static int importShipped(Session& session) {
        const QString folder = dv::shippedCyphersFolder(session.library().folder());
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            throw Refusal{QStringLiteral("there are no ready-made cyphers in ") + folder};
        dv::ICypherDatabase& cyphers = session.cyphers();
        int status = 0;
        for (const QFileInfo& file : files) {
            const QString name = file.completeBaseName();
            const com::HRESULT hr = cyphers.AddCypher(file.filePath(), name);
            refuseOnFailure(hr, "importing the cypher");
            if (hr == com::S_OK) {
                out(QStringLiteral("imported %1\n").arg(name));
                noteLettersBeyondAscii(session, name);
            } else if (hr == dv::CYPHER_S_NAME_IN_USE)
                err(QStringLiteral("skipped %1: the name is in use").arg(name));
            else
                status = 1;
        }
        return status;
    }
};

} // namespace

std::unique_ptr<Command> makeCyphersImport() {
    return std::make_unique<CyphersImport>();
}
