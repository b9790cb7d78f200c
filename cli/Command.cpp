/*
 * Holds what the commands share: output helpers, help texts, argument parsing and the list of all
 * commands. A command describes its arguments and options to the Command constructor; run() parses
 * against that description, checks the argument count and passes a Line to the command's
 * execute(). Wrong usage leaves run() as a thrown Usage, so execute() can rely on the required
 * arguments being there.
 */
#include "Command.h"

#include "Session.h"

#include <QCommandLineParser>
#include <cstdio>

// Writes the text as it is, so callers add their own newline, whereas err() appends one.
void out(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void err(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

QString escaped(const QString& text) {
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        // The backslash itself is doubled, so a typed backslash followed by t stays distinct from
        // an escaped tab.
        if (c == u'\\')
            s += QStringLiteral("\\\\");
        else if (c == u'\t')
            s += QStringLiteral("\\t");
        else if (c == u'\n')
            s += QStringLiteral("\\n");
        else if (c == u'\r')
            s += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            s += QStringLiteral("\\u") +
                 QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            s += c;
    }
    return s;
}

Command::Command(QString name, QString description, std::vector<Argument> arguments,
                 QList<QCommandLineOption> options)
    : m_name(std::move(name))
    , m_description(std::move(description))
    , m_arguments(std::move(arguments))
    , m_options(std::move(options)) {}

Command::~Command() = default;

// For "archive add" this gives "archive add WORD [--cypher NAME] [--note TEXT]". An optional
// argument stands in brackets, and a repeated one is followed by dots.
QString Command::synopsis() const {
    QString s = m_name;
    for (const Argument& a : m_arguments) {
        const QString shown = a.repeated ? a.name + QStringLiteral("...") : a.name;
        s += QLatin1Char(' ') + (a.optional ? QLatin1Char('[') + shown + QLatin1Char(']') : shown);
    }
    for (const QCommandLineOption& o : m_options) {
        // The last of an option's names is the one shown, and run() stores the option under that
        // same name. An option with several names must therefore list last the one that execute()
        // asks for.
        QString shown = QStringLiteral("--") + o.names().constLast();
        if (!o.valueName().isEmpty())
            shown += QLatin1Char(' ') + o.valueName();
        s += QStringLiteral(" [") + shown + QLatin1Char(']');
    }
    return s;
}

QString Command::helpText() const {
    QString s = QStringLiteral("usage: numyx [--library PATH] ") + synopsis() +
                QStringLiteral("\n\n") + m_description + QLatin1Char('\n');
    if (!m_options.isEmpty()) {
        s += QStringLiteral("\noptions:\n");
        for (const QCommandLineOption& o : m_options) {
            QString shown = QStringLiteral("--") + o.names().constLast();
            if (!o.valueName().isEmpty())
                shown += QLatin1Char(' ') + o.valueName();
            // The negative width pads on the right to 20 characters, which lines up the
            // descriptions; a longer option pushes its own description further right.
            s += QStringLiteral("  %1  %2\n").arg(shown, -20).arg(o.description());
        }
    }
    return s;
}

// An option that was not given yields an empty list, which value() turns into its fallback.
QStringList Command::Line::values(const QString& option) const {
    for (const auto& [name, v] : options)
        if (name == option)
            return v;
    return {};
}

bool Command::Line::isSet(const QString& option) const {
    for (const auto& o : options)
        if (o.first == option)
            return true;
    return false;
}

QString Command::Line::value(const QString& option, const QString& otherwise) const {
    const QStringList v = values(option);
    // The last occurrence wins: "--cypher A --cypher B" gives B.
    return v.isEmpty() ? otherwise : v.constLast();
}

int Command::run(const QStringList& arguments, Session& session) const {
    // parse() reports an error by its return value, whereas process() would print a message and
    // end the program itself.
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    for (const QCommandLineOption& o : m_options)
        parser.addOption(o);
    // The first element is taken for the program's name.
    if (!parser.parse(QStringList{QStringLiteral("numyx")} + arguments))
        throw Usage{parser.errorText()};
    // Handled before the argument count, so "archive add --help" works without a WORD.
    if (parser.isSet(help)) {
        out(helpText());
        return 0;
    }
    Line line;
    line.positional = parser.positionalArguments();
    // One required and one optional argument accept 1 to 2 values. A repeated argument lifts the
    // upper limit to the largest number, so it has to be declared last: a further one would add 1
    // to that and overflow.
    qsizetype least = 0, most = 0;
    for (const Argument& a : m_arguments) {
        least += a.optional ? 0 : 1;
        most = a.repeated ? std::numeric_limits<qsizetype>::max() : most + 1;
    }
    if (line.positional.size() < least || line.positional.size() > most)
        throw Usage{QStringLiteral("wrong number of arguments for %1").arg(m_name)};
    // Only options that were given are stored, since isSet() goes by presence alone.
    for (const QCommandLineOption& o : m_options)
        if (parser.isSet(o))
            line.options.emplace_back(o.names().constLast(), parser.values(o));
    return execute(line, session);
}

const std::vector<std::unique_ptr<Command>>& commands() {
    // Built once, on the first call, and kept until the program ends, so references to the
    // commands stay valid. A new command has to be added to this list to be found here, and the
    // list keeps the order written.
    static const auto all = [] {
        std::vector<std::unique_ptr<Command>> v;
        for (auto make :
             {makeValue, makeCyphersList, makeCyphersImport, makeCyphersExport, makeCyphersRemove,
              makeArchiveAdd, makeArchiveList, makeArchiveRemove, makeArchiveExport,
              makeArchiveImport, makeArchiveMarkUnsent, makeArchiveCompact, makeUpload,
              makePrefsGet, makePrefsSet, makeRegister, makeUnregister, makeRegisterBrowsers})
            v.push_back(make());
        return v;
    }();
    return all;
}
