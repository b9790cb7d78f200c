#pragma once

#include "Session.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class Session;

// A wrong command line: exit status 2 with the usage.
struct Usage {
    QString message;
};

// Writes UTF-8 text to standard output as it is, or a line to standard error.
void out(const QString& text);
void err(const QString& line);

// A text for one tab-separated field on a terminal: backslash, tab, CR and LF as \\, \t,
// \r and \n, every other control character as \uXXXX, so no text reaches the terminal
// as an escape sequence or breaks the line.
QString escaped(const QString& text);

// One command of numyx: its name ("archive add"), what it does, its options and its
// positional arguments. run() parses the arguments with QCommandLineParser, answers
// --help and hands the parsed line to execute().
class Command {
public:
    struct Argument {
        QString name;
        bool optional = false;
        // Takes every remaining argument.
        bool repeated = false;
    };

    Command(QString name, QString description, std::vector<Argument> arguments = {},
            QList<QCommandLineOption> options = {});
    virtual ~Command();

    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    // "archive add WORD [--cypher NAME] [--note TEXT]"
    QString synopsis() const;
    QString helpText() const;

    // The exit status; throws Usage or Refusal.
    int run(const QStringList& arguments, Session& session) const;

protected:
    // The parsed command line: positional arguments (checked against the declared ones)
    // and options.
    struct Line {
        QStringList positional;
        QStringList values(const QString& option) const;
        bool isSet(const QString& option) const;
        QString value(const QString& option, const QString& otherwise = {}) const;

        std::vector<std::pair<QString, QStringList>> options;
    };
    virtual int execute(const Line& line, Session& session) const = 0;

private:
    QString m_name;
    QString m_description;
    std::vector<Argument> m_arguments;
    QList<QCommandLineOption> m_options;
};

// Every command, in the order of the help.
const std::vector<std::unique_ptr<Command>>& commands();

// The factories, one per command file.
std::unique_ptr<Command> makeValue();
std::unique_ptr<Command> makeCyphersList();
std::unique_ptr<Command> makeCyphersImport();
std::unique_ptr<Command> makeCyphersExport();
std::unique_ptr<Command> makeCyphersRemove();
std::unique_ptr<Command> makeArchiveAdd();
std::unique_ptr<Command> makeArchiveList();
std::unique_ptr<Command> makeArchiveRemove();
std::unique_ptr<Command> makeArchiveExport();
std::unique_ptr<Command> makeArchiveImport();
std::unique_ptr<Command> makeArchiveMarkUnsent();
std::unique_ptr<Command> makeArchiveCompact();
std::unique_ptr<Command> makeUpload();
std::unique_ptr<Command> makePrefsGet();
std::unique_ptr<Command> makePrefsSet();
std::unique_ptr<Command> makeRegister();
std::unique_ptr<Command> makeUnregister();
std::unique_ptr<Command> makeRegisterBrowsers();
