#include "platform/ui/richtext/RVPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/richtext/RVTextLayout.h"

namespace ui {

TRVPrint::TRVPrint(const TRVDocument& Document) : FText(BuildTextDocument(Document)) {
    FText->setDocumentMargin(0);
}

TRVPrint::~TRVPrint() = default;

int TRVPrint::FormatPages(QPrinter& Printer) {
    Printer.setFullPage(false);
    Printer.setPageMargins(FMarginsMM, QPageLayout::Millimeter);
    // Laid out in the printer's own units, so fonts and pictures take the
    // size they will have on paper.
    FText->documentLayout()->setPaintDevice(&Printer);
    const QRect body = Printer.pageLayout().paintRectPixels(Printer.resolution());
    FText->setPageSize(QSizeF(std::max(body.width(), 1), std::max(body.height(), 1)));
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
    context.palette.setColor(QPalette::Text, Qt::black);
    FText->documentLayout()->draw(&Painter, context);
    Painter.restore();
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
