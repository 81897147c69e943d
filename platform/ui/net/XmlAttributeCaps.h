// The cap on attributes and namespace declarations per element, checked on
// the bytes before the XML parser sees them.
//
// The toolkit's XML reader compares each attribute of a start tag with all
// the ones before it, so one element with a few hundred thousand attributes
// (a feed of 2 MB, well under its size cap) keeps the program busy for
// minutes inside the parser, where no check of ours can run. So the start
// tags are counted first, in one linear pass that follows the parts of a
// document where a start tag can stand: text, and the replacement texts of
// entities declared in the document type (a tag inside an entity's value
// becomes an element where the entity is used). Comments, processing
// instructions and CDATA sections hold no tags. The pass never decides
// whether the document is well-formed; the parser does that afterwards.
// Markup spelled with character references inside an entity's value is not
// followed: the parser's cap on entity expansion bounds what it can build
// to a few thousand attributes.
#pragma once

#include <QByteArray>

namespace ui {

// Raises EXmlError, naming the line, when a start tag in Data has more than
// MaxAttributes attributes or more than MaxNamespaceDeclarations of them
// declare a namespace (xmlns, xmlns:prefix).
void CheckAttributeCaps(const QByteArray& Data, int MaxAttributes, int MaxNamespaceDeclarations);

}  // namespace ui
