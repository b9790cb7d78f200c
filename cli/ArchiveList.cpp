// numyx archive list: the records as tab-separated lines.
#include "Archive.h"
#include "Command.h"
#include "Session.h"
#include "archive/IXRecords.h"
#include "platform/xml/XmlDocument.h"

#include <cstdio>

namespace {

// Walks the records through IXRecords, builds the whole listing in memory and prints it at the
// end.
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
        dv::RecordFilter filter;
        // The filter's value is assigned only when the option is given, so "--value 0" is a real
        // filter and not the same as leaving the option out.
        if (line.isSet(QStringLiteral("value"))) {
            bool ok = false;
            // toInt() also clears ok for text such as "12x" and for numbers beyond the range of
            // int.
            const int n = line.value(QStringLiteral("value")).toInt(&ok);
            if (!ok)
                throw Usage{QStringLiteral("--value takes a whole number")};
            filter.value = n;
        }
        filter.unsentOnly = line.isSet(QStringLiteral("unsent"));
        const auto walk = com::ComPtr<dv::IXDatabase>(&session.archive()).as<dv::IXRecords>();
        if (!walk)
            throw Refusal{QStringLiteral("the library cannot list the archive's records")};
        // Nothing is printed until the walk has succeeded, so a failure leaves standard output
        // empty instead of holding half a list.
        QByteArray text;
        // Only the fields are escaped, not the separators added below. A tab inside a note comes
        // out as a backslash and a t, so each record stays one line of five columns.
        auto field = [&](std::string_view utf8) {
            text += escaped(xml::textOfUtf8(utf8)).toUtf8();
        };
        refuseOnFailure(walk->WalkRecords(filter,
                                          [&](const dv::RecordView& r) {
                                              field(r.word);
                                              // Sent is written as -1 for true and 0 for false, so
                                              // scripts that read the column should not test for
                                              // 1.
                                              text +=
                                                  '\t' + QByteArray::number(r.sent ? -1 : 0) + '\t';
                                              field(r.note);
                                              text += '\t' + QByteArray::number(r.numeric) + '\t';
                                              field(r.cypher);
                                              text += '\n';
                                          }),
                        "listing the archive");
        // Written by length as UTF-8 bytes, without a conversion on the way.
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeArchiveList() {
    return std::make_unique<ArchiveList>();
}
