// numyx: the command-line face of the toolbar's valuing.
#include "core/Gematria.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage = "usage: numyx value [TEXT...]\n";

constexpr std::string_view kHelp =
    "usage: numyx <command> [arguments]\n"
    "\n"
    "Values texts with the built-in gematria cypher (A = 13 down to Z = -12).\n"
    "\n"
    "commands:\n"
    "  value [TEXT...]   print the value of each TEXT, one per line; with no TEXT,\n"
    "                    value each line of standard input\n"
    "\n"
    "options:\n"
    "  -h, --help        show this help\n"
    "  --version         show the version\n";

// Collects output and writes it in large blocks: bulk valuing must not flush per line.
class Output {
public:
    ~Output() { flush(); }
    void number(std::int32_t v) {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        (void)ec;
        m_buf.append(buf, end);
        m_buf.push_back('\n');
        if (m_buf.size() >= (1u << 16))
            flush();
    }
    void flush() {
        if (!m_buf.empty())
            std::fwrite(m_buf.data(), 1, m_buf.size(), stdout);
        m_buf.clear();
    }

private:
    std::string m_buf;
};

int valueStdin(const dv::LetterTable& table) {
    Output out;
    std::vector<char> buf(1 << 20);
    std::string carry;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), stdin)) > 0) {
        std::string_view chunk(buf.data(), n);
        while (true) {
            const auto nl = chunk.find('\n');
            if (nl == std::string_view::npos) {
                carry.append(chunk);
                break;
            }
            if (carry.empty()) {
                out.number(table.value(QByteArrayView(chunk.data(), qsizetype(nl))));
            } else {
                carry.append(chunk.substr(0, nl));
                out.number(table.value(QByteArrayView(carry.data(), qsizetype(carry.size()))));
                carry.clear();
            }
            chunk.remove_prefix(nl + 1);
        }
    }
    if (!carry.empty())
        out.number(table.value(QByteArrayView(carry.data(), qsizetype(carry.size()))));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    if (args[0] == "-h" || args[0] == "--help") {
        std::fputs(kHelp.data(), stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("numyx %s\n", DV_VERSION);
        return 0;
    }
    if (args[0] != "value") {
        std::fprintf(stderr, "numyx: unknown command '%.*s'\n%s", int(args[0].size()),
                     args[0].data(), kUsage.data());
        return 2;
    }
    const dv::LetterTable& table = dv::builtInTable();
    args.erase(args.begin());
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kHelp.data(), stdout);
        return 0;
    }
    if (args.empty())
        return valueStdin(table);
    Output out;
    for (auto a : args)
        out.number(table.value(QByteArrayView(a.data(), qsizetype(a.size()))));
    return 0;
}
