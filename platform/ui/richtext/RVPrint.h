// Printing a rich-text document: pages of the printer's paper less the
// margins (in millimetres), the same pages for the preview and the printer.
#pragma once

#include <QMarginsF>
#include <QString>

#include <memory>

class QPainter;
class QPrinter;
class QRectF;
class QTextDocument;

namespace ui {

class TRVDocument;

class TRVPrint {
public:
    // Takes a copy of what the document shows now.
    explicit TRVPrint(const TRVDocument& Document);
    ~TRVPrint();

    // Left, top, right and bottom margins in millimetres (20 each at first).
    const QMarginsF& MarginsMM() const { return FMarginsMM; }
    void SetMarginsMM(const QMarginsF& Margins) { FMarginsMM = Margins; }

    // Sets the margins on Printer and lays the document out on its pages;
    // returns the number of pages.
    int FormatPages(QPrinter& Printer);
    int PagesCount() const { return FPagesCount; }
    // Draws page PageNo (from 1) of the last FormatPages with the painter's
    // origin at the top left of the printable area.
    void DrawPage(QPainter& Painter, int PageNo);
    // Draws pages FromPage to ToPage of the last FormatPages, a new page
    // before each but the first. Out-of-range pages are left out.
    void DrawPages(QPainter& Painter, QPrinter& Printer, int FromPage, int ToPage);

    // Formats and prints pages FromPage to ToPage (all when both are 0) under
    // the job title Title; copies and collation are the printer's.
    // Raises rtl::Exception when the printer cannot start.
    void Print(QPrinter& Printer, const QString& Title, int FromPage = 0, int ToPage = 0);

private:
    // The document's text as glyphs laid out here, over FBackdrop.
    void DrawText(QPainter& Painter, const QRectF& Clip);

    std::unique_ptr<QTextDocument> FText;
    // The same document with its text transparent: pictures, rules and
    // backgrounds, drawn by the document's own layout.
    std::unique_ptr<QTextDocument> FBackdrop;
    QMarginsF FMarginsMM{20, 20, 20, 20};
    int FPagesCount = 0;
};

}  // namespace ui
