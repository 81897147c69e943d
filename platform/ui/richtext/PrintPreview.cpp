#include "platform/ui/richtext/PrintPreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/base/Application.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/richtext/RVPrint.h"

namespace ui {

namespace {

const QString kCaption = QStringLiteral("پيش نمايش چاپ");
const QString kPageWord = QStringLiteral("صفحه");
const QString kStatusFormat = QStringLiteral("%1 از %2");
const QString kPageWidth = QStringLiteral("عرض صفحه");
const QString kWholePage = QStringLiteral("تمام صفحه");
const QString kZoomError = QStringLiteral("لطفا عددى بين 10 تا 500 وارد نماييد.");
const QString kZoomCaption = QStringLiteral("بزرگنمايى");

QToolButton* PageButton(QWidget* Parent, const QString& Text, const QString& Hint) {
    auto* b = new QToolButton(Parent);
    b->setText(Text);
    b->setToolTip(Hint);
    return b;
}

QString Arrow(const QString& Text) { return QChar(0x2066) + Text + QChar(0x2069); }

bool ShowPrintDialog(QPrinter& Printer, int PageCount, QWidget* Parent) {
    QPrintDialog dialog(&Printer, Parent);
    dialog.setMinMax(1, PageCount);
    dialog.setFromTo(1, PageCount);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

TPreviewForm::TPreviewForm(TRVPrint& Print, QWidget* Owner)
    : QDialog(Owner), FPrint(Print), FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setWindowTitle(kCaption);
    setLayoutDirection(Qt::RightToLeft);
    resize(800, 600);

    rvpp = new QPrintPreviewWidget(FPrinter.get(), this);
    rvpp->setViewMode(QPrintPreviewWidget::SinglePageView);
    lblPrintPreviewStatus = new QLabel(kPageWord, this);
    cmbZoom = new QComboBox(this);
    cmbZoom->setEditable(true);
    cmbZoom->setInsertPolicy(QComboBox::NoInsert);
    cmbZoom->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
                       QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"),
                       QStringLiteral("10%"), kPageWidth, kWholePage});
    // The right-to-left bar puts the first page's button at the right: its
    // arrow points there, and so on. Each arrow is an isolate of its own,
    // drawn as written whatever direction the painter takes.
    btnFirst = PageButton(this, Arrow(QStringLiteral(">|")), QStringLiteral("صفحه اول"));
    btnPrior = PageButton(this, Arrow(QStringLiteral(">")), QStringLiteral("صفحه قبل"));
    btnNext = PageButton(this, Arrow(QStringLiteral("<")), QStringLiteral("صفحه بعد"));
    btnLast = PageButton(this, Arrow(QStringLiteral("|<")), QStringLiteral("صفحه آخر"));
    btnPrint = new QPushButton(QStringLiteral("چاپ"), this);
    // Enter in the zoom box applies the zoom and does nothing else.
    btnPrint->setAutoDefault(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(btnPrint);
    for (QToolButton* b : {btnFirst, btnPrior, btnNext, btnLast}) bar->addWidget(b);
    bar->addWidget(lblPrintPreviewStatus);
    bar->addStretch();
    bar->addWidget(cmbZoom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(rvpp, 1);

    const std::pair<QToolButton*, int> tags[] = {{btnFirst, 1}, {btnPrior, 2}, {btnNext, 3}, {btnLast, 4}};
    for (const auto& [button, tag] : tags) {
        connect(button, &QToolButton::clicked, this, [this, tag = tag] {
            Guarded([&] { btnPrintFirstClick(tag); });
        });
    }
    connect(btnPrint, &QPushButton::clicked, this, [this] { Guarded([&] { RzBitBtn1Click(); }); });
    // A choice from the list applies at once; typed text on Enter (which
    // goes no further) and when the box is left: see eventFilter.
    connect(cmbZoom, &QComboBox::activated, this, [this] { Guarded([&] { UpdateZoom(); }); });
    cmbZoom->lineEdit()->installEventFilter(this);
    connect(rvpp, &QPrintPreviewWidget::previewChanged, this, [this] { rvppZoomChanged(); });
    connect(rvpp, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        Guarded([&] {
            FPrint.FormatPages(*printer);
            QPainter painter(printer);
            FPrint.DrawPages(painter, *printer, 1, FPrint.PagesCount());
        });
    });
}

TPreviewForm::~TPreviewForm() = default;

bool TPreviewForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == cmbZoom->lineEdit()) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guarded([&] { UpdateZoom(); });
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut) {
            // Leaving the box for another control applies it; the list's
            // popup and another window (the error box itself) do not.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                Guarded([&] { UpdateZoom(); });
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TPreviewForm::Prepare() {
    rvpp->updatePreview();
    rvpp->setCurrentPage(1);
    UpdateStatus();
    UpdatePrintPreviewControls();
    rvpp->fitToWidth();
    rvppZoomChanged();
}

int TPreviewForm::CurrentPage() const { return rvpp->currentPage(); }
int TPreviewForm::PageCount() const { return rvpp->pageCount(); }

void TPreviewForm::UpdateStatus() {
    lblPrintPreviewStatus->setText(
        kStatusFormat.arg(CurrentPage()).arg(PageCount()));
}

void TPreviewForm::btnPrintFirstClick(int Tag) {
    const int page = CurrentPage();
    switch (Tag) {
    case 1: rvpp->setCurrentPage(1); break;
    case 2: rvpp->setCurrentPage(std::max(page - 1, 1)); break;
    case 3: rvpp->setCurrentPage(std::min(page + 1, PageCount())); break;
    case 4: rvpp->setCurrentPage(PageCount()); break;
    default: break;
    }
    UpdatePrintPreviewControls();
    UpdateStatus();
}

void TPreviewForm::UpdatePrintPreviewControls() {
    const int page = CurrentPage();
    btnFirst->setEnabled(page > 1);
    btnPrior->setEnabled(page > 1);
    btnNext->setEnabled(page < PageCount());
    btnLast->setEnabled(page < PageCount());
}

void TPreviewForm::UpdateZoom() {
    // The error box must not lead to a second reading of the same text.
    if (FInUpdateZoom) return;
    FInUpdateZoom = true;
    struct Reset {
        bool& Flag;
        ~Reset() { Flag = false; }
    } reset{FInUpdateZoom};
    const QString text = cmbZoom->currentText().trimmed();
    if (text == kPageWidth) {
        rvpp->fitToWidth();
    } else if (text == kWholePage) {
        rvpp->fitInView();
    } else {
        QString number = text;
        if (number.endsWith(u'%')) number.chop(1);
        bool ok = false;
        int percent = number.trimmed().toInt(&ok);
        if (!ok) percent = 0;
        if (percent < 10 || percent > 500) {
            Messages().Error(kZoomError, kZoomCaption);
            return;
        }
        rvpp->setZoomFactor(percent / 100.0);
        ShowPageStart();
    }
    rvppZoomChanged();
}

// The toolkit keeps the middle of the page in view when it zooms; at a
// zoom larger than the view that is a stretch of empty margin or the middle
// of the lines. The view goes to where a reader starts the page: its top,
// and the side where its lines begin. A scroll area's horizontal bar
// starts at that side in either direction (at the right when the area
// runs right to left), so its smallest value is the one.
void TPreviewForm::ShowPageStart() {
    auto* view = rvpp->findChild<QGraphicsView*>();
    if (!view || !view->scene()) return;
    const QPoint middle = view->viewport()->rect().center();
    QGraphicsItem* at = view->itemAt(middle);
    if (!at) return;
    const qreal top = at->topLevelItem()->sceneBoundingRect().top();
    view->ensureVisible(QRectF(QPointF(view->mapToScene(middle).x(), top), QSizeF(1, 1)), 0, 0);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
}

void TPreviewForm::rvppZoomChanged() {
    cmbZoom->setEditText(QString::number(qRound(rvpp->zoomFactor() * 100)) + u'%');
}

void TPreviewForm::RzBitBtn1Click() {
    const int pages = PageCount();
    QPrinter& printer = *FPrinter;
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(1, pages);
    const bool accepted = OnPrintDialog ? OnPrintDialog(printer, pages)
                                        : ShowPrintDialog(printer, pages, this);
    if (!accepted) return;
    switch (printer.printRange()) {
    case QPrinter::AllPages:
        FPrint.Print(printer, Title);
        break;
    case QPrinter::PageRange:
        FPrint.Print(printer, Title, printer.fromPage(), printer.toPage());
        break;
    case QPrinter::CurrentPage:
        FPrint.Print(printer, Title, CurrentPage(), CurrentPage());
        break;
    case QPrinter::Selection:
        break;
    }
    // The dialog may have changed the paper or orientation.
    rvpp->updatePreview();
}

}  // namespace ui
