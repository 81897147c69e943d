// The print preview of a rich-text document: the pages as they will print,
// four page buttons (tags 1 first, 2 prior, 3 next, 4 last), a status text
// "<page> از <pages>", a zoom box (10 to 500 %, page width, whole page) and
// a print button that asks the platform's print dialog first.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QToolButton;

namespace ui {

class TRVPrint;

class TPreviewForm : public QDialog {
public:
    // Print must outlive the form.
    explicit TPreviewForm(TRVPrint& Print, QWidget* Owner = nullptr);
    ~TPreviewForm() override;

    // The printer the pages are laid out for and printed on (orientation,
    // paper); call Prepare after changing it.
    QPrinter& Printer() { return *FPrinter; }

    // Lays the pages out, goes to page 1, sets the status text and the page
    // buttons and zooms to the page width.
    void Prepare();

    // The page buttons: 1 first, 2 prior, 3 next, 4 last.
    void btnPrintFirstClick(int Tag);
    // First and prior off on page 1, next and last off on the last page.
    void UpdatePrintPreviewControls();
    // Reads the zoom box: "عرض صفحه" page width, "تمام صفحه" whole page,
    // otherwise a whole number with one optional trailing '%' from 10 to
    // 500, shown from the page's start (its top right corner); anything
    // else shows an error box and leaves the zoom as it was.
    void UpdateZoom();
    // Writes the preview's zoom into the zoom box ("150%").
    void rvppZoomChanged();
    // Print: the print dialog for pages 1 to the page count, all chosen; all
    // pages or the range it returns are printed, a selection prints nothing.
    void RzBitBtn1Click();

    int CurrentPage() const;
    int PageCount() const;

    QPrintPreviewWidget* rvpp = nullptr;
    QLabel* lblPrintPreviewStatus = nullptr;
    QComboBox* cmbZoom = nullptr;
    QToolButton* btnFirst = nullptr;
    QToolButton* btnPrior = nullptr;
    QToolButton* btnNext = nullptr;
    QToolButton* btnLast = nullptr;
    QPushButton* btnPrint = nullptr;

    // The job title the printer's queue shows.
    QString Title = QStringLiteral("Test");
    // Shows the print dialog for Printer with pages 1 to PageCount; true when
    // the user chose to print. Replaced by tests.
    std::function<bool(QPrinter& Printer, int PageCount)> OnPrintDialog;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void UpdateStatus();
    void ShowPageStart();

    TRVPrint& FPrint;
    std::unique_ptr<QPrinter> FPrinter;
    bool FInUpdateZoom = false;
};

}  // namespace ui
