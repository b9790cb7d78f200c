// numyx: the automation client of the component library. It loads the library as a host
// does and works on the same stores as the toolbar, through the library's objects.
#include "Command.h"
#include "Session.h"
#include "platform/module/Locations.h"

#include <QFileInfo>
#include <cstdio>

namespace {

const char* const kUsage =
    "usage: numyx [--library PATH] <command> [arguments]\n"
    "commands: value, cyphers, archive, upload, prefs, register, unregister,\n"
    "          register-browsers (numyx --help)\n";

// Lays the help out in two columns. Each command's synopsis fills the left one, and its
// description is wrapped word by word from column 38 so that a description line stays within 90
// characters unless a single word is too long. Both folders printed at the end derive from
// libraryPath, so --library changes them.
QString overview(const QString& libraryPath) {
    QString s = QStringLiteral(
        "usage: numyx [--library PATH] <command> [arguments]\n"
        "\n"
        "The automation client of the DodevAvovo library: it loads the library (by default the\n"
        "one installed with this program) and opens its cypher database and word archive, as\n"
        "the toolbar does.\n"
        "\n");
    // Synopses on the left, descriptions wrapped in a column on the right.
    constexpr qsizetype kColumn = 38, kWidth = 90;
    const QString indent(kColumn, QLatin1Char(' '));
    for (const auto& c : commands()) {
        QString line = QStringLiteral("  ") + c->synopsis();
        // Keeps at least two blanks between the columns: a line of 36 characters is padded to 38,
        // while one of 37 is put out alone and its description starts on the next line.
        if (line.size() >= kColumn - 1) {
            s += line + QLatin1Char('\n');
            line = indent;
        }
        line = line.leftJustified(kColumn);
        for (const QString& word : c->description().split(QLatin1Char(' '))) {
            // The first word is taken whatever its length, so a long one cannot leave an empty
            // line behind. After that a line of 80 takes a word of 9 (80 + 1 + 9 = 90), while a
            // word of 10 starts a new line.
            if (line.size() > kColumn && line.size() + 1 + word.size() > kWidth) {
                s += line + QLatin1Char('\n');
                line = indent;
            }
            line += (line.size() > kColumn ? QStringLiteral(" ") : QString()) + word;
        }
        s += line + QLatin1Char('\n');
    }
    s += QStringLiteral("\nThe stores (CypherDB.xml, Gematria.xml) live in %1\n"
                        "Ready-made cyphers to import are in %2\n")
             .arg(dv::storesFolder(QFileInfo(libraryPath).absolutePath()),
                  dv::shippedCyphersFolder(QFileInfo(libraryPath).absolutePath()));
    s += QStringLiteral("\n'numyx COMMAND --help' tells more. Exit status: 0 done, 1 refused or "
                        "failed, 2 usage error.\n");
    return s;
}

// The command named by the first one or two words; nullptr when none is.
const Command* find(const QStringList& words, qsizetype* used) {
    for (const auto& c : commands()) {
        const QStringList name = c->name().split(QLatin1Char(' '));
        // The size test comes first because first(n) needs at least n words. used is written only
        // on a match.
        if (words.size() >= name.size() && words.first(name.size()) == name) {
            *used = name.size();
            return c.get();
        }
    }
    return nullptr;
}

int run(QStringList words) {
    QString libraryPath = loader::defaultLibraryPath();
    // Recognised only as the first word and with a path after it.
    if (words.size() >= 2 && words[0] == QLatin1String("--library")) {
        libraryPath = words[1];
        words.remove(0, 2);
    }
    // Tested after --library PATH is removed, since the lines below read words[0].
    if (words.isEmpty())
        throw Usage{QStringLiteral("no command")};
    if (words[0] == QLatin1String("--help") || words[0] == QLatin1String("-h")) {
        out(overview(libraryPath));
        return 0;
    }
    if (words[0] == QLatin1String("--version")) {
        std::printf("numyx %s\n", DV_VERSION);
        return 0;
    }
    qsizetype used = 0;
    const Command* command = find(words, &used);
    if (!command) {
        // The first word may still open two-word names; their remaining parts are gathered to tell
        // the user what can follow it.
        QStringList group;
        for (const auto& c : commands())
            if (c->name().startsWith(words[0] + QLatin1Char(' ')))
                group << c->name().section(QLatin1Char(' '), 1);
        if (group.isEmpty())
            throw Usage{QStringLiteral("unknown command ") + words[0]};
        if (words.size() > 1 &&
            (words[1] == QLatin1String("--help") || words[1] == QLatin1String("-h"))) {
            out(overview(libraryPath));
            return 0;
        }
        throw Usage{QStringLiteral("%1 needs %2").arg(words[0], group.join(QStringLiteral(", ")))};
    }
    // Built only once a command is known, so help, version and the usage errors above need no
    // session.
    Session session(libraryPath);
    return command->run(words.sliced(used), session);
}

} // namespace

int main(int argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.push_back(QString::fromLocal8Bit(argv[i]));
    try {
        return run(std::move(words));
    } catch (const Usage& u) {
        // A Usage prints the short synopsis after its message; a Refusal, below, gives the message
        // alone.
        err(QStringLiteral("numyx: ") + u.message);
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const Refusal& r) {
        err(QStringLiteral("numyx: ") + r.message);
        return 1;
    }
}
