#include "XmlDocument.h"

#include "platform/files/AtomicFile.h"

#include <QFile>
#include <cstring>
#include <sstream>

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

QString qs(const char* s) {
    return QString::fromUtf8(s);
}

std::pair<qsizetype, qsizetype> lineAndColumn(const QByteArray& text, qsizetype offset) {
    qsizetype line = 1, column = 1;
    offset = std::min(offset, text.size());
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

bool Element::removeChild(const Node& child) {
    return m_node && !child.isNull() && m_node.remove_child(child.raw());
}

Selection Element::selectNodes(QStringView query) const {
    Selection sel;
    if (!m_node) {
        sel.status = com::E_POINTER;
        sel.error = QStringLiteral("no context node");
        return sel;
    }
    const QByteArray q = query.toUtf8();
    try {
        pugi::xpath_query compiled(q.constData());
        if (compiled.return_type() != pugi::xpath_type_node_set) {
            sel.status = XML_E_BAD_QUERY;
            sel.error = QStringLiteral("Expression does not return a DOM node.\n%1").arg(query);
            return sel;
        }
        const pugi::xpath_node_set set = compiled.evaluate_node_set(m_node);
        std::vector<pugi::xpath_node> ordered(set.begin(), set.end());
        pugi::xpath_node_set sorted(ordered.data(), ordered.data() + ordered.size());
        sorted.sort();
        for (const pugi::xpath_node& n : sorted)
            sel.nodes.push_back(n.attribute() ? Node(n.attribute()) : Node(n.node()));
    } catch (const pugi::xpath_exception& e) {
        sel.status = XML_E_BAD_QUERY;
        sel.error = QStringLiteral("%1\n%2").arg(qs(e.what()), query);
    }
    return sel;
}

Document::Document() = default;

bool Document::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_doc.reset();
        m_error = {XML_E_FILE_NOT_FOUND,
                   QStringLiteral("The system cannot locate the object specified: %1 (%2)")
                       .arg(path, file.errorString())};
        return false;
    }
    return loadXml(file.readAll());
}

bool Document::loadXml(QStringView text) {
    return loadXml(text.toUtf8());
}

bool Document::loadXml(const QByteArray& utf8) {
    m_doc.reset();
    const pugi::xml_parse_result r = m_doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                       kParseOptions, pugi::encoding_utf8);
    if (r) {
        // pugixml accepts fragments; a document has exactly one top-level element.
        int elements = 0;
        for (pugi::xml_node c = m_doc.first_child(); c; c = c.next_sibling())
            elements += c.type() == pugi::node_element;
        if (elements == 1 && m_doc.document_element()) {
            m_error = {};
            return true;
        }
        m_doc.reset();
        m_error = {
            XML_E_PARSE_BASE + HRESULT(pugi::status_no_document_element),
            elements == 0
                ? QStringLiteral("XML document must have a top level element.")
                : QStringLiteral("Only one top level element is allowed in an XML document.")};
        return false;
    }
    m_doc.reset();
    const auto [line, column] = lineAndColumn(utf8, qsizetype(r.offset));
    m_error = {
        XML_E_PARSE_BASE + HRESULT(r.status),
        QStringLiteral("%1 at line %2, column %3").arg(qs(r.description())).arg(line).arg(column)};
    return false;
}

HRESULT Document::save(const QString& path, QString* errorText) const {
    BufferWriter w;
    const unsigned layout =
        treeDepth(m_doc) < kIndentDepthLimit ? pugi::format_indent : pugi::format_raw;
    m_doc.save(w, "\t", layout | pugi::format_no_declaration, pugi::encoding_utf8);
    return files::writeAtomically(path, w.bytes, errorText) ? com::S_OK : XML_E_WRITE_FAULT;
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

QString xpathLiteral(QStringView text) {
    const bool apos = text.contains(QLatin1Char('\''));
    const bool quot = text.contains(QLatin1Char('"'));
    if (!apos)
        return QLatin1Char('\'') + text.toString() + QLatin1Char('\'');
    if (!quot)
        return QLatin1Char('"') + text.toString() + QLatin1Char('"');
    // Both quote characters: split at each apostrophe and join the parts with "'".
    QString out = QStringLiteral("concat(");
    const QList<QStringView> parts = text.split(QLatin1Char('\''));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", \"'\", ");
        out += QLatin1Char('\'') + parts[i].toString() + QLatin1Char('\'');
    }
    return out + QLatin1Char(')');
}

} // namespace xml
