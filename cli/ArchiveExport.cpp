// numyx archive export: a word's first record as an XML file of its own.
#include "Command.h"
#include "Session.h"
#include "platform/component/ComError.h"

namespace {

class ArchiveExport : public Command {
public:
    ArchiveExport()
        : Command(QStringLiteral("archive export"),
                  QStringLiteral("write the word's first record to an XML file"),
                  {{QStringLiteral("WORD")}, {QStringLiteral("FILE")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        const QString& word = line.positional[0];
        const QString& file = line.positional[1];
        QString xml;
        refuseOnFailure(session.archive().GetXml(dv::flows::wordQuery(word), &xml),
                        "exporting the word");
        if (xml.isNull())
            throw Refusal{QStringLiteral("\"%1\" is not in the archive").arg(word)};
        // The library's status tells: a file left from before proves nothing.
        const com::HRESULT hr = session.archive().ExportToFile(file, xml);
        if (com::failed(hr))
            throw Refusal{QStringLiteral("cannot write %1 (%2)").arg(file, com::hexStatus(hr))};
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveExport() {
    return std::make_unique<ArchiveExport>();
}
