// numyx archive list: the records as tab-separated lines.
#include "Archive.h"
#include "Command.h"
#include "Session.h"

namespace {

class ArchiveList : public Command {
public:
    ArchiveList()
        : Command(QStringLiteral("archive list"),
                  QStringLiteral("the records: Word, Sent, Note, Numeric, Cypher (tab-separated; "
                                 "tab, newline, \\ and other control characters escaped)"),
                  {},
                  {{QStringLiteral("value"), QStringLiteral("only the records of this value"),
                    QStringLiteral("N")},
                   {QStringLiteral("unsent"), QStringLiteral("only the records not yet sent")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        QString query = QStringLiteral("Object");
        if (line.isSet(QStringLiteral("value"))) {
            bool ok = false;
            const int n = line.value(QStringLiteral("value")).toInt(&ok);
            if (!ok)
                throw Usage{QStringLiteral("--value takes a whole number")};
            query = QStringLiteral("Object[@NumericEquivalent = %1]").arg(n);
        }
        const bool unsentOnly = line.isSet(QStringLiteral("unsent"));
        QString text;
        for (const dv::Record& r : records(session.archive(), query)) {
            if (unsentOnly && r.sent)
                continue;
            text += QStringList{escaped(r.word), QString::number(r.sent), escaped(r.note),
                                QString::number(r.numeric), escaped(r.cypher)}
                        .join(QLatin1Char('\t')) +
                    QLatin1Char('\n');
        }
        out(text);
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveList() {
    return std::make_unique<ArchiveList>();
}
