/*
 * Turns the text of a registration script into a tree of keys and applies that tree to the
 * registry, either writing it or taking it out again. parseScript cuts each line into tokens,
 * finds the parent key from the indentation and hangs the new key or value there. registerScript
 * walks the finished tree from parent to child and stops at the first error, while
 * unregisterScript walks it from child to parent and carries on past failures. Parsing touches no
 * registry key, so a malformed script is refused before anything is written.
 */
#include "Registrar.h"

namespace dv {

namespace {

// Splits a line into tokens: bare words, "=" and quoted strings (returned unquoted and
// marked with a leading '"').
std::optional<QStringList> tokenize(QStringView line) {
    QStringList out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
        } else if (line[i] == u'"') {
            // The mark lets parseValue tell a string from a keyword: a quoted dword cannot pass
            // for the type name, nor a quoted = for the separator.
            QString s = QStringLiteral("\"");
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == u'\\' && i + 1 < line.size()) {
                    s += line[i + 1];
                    i += 2;
                } else if (line[i] == u'"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    s += line[i++];
                }
            }
            if (!closed)
                return std::nullopt;
            out << s;
        } else if (line[i] == u'=') {
            out << QStringLiteral("=");
            ++i;
        } else {
            // "=" ends a bare word even without blanks, so a=b gives the three tokens a, = and b.
            const qsizetype start = i;
            while (i < line.size() && !line[i].isSpace() && line[i] != u'=')
                ++i;
            out << line.sliced(start, i - start).toString();
        }
    }
    return out;
}

QString unquote(const QString& token) {
    return token.startsWith(u'"') ? token.mid(1) : token;
}

std::optional<reg::Value> parseValue(const QStringList& t, qsizetype at) {
    if (at >= t.size())
        return std::nullopt;
    // A string has to be the last token; anything after it makes the data invalid.
    if (t[at].startsWith(u'"') && at + 1 == t.size())
        return reg::Value::string(t[at].mid(1));
    if (t[at] == QLatin1String("binary")) {
        // Quoted digits may be grouped with blanks: "01 0A" is one token, and fromHex passes over
        // the blank.
        const QString hex = at + 1 < t.size() ? unquote(t[at + 1]) : QString();
        return reg::Value::binary(QByteArray::fromHex(hex.toLatin1()));
    }
    if (t[at] == QLatin1String("dword") && at + 1 < t.size()) {
        bool ok = false;
        // Base 0 reads the prefix: 16 and 0x10 both give 16, while 010 is octal and gives 8. A
        // negative number or one above 32 bits clears ok and is refused.
        const uint v = t[at + 1].toUInt(&ok, 0);
        if (ok)
            return reg::Value::dword(v);
    }
    return std::nullopt;
}

std::optional<reg::Root> parseRoot(const QString& name) {
    if (name == QLatin1String("HKCR"))
        return reg::Root::ClassesRoot;
    if (name == QLatin1String("HKLM"))
        return reg::Root::LocalMachine;
    if (name == QLatin1String("HKCU"))
        return reg::Root::CurrentUser;
    return std::nullopt;
}

reg::Status writeKey(reg::Root root, const QString& parent, const ScriptKey& k) {
    const QString path = parent.isEmpty() ? k.name : parent + QLatin1Char('\\') + k.name;
    // The result is ignored because the key may not exist yet; the create below decides whether
    // writing can go on.
    if (k.forceRemove)
        reg::Key::deleteTree(root, path);
    reg::Key key;
    reg::Status s = reg::Key::create(root, path, &key);
    if (s != reg::ERROR_SUCCESS)
        return s;
    // The empty name addresses the key's default value.
    if (k.defaultValue && (s = key.setValue(QString(), *k.defaultValue)) != reg::ERROR_SUCCESS)
        return s;
    for (const auto& [name, value] : k.values)
        if ((s = key.setValue(name, value)) != reg::ERROR_SUCCESS)
            return s;
    for (const ScriptKey& child : k.keys)
        if ((s = writeKey(root, path, child)) != reg::ERROR_SUCCESS)
            return s;
    return reg::ERROR_SUCCESS;
}

void removeKey(reg::Root root, const QString& parent, const ScriptKey& k) {
    const QString path = parent.isEmpty() ? k.name : parent + QLatin1Char('\\') + k.name;
    // Children go first, so that a key emptied by their removal is seen as empty below.
    for (const ScriptKey& child : k.keys)
        removeKey(root, path, child);
    // Tested before forceRemove, so a key marked with both stays, along with its own values; its
    // children have already been handled.
    if (k.noRemove)
        return;
    if (k.forceRemove) {
        reg::Key::deleteTree(root, path);
        return;
    }
    reg::Key key;
    if (reg::Key::open(root, path, reg::Access::Write, &key) != reg::ERROR_SUCCESS)
        return;
    if (k.defaultValue)
        key.deleteValue(QString());
    for (const auto& value : k.values)
        key.deleteValue(value.first);
    // A key that still holds what others wrote stays.
    QStringList subkeys, values;
    // Listed after the script's own values and children are gone. A child kept by noremove still
    // shows up here and so keeps its parent too.
    key.subkeys(&subkeys);
    key.valueNames(&values);
    if (subkeys.isEmpty() && values.isEmpty())
        reg::Key::deleteTree(root, path);
}

} // namespace

com::Expected<Script> parseScript(const QString& text, const QString& modulePath) {
    Script script;
    // The open keys by depth: stack[d] is the key at depth d + 1.
    std::vector<ScriptKey*> stack;
    std::vector<ScriptKey>* top = nullptr;
    int lineNo = 0;
    // Captures lineNo by reference, so the message names the line being read. Counting starts at 1
    // and includes blank and comment lines.
    auto fail = [&](const QString& why) -> com::Expected<Script> {
        return com::Failure{com::E_FAIL, QStringLiteral("line %1: %2").arg(lineNo).arg(why)};
    };
    for (QString line : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        line.remove(QLatin1Char('\r'));
        const QString body = line.trimmed();
        if (body.isEmpty() || body.startsWith(u'#'))
            continue;
        // The first occurrence of the first non-blank character is its column, which equals the
        // number of blanks before it.
        const qsizetype indent = line.indexOf(body.front());
        if (indent % 2)
            return fail(QStringLiteral("odd indentation"));
        auto tokens = tokenize(body);
        if (!tokens || tokens->isEmpty())
            return fail(QStringLiteral("unbalanced quotes"));
        // The path goes in after the line is read: quotes, backslashes and blanks in it
        // stay part of the value.
        for (QString& token : *tokens)
            token.replace(QStringLiteral("%MODULE%"), modulePath);
        const QStringList& t = *tokens;
        const std::size_t depth = std::size_t(indent / 2);
        if (depth == 0) {
            if (t.size() != 2 || t[0] != QLatin1String("root"))
                return fail(QStringLiteral("expected: root HKCR|HKLM|HKCU"));
            const auto root = parseRoot(t[1]);
            if (!root)
                return fail(QStringLiteral("unknown root %1").arg(t[1]));
            script.roots.push_back({*root, {}});
            // Taken anew for each root, since push_back may move the earlier entries; clearing the
            // stack drops the key pointers of the previous root.
            top = &script.roots.back().second;
            stack.clear();
            continue;
        }
        // A line may go one level below the last open key at most: with two keys open, depth 3 is
        // accepted and depth 4 refused. Before the first root line nothing is accepted.
        if (!top || depth > stack.size() + 1)
            return fail(QStringLiteral("indented too deep"));
        // Closes the keys at this depth and below. An indent of 6 is depth 3, so two keys stay
        // open and the second is the parent. This also discards pointers into the sibling list
        // before the push_back below can move its elements.
        stack.resize(depth - 1);
        std::vector<ScriptKey>& siblings = depth == 1 ? *top : stack.back()->keys;
        qsizetype at = 0;
        ScriptKey key;
        while (at < t.size() &&
               (t[at] == QLatin1String("noremove") || t[at] == QLatin1String("forceremove"))) {
            (t[at] == QLatin1String("noremove") ? key.noRemove : key.forceRemove) = true;
            ++at;
        }
        if (at + 1 >= t.size())
            return fail(QStringLiteral("expected a key or value name"));
        const QString kind = t[at];
        key.name = unquote(t[at + 1]);
        at += 2;
        if (kind == QLatin1String("value")) {
            // At depth 1 the stack is empty, so there is no key to hold the value.
            if (depth == 1 || at >= t.size() || t[at] != QLatin1String("="))
                return fail(QStringLiteral("a value needs a key and '= data'"));
            const auto v = parseValue(t, at + 1);
            if (!v)
                return fail(QStringLiteral("bad value data"));
            stack.back()->values.push_back({key.name, *v});
            continue;
        }
        if (kind != QLatin1String("key"))
            return fail(QStringLiteral("expected 'key' or 'value'"));
        if (at < t.size()) {
            if (t[at] != QLatin1String("="))
                return fail(QStringLiteral("expected '='"));
            key.defaultValue = parseValue(t, at + 1);
            if (!key.defaultValue)
                return fail(QStringLiteral("bad default value"));
        }
        siblings.push_back(std::move(key));
        stack.push_back(&siblings.back());
    }
    return script;
}

com::Expected<void> registerScript(const Script& script) {
    // Stops at the first failure without undoing keys already written. The message names the
    // top-level key, even when the failing one lies deeper.
    for (const auto& [root, keys] : script.roots)
        for (const ScriptKey& k : keys)
            if (const reg::Status s = writeKey(root, QString(), k); s != reg::ERROR_SUCCESS)
                return com::Failure{reg::toHResult(s),
                                    QStringLiteral("Cannot write %1\\%2 (error %3).")
                                        .arg(reg::rootName(root), k.name)
                                        .arg(s)};
    return {};
}

void unregisterScript(const Script& script) {
    for (const auto& [root, keys] : script.roots)
        for (const ScriptKey& k : keys)
            removeKey(root, QString(), k);
}

} // namespace dv
