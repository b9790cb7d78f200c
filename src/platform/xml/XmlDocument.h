#pragma once

#include "platform/component/Expected.h"
#include "platform/component/HResult.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

namespace xml {

using com::HRESULT;

// Parse error codes, in the parser-error range of the platform's XML component.
inline constexpr HRESULT XML_E_FILE_NOT_FOUND = static_cast<HRESULT>(0x800C0006u);
inline constexpr HRESULT XML_E_PARSE_BASE = static_cast<HRESULT>(0xC00CE000u);
// A save that could not write the file.
inline constexpr HRESULT XML_E_WRITE_FAULT = com::E_WRITE_FAULT;
// A query that cannot be parsed.
inline constexpr HRESULT XML_E_BAD_QUERY = static_cast<HRESULT>(0x80004005u);
// Text that is not well-formed XML 1.0 although the lenient parser took it (a character
// XML cannot hold, an undeclared entity), or that is not valid in its encoding.
inline constexpr HRESULT XML_E_NOT_WELL_FORMED = XML_E_PARSE_BASE + 0x100;
// A declared encoding that cannot be decoded here.
inline constexpr HRESULT XML_E_UNKNOWN_ENCODING = XML_E_PARSE_BASE + 0x101;

// True when XML 1.0 can hold every character of text: tab, LF, CR and everything from
// U+0020 up, except U+FFFE, U+FFFF and surrogates that are not part of a pair.
bool isXmlText(QStringView text);
// text with every character that XML 1.0 cannot hold replaced by U+FFFD.
QString toXmlText(QStringView text);

// Why the last load failed: a code and a reason that names what and where.
struct ParseError {
    HRESULT errorCode = 0;
    QString reason;
};

class Element;

// A node of a document: an element, text, a declaration, or an attribute from a query.
// Operations on a null node are safe and do nothing.
class Node {
public:
    Node() = default;
    explicit Node(pugi::xml_node n)
        : m_node(n) {}
    explicit Node(pugi::xml_attribute a)
        : m_attr(a) {}

    bool isNull() const { return !m_node && !m_attr; }
    bool isElement() const { return !m_attr && m_node.type() == pugi::node_element; }
    // The name without a namespace prefix.
    QString localName() const;
    // The node's serialization: the node and all its content.
    QString xml() const;
    // The node as an element; a null element when it is not one.
    Element toElement() const;

    pugi::xml_node raw() const { return m_node; }

protected:
    pugi::xml_node m_node;
    pugi::xml_attribute m_attr;
};

class Element : public Node {
public:
    Element() = default;
    explicit Element(pugi::xml_node n)
        : Node(n) {}

    QString name() const;
    // An attribute's text; nullopt when absent.
    std::optional<QString> attribute(QStringView name) const;
    // The attribute's text, or an empty string when absent.
    QString attributeOr(QStringView name) const { return attribute(name).value_or(QString()); }
    // Sets an existing attribute in place, or appends it after the others. Throws
    // com::ComError (E_INVALIDARG) and changes nothing when value is not XML text, so no
    // caller can put into a document what a conforming parser would refuse.
    void setAttribute(QStringView name, QStringView value);

    // The element children in document order.
    std::vector<Element> childElements() const;
    // The child elements named `name` whose attribute equals value exactly (as text,
    // never as query syntax), in document order.
    std::vector<Element> childElementsWhere(QStringView name, QStringView attribute,
                                            QStringView value) const;
    // All child nodes in document order (elements, text, comments...).
    std::vector<Node> childNodes() const;

    // Appends a copy of node (with all its content) as the last child; returns the copy.
    Element appendCopy(const Node& node);
    // A new element without a namespace prefix, built in place as the last child.
    Element appendElement(QStringView name);
    bool removeChild(const Node& child);
    // Appends the document element of bytes, with all its content, as the last child, when
    // the bytes are UTF-8 of the plain form (isPlainWellFormed); returns it. A null element,
    // and nothing appended, for anything else, which goes through Document::loadXml.
    Element appendPlainDocument(QByteArrayView bytes);

    // Evaluates an XPath 1.0 query with this element as the context node.
    com::Expected<std::vector<Node>> selectNodes(QStringView query) const;
};

// An XML document in memory. Loads synchronously; saves the whole document atomically,
// always as UTF-8.
//
// Bytes are read by their byte-order mark, else by the encoding their declaration names,
// else as UTF-8; an encoding that cannot be decoded fails the load. Once loaded, a
// declaration names UTF-8, since that is what a save writes.
class Document {
public:
    Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Loads a store file. Its own damage is repaired rather than refused, so that one bad
    // character never hides a whole store: bytes that are not valid in the encoding and
    // characters XML 1.0 cannot hold (also as character references) become U+FFFD.
    // On failure returns false and leaves the document empty.
    bool load(const QString& path);
    // Parses outside text strictly: it must be well-formed XML 1.0, or the parse fails
    // (a character XML cannot hold, bytes invalid in the encoding, an undeclared entity).
    // Text given as characters ignores the encoding its declaration names.
    // On failure returns false and leaves the document empty.
    bool loadXml(QStringView text);
    bool loadXml(const QByteArray& bytes);
    const ParseError& parseError() const { return m_error; }

    // Writes the whole document through a temporary file that replaces path only once it
    // is complete; the old file stays intact on failure (XML_E_WRITE_FAULT).
    com::Expected<void> save(const QString& path) const;

    // The top-level nodes in document order.
    std::vector<Node> childNodes() const;
    // The first top-level element; null when there is none.
    Element documentElement() const;

private:
    enum class BadText { Refuse, Replace };
    bool parseBytes(const QByteArray& bytes, BadText bad);
    bool parseUtf8(const QByteArray& text, BadText bad);
    // Parses sound UTF-8 in the bytes themselves, which the document keeps; false, and the
    // document left empty with no error set, when they do not parse as one document.
    bool parseInPlace(QByteArray&& bytes);
    bool fail(HRESULT code, const QString& reason);

    // The text a store was parsed in, which the document's names and values point into.
    QByteArray m_buffer;
    pugi::xml_document m_doc;
    ParseError m_error;
};

// Whether valid UTF-8 bytes are a well-formed XML 1.0 document of the plain form that
// exports and archives take: an optional declaration, elements with ASCII names and
// quoted attributes, text and the predefined or character references, white space around
// the document element. True only when a conforming parser accepts the document too; a
// document of another form (comments, CDATA, a DOCTYPE, names beyond ASCII) gives false
// and is left to such a parser.
bool isPlainWellFormed(QByteArrayView utf8);

// UTF-8 bytes as text, a leading U+FEFF kept as a character (QString::fromUtf8 drops it as
// a byte-order mark, which would change a word that starts with it).
QString textOfUtf8(std::string_view utf8);

// text as an XPath string literal that selects exactly that text: quoted with apostrophes
// or quotation marks, or, when it holds both, concat() of the fewest pieces (maximal runs
// that each avoid one quote character).
QString xpathLiteral(QStringView text);

} // namespace xml
