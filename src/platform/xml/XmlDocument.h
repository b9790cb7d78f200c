#pragma once

#include "platform/component/HResult.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

namespace xml {

using com::HRESULT;

// Parse error codes, in the parser-error range of the platform's XML component.
inline constexpr HRESULT XML_E_FILE_NOT_FOUND = static_cast<HRESULT>(0x800C0006u);
inline constexpr HRESULT XML_E_PARSE_BASE = static_cast<HRESULT>(0xC00CE000u);
// A save that could not write the file.
inline constexpr HRESULT XML_E_WRITE_FAULT = static_cast<HRESULT>(0x8007001Du);
// A query that cannot be parsed.
inline constexpr HRESULT XML_E_BAD_QUERY = static_cast<HRESULT>(0x80004005u);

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

// The outcome of selectNodes: a status, and the nodes in document order.
struct Selection {
    HRESULT status = com::S_OK;
    QString error;
    std::vector<Node> nodes;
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
    // Sets an existing attribute in place, or appends it after the others.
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

    // Evaluates an XPath 1.0 query with this element as the context node.
    Selection selectNodes(QStringView query) const;
};

// An XML document in memory. Loads synchronously; saves the whole document atomically.
class Document {
public:
    Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Loads a file. On failure returns false and leaves the document empty.
    bool load(const QString& path);
    // Parses text. On failure returns false and leaves the document empty.
    bool loadXml(QStringView text);
    bool loadXml(const QByteArray& utf8);
    const ParseError& parseError() const { return m_error; }

    // Writes the whole document through a temporary file that replaces path only once it
    // is complete; the old file stays intact on failure. errorText receives the reason.
    HRESULT save(const QString& path, QString* errorText = nullptr) const;

    // The top-level nodes in document order.
    std::vector<Node> childNodes() const;
    // The first top-level element; null when there is none.
    Element documentElement() const;

private:
    pugi::xml_document m_doc;
    ParseError m_error;
};

// text as an XPath string literal that selects exactly that text: quoted with apostrophes
// or quotation marks, or built with concat() when it holds both.
QString xpathLiteral(QStringView text);

} // namespace xml
