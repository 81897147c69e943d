// The shown form of a rich-text document: a QTextDocument built from its
// items, laid out by Qt for the view and for printing alike. Hyperlink
// items carry the address "rvitem:<item number>".
#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTextDocument;

namespace ui {

class TRVDocument;

std::unique_ptr<QTextDocument> BuildTextDocument(const TRVDocument& Document);

// The item number of a hyperlink address made by BuildTextDocument.
std::optional<int> ItemOfLink(const QUrl& Link);

}  // namespace ui
