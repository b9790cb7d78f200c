#include "XmlDocument.h"

#include "platform/component/ComError.h"
#include "platform/files/AtomicFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>
#include <QXmlStreamReader>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

namespace xml {

namespace {

// Serializes to UTF-8 in memory: a save writes one buffer, so a failed write never
// leaves a half-written target.
struct BufferWriter final : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};

// Hands what pugixml prints to a sink a megabyte at a time, so that a save writes a large
// store to its file as it goes: the store is not held twice in memory, and no buffer as
// large as the file is grown page by page.
class ChunkWriter final : public pugi::xml_writer {
public:
    explicit ChunkWriter(const files::ByteSink& sink)
        : m_sink(sink) {
        m_chunk.reserve(kChunk);
    }
    void write(const void* data, size_t size) override {
        if (m_chunk.size() + size > kChunk)
            flush();
        m_chunk.append(static_cast<const char*>(data), size);
    }
    void flush() {
        if (!m_chunk.empty())
            m_sink(QByteArrayView(m_chunk.data(), qsizetype(m_chunk.size())));
        m_chunk.clear();
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    const files::ByteSink& m_sink;
    std::string m_chunk;
};

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration;
// Saves are indented for people who open the file, but only while the tree is shallow:
// indenting a deeply nested import would grow the file with the square of its depth.
constexpr int kIndentDepthLimit = 16;

int treeDepth(pugi::xml_node root) {
    struct Walker final : pugi::xml_tree_walker {
        int deepest = 0;
        bool for_each(pugi::xml_node&) override {
            deepest = std::max(deepest, depth());
            return deepest <= kIndentDepthLimit;
        }
    } walker;
    root.traverse(walker);
    return walker.deepest;
}

// Text from the tree. QString::fromUtf8 drops a leading byte-order mark, but inside a
// document U+FEFF is a character like any other.
QString qs(const char* s) {
    if (std::strncmp(s, "\xEF\xBB\xBF", 3) != 0)
        return QString::fromUtf8(s);
    QStringDecoder keepingBom(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return keepingBom.decode(QByteArrayView(s));
}

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The offset of the first byte that does not start the UTF-8 form of a character XML
// can hold (a control character, U+FFFE, an overlong or cut sequence, an encoded
// surrogate); -1 when every byte is sound.
qsizetype firstBadUtf8(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        // Eight printable ASCII bytes at a time: a store is mostly that.
        if (std::uint64_t w; i + 8 <= n && (std::memcpy(&w, s + i, 8), true)) {
            constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
            if (((w | (w - 0x20 * kOnes)) & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                return i;
            ++i;
            continue;
        }
        const int length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > n)
            return i;
        char32_t c = b & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[length] || !isXmlChar(c))
            return i;
        i += length;
    }
    return -1;
}

template <class Text>
std::pair<qsizetype, qsizetype> lineAndColumn(const Text& text, qsizetype offset) {
    qsizetype line = 1, column = 1;
    offset = std::min(offset, qsizetype(text.size()));
    for (qsizetype i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

QString at(std::pair<qsizetype, qsizetype> lineColumn) {
    return QStringLiteral(" at line %1, column %2").arg(lineColumn.first).arg(lineColumn.second);
}

// The index of the first character of text that XML cannot hold; -1 when there is none.
qsizetype firstNonXmlChar(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || !isXmlChar(c))
            return i;
    }
    return -1;
}

// The encoding that the declaration at the start of bytes names; empty when none.
QString declaredEncoding(QByteArrayView bytes) {
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    static const QRegularExpression encoding(
        QStringLiteral(R"(\sencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._-]*)\1)"));
    return encoding.match(QString::fromLatin1(bytes.first(end))).captured(2);
}

// The place and length of the first character reference at or after from that names a
// character XML cannot hold ("&#1;", "&#xFFFE;"); {-1, 0} when there is none. Every store
// load asks, so it runs on memchr.
std::pair<qsizetype, qsizetype> badReference(QByteArrayView text, qsizetype from) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin + from; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        if (!p)
            break;
        if (end - p < 3 || p[1] != '#')
            continue;
        const bool hex = p[2] == 'x';
        const char* const digits = p + (hex ? 3 : 2);
        const char* d = digits;
        char32_t c = 0;
        for (; d < end; ++d) {
            const int digit = *d >= '0' && *d <= '9'          ? *d - '0'
                              : hex && *d >= 'a' && *d <= 'f' ? *d - 'a' + 10
                              : hex && *d >= 'A' && *d <= 'F' ? *d - 'A' + 10
                                                              : -1;
            if (digit < 0)
                break;
            // Past the last code point every number is as bad (a parser may wrap it to 0).
            c = std::min<char32_t>(c * (hex ? 16 : 10) + char32_t(digit), 0x110000);
        }
        if (d > digits && d < end && *d == ';' && !isXmlChar(c))
            return {p - begin, d + 1 - p};
    }
    return {-1, 0};
}

// text with every reference to a character XML cannot hold replaced by one to U+FFFD,
// before pugixml would decode it (a reference to NUL would cut its value short).
QByteArray withoutBadReferences(const QByteArray& text) {
    auto [at, length] = badReference(text, 0);
    if (at < 0)
        return text;
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (; at >= 0; std::tie(at, length) = badReference(text, from)) {
        out.append(text.constData() + from, at - from).append("&#xFFFD;");
        from = at + length;
    }
    return out.append(text.constData() + from, text.size() - from);
}

} // namespace

QString Node::localName() const {
    const char* name = m_attr ? m_attr.name() : m_node.name();
    QString n = qs(name);
    const qsizetype colon = n.indexOf(QLatin1Char(':'));
    return colon < 0 ? n : n.mid(colon + 1);
}

QString Node::xml() const {
    if (m_attr)
        return qs(m_attr.name()) + QStringLiteral("=\"") + qs(m_attr.value()) + QLatin1Char('"');
    if (!m_node)
        return {};
    BufferWriter w;
    m_node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromUtf8(w.bytes);
}

Element Node::toElement() const {
    return isElement() ? Element(m_node) : Element();
}

QString Element::name() const {
    return qs(m_node.name());
}

std::optional<QString> Element::attribute(QStringView name) const {
    const QByteArray n = name.toUtf8();
    pugi::xml_attribute a = m_node.attribute(n.constData());
    if (!a)
        return std::nullopt;
    return qs(a.value());
}

void Element::setAttribute(QStringView name, QStringView value) {
    if (!m_node)
        return;
    if (!isXmlText(value))
        com::fail(com::E_INVALIDARG,
                  QStringLiteral("The text for \"%1\" holds a character that XML cannot store.")
                      .arg(name));
    const QByteArray n = name.toUtf8();
    pugi::xml_attribute a = m_node.attribute(n.constData());
    if (!a)
        a = m_node.append_attribute(n.constData());
    a.set_value(value.toUtf8().constData());
}

std::vector<Element> Element::childElements() const {
    std::vector<Element> out;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            out.emplace_back(c);
    return out;
}

std::vector<Element> Element::childElementsWhere(QStringView name, QStringView attribute,
                                                 QStringView value) const {
    const QByteArray n = name.toUtf8(), a = attribute.toUtf8(), v = value.toUtf8();
    std::vector<Element> out;
    for (pugi::xml_node c = m_node.child(n.constData()); c; c = c.next_sibling(n.constData())) {
        const pugi::xml_attribute attr = c.attribute(a.constData());
        if (attr && std::strcmp(attr.value(), v.constData()) == 0)
            out.emplace_back(c);
    }
    return out;
}

std::vector<Node> Element::childNodes() const {
    std::vector<Node> out;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        out.emplace_back(c);
    return out;
}

Element Element::appendCopy(const Node& node) {
    if (!m_node || node.isNull())
        return {};
    return Element(m_node.append_copy(node.raw()));
}

Element Element::appendElement(QStringView name) {
    if (!m_node)
        return {};
    return Element(m_node.append_child(name.toUtf8().constData()));
}

Element Element::appendPlainDocument(QByteArrayView bytes) {
    static constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
    if (!m_node)
        return {};
    const QByteArrayView body = bytes.startsWith(kUtf8Bom) ? bytes.sliced(kUtf8Bom.size()) : bytes;
    // Only UTF-8 as it stands: another encoding is decoded by the general way.
    if (const QString declared = declaredEncoding(body);
        (!declared.isEmpty() && declared.compare(u"UTF-8", Qt::CaseInsensitive) != 0) ||
        QStringConverter::encodingForData(body, u'<') || firstBadUtf8(body) >= 0 ||
        !isPlainWellFormed(body))
        return {};
    const pugi::xml_node before = m_node.last_child();
    // Parsed straight into this element: no second document, no copy of its nodes.
    const pugi::xml_parse_result r =
        m_node.append_buffer(body.data(), size_t(body.size()),
                             kParseOptions & ~pugi::parse_declaration, pugi::encoding_utf8);
    const pugi::xml_node added = before ? before.next_sibling() : m_node.first_child();
    if (!r || !added || added.type() != pugi::node_element || added.next_sibling()) {
        // Not expected of the plain form; leave this element as it was.
        while (pugi::xml_node extra = before ? before.next_sibling() : m_node.first_child())
            m_node.remove_child(extra);
        return {};
    }
    return Element(added);
}

bool Element::removeChild(const Node& child) {
    return m_node && !child.isNull() && m_node.remove_child(child.raw());
}

com::Expected<std::vector<Node>> Element::selectNodes(QStringView query) const {
    if (!m_node)
        return com::Failure{com::E_POINTER, QStringLiteral("no context node")};
    const QByteArray q = query.toUtf8();
    try {
        pugi::xpath_query compiled(q.constData());
        if (compiled.return_type() != pugi::xpath_type_node_set)
            return com::Failure{
                XML_E_BAD_QUERY,
                QStringLiteral("Expression does not return a DOM node.\n%1").arg(query)};
        const pugi::xpath_node_set set = compiled.evaluate_node_set(m_node);
        std::vector<pugi::xpath_node> ordered(set.begin(), set.end());
        pugi::xpath_node_set sorted(ordered.data(), ordered.data() + ordered.size());
        sorted.sort();
        std::vector<Node> nodes;
        nodes.reserve(sorted.size());
        for (const pugi::xpath_node& n : sorted)
            nodes.push_back(n.attribute() ? Node(n.attribute()) : Node(n.node()));
        return nodes;
    } catch (const pugi::xpath_exception& e) {
        return com::Failure{XML_E_BAD_QUERY, QStringLiteral("%1\n%2").arg(qs(e.what()), query)};
    }
}

Document::Document() = default;

bool Document::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(XML_E_FILE_NOT_FOUND,
                    QStringLiteral("The system cannot locate the object specified: %1 (%2)")
                        .arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // A store as saves write it, UTF-8 with nothing to repair, is parsed where it lies and
    // kept for the document's strings: no second copy of the whole text.
    static constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
    const QString declared = declaredEncoding(bytes);
    if (!bytes.startsWith(kUtf8Bom) && !QStringConverter::encodingForData(bytes, u'<') &&
        (declared.isEmpty() || declared.compare(u"UTF-8", Qt::CaseInsensitive) == 0) &&
        firstBadUtf8(bytes) < 0 && badReference(bytes, 0).first < 0) {
        if (parseInPlace(std::move(bytes)))
            return true;
        // The parse has changed the text its error's place is counted in: read it again.
        if (!file.seek(0))
            return fail(XML_E_FILE_NOT_FOUND,
                        QStringLiteral("Cannot read %1 again (%2)").arg(path, file.errorString()));
        bytes = file.readAll();
    }
    return parseBytes(bytes, BadText::Replace);
}

bool Document::parseInPlace(QByteArray&& bytes) {
    m_doc.reset();
    m_buffer = std::move(bytes);
    const pugi::xml_parse_result r = m_doc.load_buffer_inplace(
        m_buffer.data(), size_t(m_buffer.size()), kParseOptions, pugi::encoding_utf8);
    int elements = 0;
    for (pugi::xml_node c = m_doc.first_child(); r && c; c = c.next_sibling())
        elements += c.type() == pugi::node_element;
    if (!r || elements != 1 || !m_doc.document_element()) {
        m_doc.reset();
        m_buffer = QByteArray();
        return false;
    }
    // Spelt as every save spells it.
    if (pugi::xml_attribute declared = m_doc.first_child().attribute("encoding");
        declared && m_doc.first_child().type() == pugi::node_declaration)
        declared.set_value("UTF-8");
    m_error = {};
    return true;
}

bool Document::loadXml(QStringView text) {
    if (const qsizetype bad = firstNonXmlChar(text); bad >= 0)
        return fail(XML_E_NOT_WELL_FORMED,
                    QStringLiteral("An invalid character was found in text content") +
                        at(lineAndColumn(text, bad)));
    return parseUtf8(text.toUtf8(), BadText::Refuse);
}

bool Document::loadXml(const QByteArray& bytes) {
    return parseBytes(bytes, BadText::Refuse);
}

bool Document::fail(HRESULT code, const QString& reason) {
    m_doc.reset();
    m_buffer = QByteArray();
    m_error = {code, reason};
    return false;
}

bool Document::parseBytes(const QByteArray& bytes, BadText bad) {
    static constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
    QByteArrayView body = bytes;
    // Stays invalid for UTF-8, which is parsed as it is.
    QStringDecoder decoder;
    if (body.startsWith(kUtf8Bom)) {
        body = body.sliced(kUtf8Bom.size());
    } else if (const auto marked = QStringConverter::encodingForData(body, u'<')) {
        // A byte-order mark, or the zero bytes around a UTF-16 or UTF-32 "<".
        decoder = QStringDecoder(*marked);
    } else if (const QString name = declaredEncoding(body); !name.isEmpty()) {
        const auto known = QStringConverter::encodingForName(name.toLatin1().constData());
        // A declaration that reads as ASCII cannot belong to a UTF-16 or UTF-32 file.
        if (!known || *known > QStringConverter::Utf32BE) {
            decoder = QStringDecoder(name.toLatin1().constData());
            if (!decoder.isValid())
                return fail(XML_E_UNKNOWN_ENCODING,
                            QStringLiteral("Switch from current encoding to specified encoding "
                                           "not supported: \"%1\".")
                                .arg(name));
        }
    }
    if (!decoder.isValid()) {
        const qsizetype badByte = firstBadUtf8(body);
        if (badByte < 0)
            return parseUtf8(body.size() == bytes.size() ? bytes : body.toByteArray(), bad);
        if (bad == BadText::Refuse)
            return fail(XML_E_NOT_WELL_FORMED,
                        QStringLiteral("An invalid character or a byte that is not UTF-8 was "
                                       "found") +
                            at(lineAndColumn(body, badByte)));
        return parseUtf8(toXmlText(QString::fromUtf8(body)).toUtf8(), bad);
    }
    const QString text = decoder.decode(body);
    if (decoder.hasError() && bad == BadText::Refuse)
        return fail(XML_E_NOT_WELL_FORMED,
                    QStringLiteral("The data is not valid in its encoding \"%1\".")
                        .arg(QString::fromLatin1(decoder.name())));
    if (const qsizetype badChar = firstNonXmlChar(text); badChar >= 0) {
        if (bad == BadText::Refuse)
            return fail(XML_E_NOT_WELL_FORMED,
                        QStringLiteral("An invalid character was found in text content") +
                            at(lineAndColumn(text, badChar)));
        return parseUtf8(toXmlText(text).toUtf8(), bad);
    }
    return parseUtf8(text.toUtf8(), bad);
}

bool Document::parseUtf8(const QByteArray& text, BadText bad) {
    const QByteArray utf8 = bad == BadText::Replace ? withoutBadReferences(text) : text;
    m_doc.reset();
    m_buffer = QByteArray();
    const pugi::xml_parse_result r = m_doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                       kParseOptions, pugi::encoding_utf8);
    if (!r)
        return fail(XML_E_PARSE_BASE + HRESULT(r.status),
                    qs(r.description()) + at(lineAndColumn(utf8, qsizetype(r.offset))));
    // pugixml accepts fragments; a document has exactly one top-level element.
    int elements = 0;
    for (pugi::xml_node c = m_doc.first_child(); c; c = c.next_sibling())
        elements += c.type() == pugi::node_element;
    if (elements != 1 || !m_doc.document_element())
        return fail(XML_E_PARSE_BASE + HRESULT(pugi::status_no_document_element),
                    elements == 0
                        ? QStringLiteral("XML document must have a top level element.")
                        : QStringLiteral("Only one top level element is allowed in an XML "
                                         "document."));
    if (bad == BadText::Refuse && !isPlainWellFormed(utf8)) {
        // pugixml is lenient (character references to control characters, undeclared
        // entities); a conforming parser has the last word on outside text.
        QXmlStreamReader strict(QString::fromUtf8(utf8));
        strict.setNamespaceProcessing(false);
        while (!strict.atEnd())
            strict.readNext();
        if (strict.hasError())
            return fail(XML_E_NOT_WELL_FORMED,
                        strict.errorString() + at({strict.lineNumber(), strict.columnNumber()}));
    }
    // The text is UTF-8 now, and so is every save.
    if (pugi::xml_attribute declared = m_doc.first_child().attribute("encoding");
        declared && m_doc.first_child().type() == pugi::node_declaration)
        declared.set_value("UTF-8");
    m_error = {};
    return true;
}

com::Expected<void> Document::save(const QString& path) const {
    const unsigned layout =
        treeDepth(m_doc) < kIndentDepthLimit ? pugi::format_indent : pugi::format_raw;
    // The write's failure is already XML_E_WRITE_FAULT.
    return files::writeAtomically(path, [&](const files::ByteSink& sink) {
        ChunkWriter w(sink);
        m_doc.save(w, "\t", layout | pugi::format_no_declaration, pugi::encoding_utf8);
        w.flush();
    });
}

std::vector<Node> Document::childNodes() const {
    std::vector<Node> out;
    for (pugi::xml_node c = m_doc.first_child(); c; c = c.next_sibling())
        out.emplace_back(c);
    return out;
}

Element Document::documentElement() const {
    return Element(m_doc.document_element());
}

bool isXmlText(QStringView text) {
    return firstNonXmlChar(text) < 0;
}

QString toXmlText(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append(text.sliced(i, 2));
            ++i;
        } else {
            out.append(QChar::isSurrogate(c) || !isXmlChar(c) ? QChar(QChar::ReplacementCharacter)
                                                              : QChar(c));
        }
    }
    return out;
}

namespace {

// A reader of UTF-8 bytes for isPlainWellFormed: each step returns false on anything
// outside the plain form, which then goes to the conforming parser.
struct PlainReader {
    const unsigned char* p;
    const unsigned char* end;

    static bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // No colon: a prefixed name is left to the parser.
    static bool nameStart(unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool nameChar(unsigned char c) {
        return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    bool at(char c) const { return p < end && *p == static_cast<unsigned char>(c); }
    // Bytes that stand for themselves in text and in quoted values, checked a run at a time:
    // neither markup, a reference, a quote, "]" nor the lead byte of U+FFFE and U+FFFF.
    static constexpr std::array<bool, 256> kPlain = [] {
        std::array<bool, 256> plain{};
        for (int c = 0; c < 256; ++c)
            plain[std::size_t(c)] = (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') &&
                                    c != '<' && c != '&' && c != '"' && c != '\'' && c != ']' &&
                                    c != 0xEF;
        return plain;
    }();
    // Past a run of plain bytes; whether there was one.
    bool plainRun() {
        const unsigned char* from = p;
        while (p < end && kPlain[*p])
            ++p;
        return p != from;
    }
    bool take(std::string_view word) {
        if (size_t(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
            return false;
        p += word.size();
        return true;
    }
    bool spaces() {
        const unsigned char* from = p;
        while (p < end && space(*p))
            ++p;
        return p != from;
    }
    bool name(std::string_view& out) {
        if (p >= end || !nameStart(*p))
            return false;
        const unsigned char* from = p;
        while (p < end && nameChar(*p))
            ++p;
        // A name that goes on with a letter beyond ASCII or a colon is left to the parser.
        if (p < end && (*p >= 0x80 || *p == ':'))
            return false;
        out = std::string_view(reinterpret_cast<const char*>(from), size_t(p - from));
        return true;
    }
    // One character of text: a tab, line end or anything from U+0020 up but U+FFFE and
    // U+FFFF (the bytes are valid UTF-8 already).
    bool character() {
        const unsigned char c = *p;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        if (c == 0xEF && end - p >= 3 && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return false;
        ++p;
        return true;
    }
    bool reference() {
        ++p; // '&'
        for (const std::string_view entity : {"lt;", "gt;", "amp;", "apos;", "quot;"})
            if (take(entity))
                return true;
        if (!take("#"))
            return false;
        const bool hex = take("x");
        char32_t code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits) {
            const unsigned char c = *p;
            const int d = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
            if (d < 0 || digits > 8)
                return false;
            code = code * (hex ? 16 : 10) + char32_t(d);
            // Checked at each digit: nine hex digits would wrap past 32 bits.
            if (code > 0x10FFFF)
                return false;
        }
        if (digits == 0 || !take(";"))
            return false;
        return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
               (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    }
    bool quoted() {
        if (!at('"') && !at('\''))
            return false;
        const unsigned char quote = *p++;
        while (p < end && *p != quote) {
            if (plainRun())
                continue;
            if (*p == '<')
                return false;
            if (*p == '&' ? !reference() : !character())
                return false;
        }
        return take(std::string_view(reinterpret_cast<const char*>(&quote), 1));
    }
    bool eq() {
        spaces();
        if (!take("="))
            return false;
        spaces();
        return true;
    }
    // <?xml version="1.0" encoding="..." standalone="..."?>, each part in its place.
    bool declaration() {
        if (!take("<?xml"))
            return true;
        if (!spaces() || !take("version") || !eq() || !(at('"') || at('\'')))
            return false;
        const unsigned char q = *p++;
        // Only 1.0: a conforming parser may refuse another version.
        if (!take("1.0") || !at(char(q)))
            return false;
        ++p;
        const unsigned char* mark = p;
        if (spaces() && take("encoding")) {
            if (!eq() || !(at('"') || at('\'')))
                return false;
            const unsigned char eq = *p++;
            if (p >= end || !((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')))
                return false;
            while (p < end && nameChar(*p))
                ++p;
            if (!at(char(eq)))
                return false;
            ++p;
        } else {
            p = mark;
        }
        mark = p;
        if (spaces() && take("standalone")) {
            if (!eq() || !(take("\"yes\"") || take("\"no\"") || take("'yes'") || take("'no'")))
                return false;
        } else {
            p = mark;
        }
        spaces();
        return take("?>");
    }
};

} // namespace

bool isPlainWellFormed(QByteArrayView utf8) {
    PlainReader r{reinterpret_cast<const unsigned char*>(utf8.data()),
                  reinterpret_cast<const unsigned char*>(utf8.data()) + utf8.size()};
    r.take("\xEF\xBB\xBF");
    if (!r.declaration())
        return false;
    r.spaces();
    std::vector<std::string_view> open;
    std::vector<std::string_view> attributes;
    bool rootDone = false;
    while (r.p < r.end) {
        if (rootDone) {
            if (!r.spaces())
                return false;
            continue;
        }
        if (r.take("</")) {
            std::string_view name;
            if (open.empty() || !r.name(name) || name != open.back())
                return false;
            r.spaces();
            if (!r.take(">"))
                return false;
            open.pop_back();
            rootDone = open.empty();
            continue;
        }
        if (r.at('<')) {
            ++r.p;
            std::string_view name;
            if (!r.name(name))
                return false;
            attributes.clear();
            for (;;) {
                const bool spaced = r.spaces();
                if (r.take("/>")) {
                    rootDone = open.empty();
                    break;
                }
                if (r.take(">")) {
                    open.push_back(name);
                    break;
                }
                std::string_view attribute;
                if (!spaced || !r.name(attribute) || !r.eq() || !r.quoted())
                    return false;
                for (const std::string_view seen : attributes)
                    if (seen == attribute)
                        return false;
                attributes.push_back(attribute);
            }
            continue;
        }
        // Text: only inside the document element.
        if (open.empty()) {
            if (!r.spaces())
                return false;
            continue;
        }
        if (r.plainRun())
            continue;
        if (r.take("]]>") || (r.at('&') ? !r.reference() : !r.character()))
            return false;
    }
    return rootDone;
}

QString textOfUtf8(std::string_view utf8) {
    const QByteArrayView bytes(utf8.data(), qsizetype(utf8.size()));
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder keepingBom(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return keepingBom.decode(bytes);
}

QString xpathLiteral(QStringView text) {
    // Each piece runs as far as it can without one of the two quote characters and is
    // quoted with that one; taking the longer run each time gives the fewest pieces.
    if (text.isEmpty())
        return QStringLiteral("''");
    QStringList pieces;
    for (qsizetype pos = 0; pos < text.size();) {
        qsizetype apos = text.indexOf(QLatin1Char('\''), pos);
        qsizetype quot = text.indexOf(QLatin1Char('"'), pos);
        if (apos < 0)
            apos = text.size();
        if (quot < 0)
            quot = text.size();
        const bool inApostrophes = apos >= quot;
        const qsizetype end = inApostrophes ? apos : quot;
        const QChar quote = inApostrophes ? QLatin1Char('\'') : QLatin1Char('"');
        pieces << quote + text.sliced(pos, end - pos).toString() + quote;
        pos = end;
    }
    // pugixml bounds a query's depth and counts every argument of a call in it, so a long
    // list is grouped into nested concat() calls.
    constexpr qsizetype kGroup = 256;
    while (pieces.size() > 1) {
        QStringList grouped;
        for (qsizetype i = 0; i < pieces.size(); i += kGroup) {
            const QStringList group = pieces.mid(i, kGroup);
            grouped << (group.size() == 1
                            ? group.front()
                            : QStringLiteral("concat(") + group.join(QStringLiteral(", ")) +
                                  QLatin1Char(')'));
        }
        pieces = std::move(grouped);
    }
    return pieces.front();
}

} // namespace xml
