#include "platform/ui/richtext/RVPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/richtext/RVTextLayout.h"

namespace ui {

// Why the text is drawn as glyphs: the print preview records each page as
// drawing commands and plays them back later, and the playback lays every
// recorded piece of text out again in the painter's one direction. A
// right-to-left paragraph then comes out with its brackets turned, its
// spaces dropped and its full stop moved. Glyphs laid out here, with the
// paragraph's own direction, are recorded as what they are: the preview and
// the printed page show the paragraph as the screen does.
TRVPrint::TRVPrint(const TRVDocument& Document)
    : FText(BuildTextDocument(Document)), FBackdrop(BuildTextDocument(Document)) {
    FText->setDocumentMargin(0);
    FBackdrop->setDocumentMargin(0);
    QTextCharFormat transparent;
    transparent.setForeground(Qt::transparent);
    transparent.setUnderlineColor(Qt::transparent);
    QTextCursor all(FBackdrop.get());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(transparent);
}

TRVPrint::~TRVPrint() = default;

int TRVPrint::FormatPages(QPrinter& Printer) {
    Printer.setFullPage(false);
    Printer.setPageMargins(FMarginsMM, QPageLayout::Millimeter);
    // Laid out in the printer's own units, so fonts and pictures take the
    // size they will have on paper.
    const QRect body = Printer.pageLayout().paintRectPixels(Printer.resolution());
    for (QTextDocument* text : {FText.get(), FBackdrop.get()}) {
        text->documentLayout()->setPaintDevice(&Printer);
        text->setPageSize(QSizeF(std::max(body.width(), 1), std::max(body.height(), 1)));
    }
    FPagesCount = std::max(FText->pageCount(), 1);
    return FPagesCount;
}

void TRVPrint::DrawPage(QPainter& Painter, int PageNo) {
    if (PageNo < 1 || PageNo > FPagesCount) return;
    const QSizeF page = FText->pageSize();
    const QRectF clip(0, (PageNo - 1) * page.height(), page.width(), page.height());
    Painter.save();
    Painter.translate(0, -clip.top());
    Painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::transparent);
    FBackdrop->documentLayout()->draw(&Painter, context);
    DrawText(Painter, clip);
    Painter.restore();
}

void TRVPrint::DrawText(QPainter& Painter, const QRectF& Clip) {
    const QAbstractTextDocumentLayout* layout = FText->documentLayout();
    for (QTextBlock block = FText->begin(); block.isValid(); block = block.next()) {
        if (!layout->blockBoundingRect(block).intersects(Clip)) continue;
        const QTextLayout* text = block.layout();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) continue;
            const QBrush ink = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground() : QBrush(Qt::black);
            Painter.setPen(QPen(ink, 0));
            for (const QGlyphRun& run : text->glyphRuns(fragment.position() - block.position(), fragment.length()))
                Painter.drawGlyphRun(text->position(), run);
        }
    }
}

void TRVPrint::DrawPages(QPainter& Painter, QPrinter& Printer, int FromPage, int ToPage) {
    FromPage = std::max(FromPage, 1);
    ToPage = std::min(ToPage, FPagesCount);
    for (int page = FromPage; page <= ToPage; ++page) {
        if (page > FromPage) Printer.newPage();
        DrawPage(Painter, page);
    }
}

void TRVPrint::Print(QPrinter& Printer, const QString& Title, int FromPage, int ToPage) {
    Printer.setDocName(Title);
    FormatPages(Printer);
    if (FromPage == 0 && ToPage == 0) {
        FromPage = 1;
        ToPage = FPagesCount;
    }
    QPainter painter;
    if (!painter.begin(&Printer)) throw rtl::Exception("The printer could not be started");
    DrawPages(painter, Printer, FromPage, ToPage);
    painter.end();
}

}  // namespace ui
