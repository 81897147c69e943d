/*
 * Builds a read-only tree of element and text nodes from bytes in memory, after a size check and
 * the attribute-count pass, using QXmlStreamReader. LoadFromBytes keeps a cursor that moves down
 * to each new element and back up to its parent at each end tag. Every child records its parent
 * and its position among the parent's children, so NextSibling is a direct index. On any error
 * FRoot stays empty.
 */
#include "platform/ui/net/XmlDocument.h"

#include <QXmlStreamReader>

#include "platform/ui/net/XmlAttributeCaps.h"

#include <string>

namespace ui {

namespace {

// Internal entities expanding past this many characters in total are
// refused (a "billion laughs" document is a few hundred bytes).
constexpr int kEntityExpansionLimit = 64 * 1024;

// Formats the reader's current position for error messages.
std::string Where(const QXmlStreamReader& r) {
    return " at line " + std::to_string(r.lineNumber()) + ", column " +
           std::to_string(r.columnNumber());
}

}  // namespace

QString TXmlNode::Text() const {
    QString out;
    AppendText(out);
    return out;
}

// A text node gives its own text; an element gives its children's text in document order, so an
// element without children gives nothing.
void TXmlNode::AppendText(QString& Out) const {
    if (FKind == Kind::Text) {
        Out += FText;
        return;
    }
    for (const auto& child : FChildren) child->AppendText(Out);
}

// Linear scan by qualified name. Namespace processing is off, so a name such as "xmlns:x" is
// matched as written. A missing attribute gives an empty QString.
QString TXmlNode::Attribute(QStringView Name) const {
    for (const auto& [name, value] : FAttributes)
        if (name == Name) return value;
    return {};
}

// Looks only at direct children, not deeper descendants, and skips text nodes.
const TXmlNode* TXmlNode::FindNode(QStringView Name) const {
    for (const auto& child : FChildren)
        if (child->FKind == Kind::Element && child->FName == Name) return child.get();
    return nullptr;
}

const TXmlNode* TXmlNode::FirstChild() const {
    return FChildren.empty() ? nullptr : FChildren.front().get();
}

const TXmlNode* TXmlNode::NextSibling() const {
    // The root has no parent, so it has no sibling.
    if (!FParent || FIndex + 1 >= FParent->FChildren.size()) return nullptr;
    return FParent->FChildren[FIndex + 1].get();
}

TXmlDocument::TXmlDocument() = default;
TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::LoadFromBytes(const QByteArray& Data, int64_t MaxBytes) {
    // Reset first so that every throw below leaves the document empty.
    FRoot.reset();
    if (Data.size() > MaxBytes)
        throw EXmlError("The XML document is larger than " + std::to_string(MaxBytes) +
                        " bytes");
    // Runs before the reader is created, so an element with too many attributes never reaches the
    // parser.
    CheckAttributeCaps(Data, kMaxAttributes, kMaxNamespaceDeclarations);
    QXmlStreamReader r(Data);
    r.setNamespaceProcessing(false);
    r.setEntityExpansionLimit(kEntityExpansionLimit);

    std::unique_ptr<TXmlNode> root;
    TXmlNode* current = nullptr;
    int depth = 0;
    // Expects current to be set; the first start element becomes the root instead of going through
    // here.
    auto addChild = [&](std::unique_ptr<TXmlNode> node) -> TXmlNode* {
        node->FParent = current;
        node->FIndex = current->FChildren.size();
        current->FChildren.push_back(std::move(node));
        return current->FChildren.back().get();
    };
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // depth counts the open elements: with kMaxDepth 256, the 257th nested start tag
            // throws.
            if (++depth > kMaxDepth)
                throw EXmlError("The XML document is nested deeper than " +
                                std::to_string(kMaxDepth) + " levels" + Where(r));
            auto node = std::make_unique<TXmlNode>();
            node->FName = r.qualifiedName().toString();
            for (const QXmlStreamAttribute& a : r.attributes())
                node->FAttributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            if (!root) {
                root = std::move(node);
                current = root.get();
            } else {
                current = addChild(std::move(node));
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            // After the root's end tag current becomes nullptr, so any later text is dropped at
            // the check below.
            current = current->FParent;
            break;
        case QXmlStreamReader::Characters: {
            // Text before the root or after it, and whitespace-only text, are not kept.
            if (!current || r.isWhitespace()) break;
            // Adjacent text and CDATA sections form one text node.
            if (!current->FChildren.empty() &&
                current->FChildren.back()->FKind == TXmlNode::Kind::Text) {
                // For example, "a<![CDATA[b]]>c" yields one text node "abc".
                current->FChildren.back()->FText += r.text();
                break;
            }
            auto node = std::make_unique<TXmlNode>();
            node->FKind = TXmlNode::Kind::Text;
            node->FName = QStringLiteral("#text");
            node->FText = r.text().toString();
            addChild(std::move(node));
            break;
        }
        default:
            // Comments, processing instructions, the DTD and references to
            // entities declared outside the document add nothing: such an
            // entity is never fetched.
            break;
        }
    }
    // A read error ends the loop, since atEnd then holds, and is reported here.
    if (r.hasError())
        throw EXmlError("The XML document is not well-formed: " + r.errorString().toStdString() +
                        Where(r));
    if (!root) throw EXmlError("The XML document has no root element");
    FRoot = std::move(root);
}

}  // namespace ui
