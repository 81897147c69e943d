// A read-only XML document: a tree of element and text nodes parsed from
// bytes in memory, for news feeds fetched from the network.
//
// Input from a peer is untrusted: the document is refused past a size cap,
// a nesting depth and a number of attributes and namespace declarations
// per element (XmlAttributeCaps.h), external entities are never fetched (a reference to
// one contributes no text), and the expansion of internal entities is
// bounded. Whitespace-only text between elements is not kept, so an
// element's first child node is its first element or its first real text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace ui {

class EXmlError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TXmlNode {
public:
    enum class Kind { Element, Text };

    Kind NodeKind() const { return FKind; }
    // The element's name, or "#text".
    const QString& NodeName() const { return FName; }
    // All text inside the node, in document order.
    QString Text() const;
    QString Attribute(QStringView Name) const;

    const std::vector<std::unique_ptr<TXmlNode>>& ChildNodes() const { return FChildren; }
    // The first child element named Name, or nullptr.
    const TXmlNode* FindNode(QStringView Name) const;
    const TXmlNode* FirstChild() const;
    const TXmlNode* NextSibling() const;
    const TXmlNode* Parent() const { return FParent; }

private:
    friend class TXmlDocument;
    void AppendText(QString& Out) const;

    Kind FKind = Kind::Element;
    QString FName;
    QString FText;  // a text node's text
    std::vector<std::pair<QString, QString>> FAttributes;
    std::vector<std::unique_ptr<TXmlNode>> FChildren;
    TXmlNode* FParent = nullptr;
    size_t FIndex = 0;  // position among the parent's children
};

class TXmlDocument {
public:
    static constexpr int64_t kDefaultMaxBytes = 4 * 1024 * 1024;
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxAttributes = 256;
    static constexpr int kMaxNamespaceDeclarations = 32;

    TXmlDocument();
    ~TXmlDocument();

    // Parses Data; raises EXmlError (with the line) when it is not
    // well-formed, too large, nested too deep or has an element with too
    // many attributes or namespace declarations. The document is empty then.
    void LoadFromBytes(const QByteArray& Data, int64_t MaxBytes = kDefaultMaxBytes);

    const TXmlNode* DocumentElement() const { return FRoot.get(); }

private:
    std::unique_ptr<TXmlNode> FRoot;
};

}  // namespace ui
