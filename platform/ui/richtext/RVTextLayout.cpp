/*
 * Turns the document's paragraphs and items into a QTextDocument. Each paragraph becomes one block
 * with its style's direction and alignment. Pictures become image resources named by item number,
 * and text items become runs with their style's character format. Hyperlink runs become anchors
 * whose href carries the item number, so ItemOfLink can map a clicked link back to its item.
 */
#include "platform/ui/richtext/RVTextLayout.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextLength>

#include "platform/ui/richtext/RVDocument.h"

namespace ui {

namespace {

const QString kLinkScheme = QStringLiteral("rvitem");

QTextCharFormat CharFormat(const TTextStyle& Style) {
    QTextCharFormat f;
    f.setFontFamilies({Style.FontName});
    // A size of 0 or below falls back to 10 points.
    f.setFontPointSize(Style.Size > 0 ? Style.Size : 10);
    f.setFontWeight(Style.Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(Style.Italic);
    f.setFontUnderline(Style.Underline);
    f.setForeground(Style.Color.isValid() ? Style.Color : QColor(Qt::black));
    if (Style.BackColor.isValid()) f.setBackground(Style.BackColor);
    return f;
}

QTextBlockFormat BlockFormat(const TParaStyle& Style) {
    QTextBlockFormat f;
    f.setLayoutDirection(Style.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    switch (Style.Alignment) {
    // AlignLeading follows the block's direction, so Left lands on the right edge of a
    // right-to-left paragraph. AlignAbsolute keeps Right on the right in both directions.
    case TParaAlignment::Left: f.setAlignment(Qt::AlignLeading); break;
    case TParaAlignment::Right: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case TParaAlignment::Center: f.setAlignment(Qt::AlignHCenter); break;
    case TParaAlignment::Justify: f.setAlignment(Qt::AlignJustify); break;
    }
    return f;
}

}  // namespace

std::unique_ptr<QTextDocument> BuildTextDocument(const TRVDocument& Document) {
    auto text = std::make_unique<QTextDocument>();
    text->setUndoRedoEnabled(false);
    QTextCursor cursor(text.get());
    bool first = true;
    for (const TRVDocument::TParagraph& p : Document.Paragraphs()) {
        QTextBlockFormat block = BlockFormat(Document.ParaStyleOf(p.ParaNo));
        // Only the paragraph's first item decides whether it is a rule. A rule paragraph gets a
        // full-width trailing ruler, and none of its items are inserted.
        const bool rule = Document.Item(p.FirstItem).Kind == TRVItemKind::Break;
        if (rule)
            block.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                              QTextLength(QTextLength::PercentageLength, 100));
        // A new QTextDocument already holds one empty block, so the first paragraph reformats that
        // block instead of adding a second one.
        if (first) cursor.setBlockFormat(block);
        else cursor.insertBlock(block);
        first = false;
        if (rule) continue;
        for (int i = p.FirstItem; i < p.FirstItem + p.ItemCount; ++i) {
            const TRVItem& item = Document.Item(i);
            if (item.Kind == TRVItemKind::Picture) {
                // Null pictures and empty texts add nothing, so a paragraph holding only these
                // ends up as an empty block.
                if (item.Picture.isNull()) continue;
                // The resource name carries the item number, so each picture has its own key, for
                // example rvpicture:7.
                const QUrl name(QStringLiteral("rvpicture:%1").arg(i));
                text->addResource(QTextDocument::ImageResource, name, item.Picture);
                QTextImageFormat image;
                image.setName(name.toString());
                image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
                cursor.insertImage(image);
                continue;
            }
            if (item.Text.isEmpty()) continue;
            const TTextStyle& style = Document.TextStyleOf(item);
            QTextCharFormat format = CharFormat(style);
            if (style.Jump) {
                format.setAnchor(true);
                // Item 12 gets the href rvitem:12.
                format.setAnchorHref(kLinkScheme + u':' + QString::number(i));
            }
            // A line break inside an item stays inside its paragraph.
            QString t = item.Text;
            // CRLF is replaced before lone CR and LF, so each CRLF pair yields one separator, not
            // two.
            t.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
            t.replace(u'\n', QChar::LineSeparator);
            t.replace(u'\r', QChar::LineSeparator);
            cursor.insertText(t, format);
        }
    }
    return text;
}

std::optional<int> ItemOfLink(const QUrl& Link) {
    if (Link.scheme() != kLinkScheme) return std::nullopt;
    bool ok = false;
    // The number is the URL's path, so rvitem:12 gives 12. A non-numeric or negative path gives no
    // item; Jump checks the upper bound against what Format showed.
    const int item = Link.path().toInt(&ok);
    if (!ok || item < 0) return std::nullopt;
    return item;
}

}  // namespace ui
