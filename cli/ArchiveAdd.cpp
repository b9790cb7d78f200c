// numyx archive add: archives a word with its value, as the toolbar's add command does.
#include "Archive.h"
#include "Command.h"
#include "Session.h"
#include "prefs/UploadMode.h"

namespace {

// Values the word, stores it through the add flow and prints the value; the flow's result then
// decides the exit status.
class ArchiveAdd : public Command {
public:
    ArchiveAdd()
        : Command(QStringLiteral("archive add"),
                  QStringLiteral("archive a word with its value (uploads at once when immediate "
                                 "upload is on)"),
                  {{QStringLiteral("WORD")}},
                  {{QStringLiteral("cypher"), QStringLiteral("the cypher to value with"),
                    QStringLiteral("NAME")},
                   {QStringLiteral("note"), QStringLiteral("the word's note"),
                    QStringLiteral("TEXT")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        // Command::run() has already checked the argument count, so the element exists.
        const QString& word = line.positional[0];
        const QString cypher = line.value(QStringLiteral("cypher"), dv::flows::kBuiltInCypher);
        // cypherFor() yields a callable that is applied to the word at once; an empty result means
        // no value, which is different from a value of 0.
        const std::optional<std::int32_t> value = cypherFor(session, cypher)(word);
        if (!value)
            throw Refusal{QStringLiteral("the word could not be valued")};
        // The setting as stored now: another process may have changed it.
        const auto result = dv::flows::addWord(session.archive(), word, *value, cypher,
                                               line.value(QStringLiteral("note")),
                                               dv::uploadImmediateSetting(), nullptr);
        // Two outcomes are told apart: a failed status is an error of the call, while a good
        // status with added false means that the word was not taken, and the archive warning is
        // shown.
        refuseOnFailure(result.status, "adding the word");
        if (!result.added)
            throw Refusal{dv::flows::kArchiveWarningCaption + QStringLiteral(": ") +
                          dv::flows::kArchiveWarningText};
        out(QString::number(*value) + QLatin1Char('\n'));
        // The value is already on standard output here, so a script gets it even when the upload
        // leaves words pending and the status is 1. Without an upload the status is 0.
        return result.upload ? reportUpload(*result.upload) : 0;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveAdd() {
    return std::make_unique<ArchiveAdd>();
}
