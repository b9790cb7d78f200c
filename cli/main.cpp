// numyx: the automation client of the component library. It loads the library as a host
// does and works on the same stores as the toolbar.
#include "archive/IXDatabase.h"
#include "archive/XObject.h"
#include "core/CypherText.h"
#include "core/ICypherType.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "platform/loader/Library.h"
#include "platform/xml/XmlDocument.h"
#include "prefs/BulkUpload.h"
#include "prefs/PreferenceStore.h"
#include "prefs/UploadMode.h"

#include <QFile>
#include <QString>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

using namespace dv;

namespace {

const char* const kUsage =
    "usage: numyx [--library PATH] <command> [arguments]\n"
    "commands: value, cyphers, archive, upload, prefs, register, unregister (numyx --help)\n";

const char* const kHelp =
    "usage: numyx [--library PATH] <command> [arguments]\n"
    "\n"
    "The automation client of the DodevAvovo library: it loads the library (by default the\n"
    "one beside this program) and opens its cypher database and word archive in the\n"
    "library's folder, as the toolbar does.\n"
    "\n"
    "  value [--cypher NAME] [TEXT...]     value each TEXT (or each line of standard input)\n"
    "                                      under the built-in cypher GoN or a stored cypher\n"
    "  cyphers list                        the stored cypher names\n"
    "  cyphers import FILE NAME            import a cypher text file under a new name\n"
    "  cyphers export NAME [FILE]          the cypher's text, to FILE or standard output\n"
    "  cyphers remove NAME                 delete a stored cypher\n"
    "  archive add WORD [--cypher NAME] [--note TEXT]\n"
    "                                      archive a word with its value (uploads at once\n"
    "                                      when immediate upload is on)\n"
    "  archive list [--value N] [--unsent] the records: Word, Sent, Note, Numeric, Cypher\n"
    "                                      (tab-separated; tab, newline and \\ escaped)\n"
    "  archive remove WORD                 delete the word's first record\n"
    "  archive export WORD FILE            write the word's first record to an XML file\n"
    "  archive import FILE                 append an XML file's document element\n"
    "  archive mark-unsent                 mark every record as not yet sent\n"
    "  upload [--maintenance]              send every unsent word to the upload server\n"
    "  prefs get NAME                      NAME: Server, Page or UploadImmediate\n"
    "  prefs set NAME VALUE                (a new Server marks every word as not sent)\n"
    "  register | unregister               write or remove the library's registration\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 usage error.\n";

struct Usage {
    QString message;
};
struct Refusal {
    QString message;
};

void err(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}
void out(const QString& text) {
    std::fwrite(text.toUtf8().constData(), 1, size_t(text.toUtf8().size()), stdout);
}

// Arguments of one command: positionals and --options with a value, or flags.
class Args {
public:
    Args(std::vector<QString> words, std::initializer_list<const char*> withValue,
         std::initializer_list<const char*> flags) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const QString& w = words[i];
            auto is = [&](std::initializer_list<const char*> names) {
                for (const char* n : names)
                    if (w == QLatin1String(n))
                        return true;
                return false;
            };
            if (w == QLatin1String("--")) {
                m_positional.insert(m_positional.end(), words.begin() + long(i) + 1, words.end());
                break;
            }
            if (is(withValue)) {
                if (i + 1 >= words.size())
                    throw Usage{w + QStringLiteral(" needs a value")};
                m_options[w] = words[++i];
            } else if (is(flags)) {
                m_options[w] = QString();
            } else if (w.startsWith(QLatin1String("--"))) {
                throw Usage{QStringLiteral("unknown option ") + w};
            } else {
                m_positional.push_back(w);
            }
        }
    }
    const std::vector<QString>& positional() const { return m_positional; }
    std::optional<QString> option(const char* name) const {
        auto it = m_options.find(QString::fromLatin1(name));
        return it == m_options.end() ? std::nullopt : std::optional(it->second);
    }
    bool flag(const char* name) const { return option(name).has_value(); }
    void expect(std::size_t min, std::size_t max) const {
        if (m_positional.size() < min || m_positional.size() > max)
            throw Usage{QStringLiteral("wrong number of arguments")};
    }

private:
    std::vector<QString> m_positional;
    std::map<QString, QString> m_options;
};

QString nameQuery(const QString& name) {
    return QStringLiteral("Cypher[@Name = %1]").arg(xml::xpathLiteral(name));
}
QString wordQuery(const QString& word) {
    return QStringLiteral("Object[@Word = %1]").arg(xml::xpathLiteral(word));
}

void check(com::HRESULT hr, const char* what) {
    if (com::failed(hr))
        throw Refusal{QStringLiteral("%1 failed (0x%2)")
                          .arg(QLatin1String(what))
                          .arg(quint32(hr), 8, 16, QLatin1Char('0'))};
}

// Escapes what would break a tab-separated line.
QString escaped(const QString& text) {
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\')
            s += QStringLiteral("\\\\");
        else if (c == u'\t')
            s += QStringLiteral("\\t");
        else if (c == u'\n')
            s += QStringLiteral("\\n");
        else if (c == u'\r')
            s += QStringLiteral("\\r");
        else
            s += c;
    }
    return s;
}

// The library and its two stores, opened in the library's folder.
class Session {
public:
    explicit Session(const QString& libraryPath)
        : lib(libraryPath) {
        if (!lib.isLoaded())
            throw Refusal{QStringLiteral("cannot load the library: ") + lib.error()};
    }

    void openStores() {
        com::HRESULT hr = com::S_OK;
        archive = lib.create<IXDatabase>(CLSID_XDatabase, &hr);
        check(hr, "creating the archive");
        cyphers = lib.create<ICypherDatabase>(CLSID_CypherDatabase, &hr);
        check(hr, "creating the cypher database");
        check(cyphers->OpenCypherDatabase(lib.folder()), "opening the cypher database");
        check(archive->OpenDatabase(lib.folder()), "opening the archive");
    }

    QStringList cypherNames() {
        com::Variant names;
        check(cyphers->GetCypherNames(&names), "listing the cyphers");
        return names.toStringArray();
    }

    // Values texts with "GoN" (the built-in cypher) or a stored cypher.
    std::function<std::int32_t(const QString&)> valuer(const QString& cypher) {
        if (cypher == QLatin1String("GoN")) {
            com::ComPtr<IGematria> g = lib.create<IGematria>(CLSID_Gematria);
            if (!g)
                throw Refusal{QStringLiteral("the built-in cypher is not available")};
            return [g](const QString& t) {
                std::int32_t v = 0;
                g->GetCypherEquivalent(t, &v);
                return v;
            };
        }
        com::Variant all;
        check(cyphers->GetCyphers(&all), "reading the cyphers");
        for (const auto& d : all.toDispatchArray()) {
            com::ComPtr<ICypherType> c = d.as<ICypherType>();
            QString name;
            if (c && com::succeeded(c->get_Name(&name)) && name == cypher)
                return [c](const QString& t) {
                    std::int32_t v = 0;
                    c->GetCypherEquivalent(t, &v);
                    return v;
                };
        }
        throw Refusal{QStringLiteral("there is no cypher named \"%1\"").arg(cypher)};
    }

    loader::Library lib;
    com::ComPtr<IXDatabase> archive;
    com::ComPtr<ICypherDatabase> cyphers;
};

// Values each line of standard input; output is written in large blocks.
void valueLines(const std::function<std::int32_t(const QString&)>& value) {
    std::string output;
    auto put = [&](QByteArrayView line) {
        if (line.endsWith('\r'))
            line.chop(1);
        char buf[16];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value(QString::fromUtf8(line)));
        (void)ec;
        output.append(buf, end);
        output.push_back('\n');
        if (output.size() >= (1u << 16)) {
            std::fwrite(output.data(), 1, output.size(), stdout);
            output.clear();
        }
    };
    std::vector<char> buf(1 << 20);
    std::string carry;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), stdin)) > 0) {
        QByteArrayView chunk(buf.data(), qsizetype(n));
        qsizetype nl;
        while ((nl = chunk.indexOf('\n')) >= 0) {
            if (carry.empty()) {
                put(chunk.first(nl));
            } else {
                carry.append(chunk.data(), size_t(nl));
                put(QByteArrayView(carry.data(), qsizetype(carry.size())));
                carry.clear();
            }
            chunk = chunk.sliced(nl + 1);
        }
        carry.append(chunk.data(), size_t(chunk.size()));
    }
    if (!carry.empty())
        put(QByteArrayView(carry.data(), qsizetype(carry.size())));
    std::fwrite(output.data(), 1, output.size(), stdout);
}

int cmdValue(Session& s, const Args& a) {
    s.openStores();
    const auto value = s.valuer(a.option("--cypher").value_or(QStringLiteral("GoN")));
    if (a.positional().empty()) {
        valueLines(value);
        return 0;
    }
    QString text;
    for (const QString& t : a.positional())
        text += QString::number(value(t)) + QLatin1Char('\n');
    out(text);
    return 0;
}

int cmdCyphers(Session& s, const std::vector<QString>& words) {
    if (words.empty())
        throw Usage{QStringLiteral("cyphers needs list, import, export or remove")};
    const QString sub = words[0];
    const Args a({words.begin() + 1, words.end()}, {}, {});
    s.openStores();
    if (sub == QLatin1String("list")) {
        a.expect(0, 0);
        for (const QString& n : s.cypherNames())
            out(escaped(n) + QLatin1Char('\n'));
        return 0;
    }
    if (sub == QLatin1String("import")) {
        a.expect(2, 2);
        const QString& file = a.positional()[0];
        const QString& name = a.positional()[1];
        // Names are refused as the cypher maintenance page refuses them.
        if (name == QLatin1String("GoN") || s.cypherNames().contains(name))
            throw Refusal{QStringLiteral(
                "Duplicate Name Warning: This name already exists within the database")};
        const int before = int(s.cypherNames().size());
        check(s.cyphers->AddCypher(file, name), "importing the cypher");
        if (s.cypherNames().size() == before)
            return 1; // the library has said why on standard error
        return 0;
    }
    if (sub == QLatin1String("export")) {
        a.expect(1, 2);
        const QString& name = a.positional()[0];
        if (!s.cypherNames().contains(name))
            throw Refusal{QStringLiteral("there is no cypher named \"%1\"").arg(name)};
        QString text;
        check(s.cyphers->GetFileData(nameQuery(name), &text), "exporting the cypher");
        if (text.isEmpty())
            throw Refusal{
                QStringLiteral("the cypher \"%1\" has no letters; nothing was exported").arg(name)};
        if (a.positional().size() == 1) {
            out(text);
            return 0;
        }
        if (!writeCypherExportFile(a.positional()[1], text))
            throw Refusal{QStringLiteral(
                "Export Error: Unable to write all the data tothe selected export file!")};
        return 0;
    }
    if (sub == QLatin1String("remove")) {
        a.expect(1, 1);
        const QString& name = a.positional()[0];
        if (!s.cypherNames().contains(name))
            throw Refusal{QStringLiteral("there is no cypher named \"%1\"").arg(name)};
        check(s.cyphers->RemoveItem(nameQuery(name)), "removing the cypher");
        return 0;
    }
    throw Usage{QStringLiteral("unknown cyphers command ") + sub};
}

std::vector<Record> records(Session& s, const QString& query) {
    com::Variant v;
    check(s.archive->Query(query, &v), "querying the archive");
    std::vector<Record> out;
    for (const auto& d : v.toDispatchArray())
        if (com::ComPtr<IXObject> o = d.as<IXObject>())
            out.push_back(readRecord(*o));
    return out;
}

int upload(Session& s, UploadVariant variant, bool report) {
    const UploadRun run = bulkUpload(*s.archive, variant, nullptr);
    if (report)
        out(QStringLiteral("%1 of %2 pending words sent\n").arg(run.delivered).arg(run.pending));
    if (run.stopped) {
        err(QStringLiteral(
                "numyx: the upload server could not be reached (%1); %2 words stay pending")
                .arg(run.error)
                .arg(run.pending - run.delivered));
        return 1;
    }
    return 0;
}

int cmdArchive(Session& s, const std::vector<QString>& words) {
    if (words.empty())
        throw Usage{
            QStringLiteral("archive needs add, list, remove, export, import or mark-unsent")};
    const QString sub = words[0];
    const Args a({words.begin() + 1, words.end()}, {"--cypher", "--note", "--value"}, {"--unsent"});
    s.openStores();
    if (sub == QLatin1String("add")) {
        a.expect(1, 1);
        const QString& word = a.positional()[0];
        const QString cypher = a.option("--cypher").value_or(QStringLiteral("GoN"));
        const std::int32_t value = s.valuer(cypher)(word);
        s.archive->put_CurrentText(word);
        s.archive->put_NumericEquivalent(value);
        com::VariantBool added = com::VARIANT_FALSE;
        check(s.archive->Add(word, value, com::VARIANT_FALSE, cypher,
                             a.option("--note").value_or(QString()), &added),
              "adding the word");
        if (added != com::VARIANT_TRUE)
            throw Refusal{
                QStringLiteral("Archive Warning: Could not add the selected cypher to the archive. "
                               "Probably there is a duplicate value!")};
        out(QString::number(value) + QLatin1Char('\n'));
        loadUploadMode();
        return uploadImmediately() ? upload(s, UploadVariant::Toolbar, false) : 0;
    }
    if (sub == QLatin1String("list")) {
        a.expect(0, 0);
        QString query = QStringLiteral("Object");
        if (auto v = a.option("--value")) {
            bool ok = false;
            const int n = v->toInt(&ok);
            if (!ok)
                throw Usage{QStringLiteral("--value takes a whole number")};
            query = QStringLiteral("Object[@NumericEquivalent = %1]").arg(n);
        }
        QString text;
        for (const Record& r : records(s, query)) {
            if (a.flag("--unsent") && r.sent)
                continue;
            text += QStringList{escaped(r.word), QString::number(r.sent), escaped(r.note),
                                QString::number(r.numeric), escaped(r.cypher)}
                        .join(QLatin1Char('\t')) +
                    QLatin1Char('\n');
        }
        out(text);
        return 0;
    }
    if (sub == QLatin1String("remove")) {
        a.expect(1, 1);
        if (records(s, wordQuery(a.positional()[0])).empty())
            throw Refusal{QStringLiteral("\"%1\" is not in the archive").arg(a.positional()[0])};
        com::VariantBool status = 0;
        check(s.archive->RemoveItem(wordQuery(a.positional()[0]), &status), "removing the word");
        return 0;
    }
    if (sub == QLatin1String("export")) {
        a.expect(2, 2);
        QString xml;
        check(s.archive->GetXml(wordQuery(a.positional()[0]), &xml), "exporting the word");
        if (xml.isNull())
            throw Refusal{QStringLiteral("\"%1\" is not in the archive").arg(a.positional()[0])};
        check(s.archive->ExportToFile(a.positional()[1], xml), "exporting the word");
        if (!QFile::exists(a.positional()[1]))
            throw Refusal{QStringLiteral("cannot write %1").arg(a.positional()[1])};
        return 0;
    }
    if (sub == QLatin1String("import")) {
        a.expect(1, 1);
        const std::size_t before = records(s, QStringLiteral("*")).size();
        check(s.archive->AppendXml(a.positional()[0], com::VARIANT_FALSE), "importing");
        // A refused import has been explained on standard error by the library.
        return records(s, QStringLiteral("*")).size() > before ? 0 : 1;
    }
    if (sub == QLatin1String("mark-unsent")) {
        a.expect(0, 0);
        check(s.archive->MarkNotSent(), "marking the words");
        return 0;
    }
    throw Usage{QStringLiteral("unknown archive command ") + sub};
}

const QStringList kPrefNames{kServerValue, kPageValue, kUploadImmediateValue};

QString prefDefault(const QString& name) {
    if (name == kServerValue)
        return defaultServer();
    if (name == kPageValue)
        return kDefaultPage;
    return QStringLiteral("False");
}

int cmdPrefs(const std::vector<QString>& words, const QString& libraryPath) {
    const Args a(words, {}, {});
    const auto& p = a.positional();
    if (p.empty() || (p[0] != QLatin1String("get") && p[0] != QLatin1String("set")))
        throw Usage{QStringLiteral("prefs needs get NAME or set NAME VALUE")};
    a.expect(p[0] == QLatin1String("get") ? 2 : 3, p[0] == QLatin1String("get") ? 2 : 3);
    if (!kPrefNames.contains(p[1]))
        throw Usage{
            QStringLiteral("unknown setting %1 (Server, Page or UploadImmediate)").arg(p[1])};
    const PreferenceStore prefs = productPreferences();
    if (p[0] == QLatin1String("get")) {
        out(prefs.ReadString(kPreferencesSection, p[1], prefDefault(p[1])) + QLatin1Char('\n'));
        return 0;
    }
    Session s(libraryPath);
    s.openStores();
    if (p[1] == kUploadImmediateValue) {
        handleUploadModeMessage(p[2] == QLatin1String("True"), s.archive.get());
        return 0;
    }
    if (!prefs.WriteString(kPreferencesSection, p[1], p[2]))
        throw Refusal{QStringLiteral("cannot write the setting %1").arg(p[1])};
    // A new server gets every word again, as with the preferences page.
    if (p[1] == kServerValue)
        check(s.archive->MarkNotSent(), "marking the words");
    return 0;
}

bool wantsHelp(const std::vector<QString>& words) {
    for (const QString& w : words)
        if (w == QLatin1String("-h") || w == QLatin1String("--help"))
            return true;
    return false;
}

int run(std::vector<QString> words) {
    QString libraryPath = loader::defaultLibraryPath();
    if (words.size() >= 2 && words[0] == QLatin1String("--library")) {
        libraryPath = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.empty())
        throw Usage{QStringLiteral("no command")};
    if (wantsHelp(words)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const QString command = words[0];
    words.erase(words.begin());
    if (command == QLatin1String("--version")) {
        std::printf("numyx %s\n", DV_VERSION);
        return 0;
    }
    if (command == QLatin1String("prefs"))
        return cmdPrefs(words, libraryPath);
    const QStringList known{"value", "cyphers", "archive", "upload", "register", "unregister"};
    if (!known.contains(command))
        throw Usage{QStringLiteral("unknown command ") + command};
    Session s(libraryPath);
    if (command == QLatin1String("value"))
        return cmdValue(s, Args(words, {"--cypher"}, {}));
    if (command == QLatin1String("cyphers"))
        return cmdCyphers(s, words);
    if (command == QLatin1String("archive"))
        return cmdArchive(s, words);
    if (command == QLatin1String("upload")) {
        const Args a(words, {}, {"--maintenance"});
        a.expect(0, 0);
        s.openStores();
        return upload(
            s, a.flag("--maintenance") ? UploadVariant::MaintenancePage : UploadVariant::Toolbar,
            true);
    }
    Args(words, {}, {}).expect(0, 0);
    const bool reg = command == QLatin1String("register");
    check(reg ? s.lib.registerServer() : s.lib.unregisterServer(),
          reg ? "registering" : "unregistering");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<QString> words;
    for (int i = 1; i < argc; ++i)
        words.push_back(QString::fromLocal8Bit(argv[i]));
    try {
        return run(std::move(words));
    } catch (const Usage& u) {
        err(QStringLiteral("numyx: ") + u.message);
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const Refusal& r) {
        err(QStringLiteral("numyx: ") + r.message);
        return 1;
    }
}
