/*
 * Exercises the print preview form and TRVPrint on a document of three pages: SetUp fills the
 * document, gives the print object margins, builds a TPreviewForm on it and calls Prepare before
 * any test reads it. Tests drive the form through its buttons, zoom box, key and focus events and
 * a replaced print dialog hook, then check the status label, the button states, the zoom and the
 * PDF files written. Other tests call TRVPrint directly to check margins, page counts and picture
 * size on paper. They also check that a page recorded as a picture matches both the directly drawn
 * page and the screen's layout.
 */
#include "platform/ui/richtext/PrintPreview.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/richtext/RVPrint.h"
#include "platform/ui/richtext/RVTextLayout.h"
#include "tests/platform/ui/richtext/RtfTestSupport.h"

namespace ui {
namespace {

// Counts pages with a new TRVPrint at its default margins on a high-resolution printer.
int PagesOf(const TRVDocument& d) {
    QPrinter printer(QPrinter::HighResolution);
    TRVPrint print(d);
    return print.FormatPages(printer);
}

// A document of exactly three pages, away from the page boundaries: the
// middle of the range of line counts that give three pages.
void FillThreePages(TRVDocument& d) {
    // Builds a document of n numbered lines with the same styles and line text as the one filled
    // below, so its page count predicts theirs.
    auto lines = [](int n) {
        TRVDocument x(testing::PageStyles());
        for (int i = 0; i < n; ++i) x.AddNL(QString::fromUtf8("سطر شماره %1 of the test").arg(i + 1), 0, 0);
        return x;
    };
    // Scans line counts 10, 20, 30 and so on below 2000: low keeps the first count that gives
    // three pages, high the first that gives four, and the scan stops once high is set. For
    // instance, if three pages start at 120 lines and four at 180, the document gets (120 + 180) /
    // 2 = 150 lines.
    int low = 0, high = 0;
    for (int n = 10; n < 2000 && !high; n += 10) {
        const int pages = PagesOf(lines(n));
        if (pages == 3 && !low) low = n;
        if (pages == 4) high = n;
    }
    // Fails if no count gave four pages, or if the counts went from fewer than three pages
    // straight to four and left low at zero.
    ASSERT_TRUE(low && high) << "no line count gives three pages";
    for (int i = 0; i < (low + high) / 2; ++i)
        d.AddNL(QString::fromUtf8("سطر شماره %1 of the test").arg(i + 1), 0, 0);
}

// The number of pages of a PDF file.
int PdfPages(const QString& Path) {
    QFile f(Path);
    // A file that cannot be opened gives -1, which the print test reads as nothing printed.
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pdf = f.readAll();
    // Each page object's type entry is counted when followed by a newline, space, '>' or '/'; the
    // page tree's entry continues with 's' and is left out.
    return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page>") +
                            pdf.count("/Type /Page/"));
}

class PrintPreviewTest : public ::testing::Test {
protected:
    // The document is filled before TRVPrint and the form are built on it, and Prepare runs after
    // the margins are set, so the first test reads PageCount as 3 without further calls.
    void SetUp() override {
        FillThreePages(FDocument);
        FPrint = std::make_unique<TRVPrint>(FDocument);
        FPrint->SetMarginsMM(QMarginsF(20, 15, 15, 20));
        FForm = std::make_unique<TPreviewForm>(*FPrint);
        FForm->Prepare();
    }
    QString Status() const { return FForm->lblPrintPreviewStatus->text(); }
    // Enabled state of First, Prior, Next and Last as four digits, for instance "0011" on the
    // first of three pages.
    std::string Buttons() const {
        std::string s;
        for (QToolButton* b : {FForm->btnFirst, FForm->btnPrior, FForm->btnNext, FForm->btnLast})
            s += b->isEnabled() ? '1' : '0';
        return s;
    }

    // Declared before FPrint and FForm, so it is destroyed after both objects built on it.
    TRVDocument FDocument{testing::PageStyles()};
    std::unique_ptr<TRVPrint> FPrint;
    std::unique_ptr<TPreviewForm> FForm;
};

TEST_F(PrintPreviewTest, PageButtonsStepThroughThreePages) {
    EXPECT_EQ(FForm->PageCount(), 3);
    EXPECT_EQ(Status(), QString::fromUtf8("1 از 3"));
    EXPECT_EQ(Buttons(), "0011");

    // Button is a pointer to a form member, resolved on the fixture's form at each step; Status
    // and Enabled are the expected label text and Buttons() string after the click.
    struct Step {
        QToolButton* TPreviewForm::*Button;
        const char* Status;
        const char* Enabled;
    };
    const Step steps[] = {
        {&TPreviewForm::btnLast, "3 از 3", "1100"},  {&TPreviewForm::btnNext, "3 از 3", "1100"},
        {&TPreviewForm::btnPrior, "2 از 3", "1111"}, {&TPreviewForm::btnPrior, "1 از 3", "0011"},
        {&TPreviewForm::btnNext, "2 از 3", "1111"},  {&TPreviewForm::btnFirst, "1 از 3", "0011"},
    };
    // The second step clicks Next on the last page and expects the status to stay at 3 of 3.
    for (const Step& s : steps) {
        QToolButton* b = (*FForm).*(s.Button);
        b->setEnabled(true);  // a click on a disabled button must not move either
        b->click();
        EXPECT_EQ(Status(), QString::fromUtf8(s.Status));
        // The status is read before this call and the buttons after it, so the click alone must
        // move the page and update the label.
        FForm->UpdatePrintPreviewControls();
        EXPECT_EQ(Buttons(), s.Enabled) << s.Status;
    }
}

TEST_F(PrintPreviewTest, ZoomBoxTakesPercentagesAndTheTwoFitModes) {
    TFakeMessages messages;
    ScopedMessages scoped(messages);
    struct Case {
        const char* Text;
        int Percent;  // 0: an error box, zoom unchanged
    };
    // Accepted: 10 to 500, with an optional trailing percent sign and surrounding spaces.
    // Rejected: below 10, above 500, non-numbers, empty text and a doubled sign.
    const Case cases[] = {
        {"150", 150}, {"150%", 150}, {" 75% ", 75}, {"10", 10}, {"500%", 500},
        {"5", 0},     {"501", 0},    {"abc", 0},    {"", 0},    {"150%%", 0},
    };
    for (const Case& c : cases) {
        // Each case starts at 100 % so an unchanged zoom can be told from an applied one, and the
        // boxes are cleared so each case counts only its own.
        FForm->rvpp->setZoomFactor(1.0);
        messages.Clear();
        FForm->cmbZoom->setEditText(QString::fromUtf8(c.Text));
        FForm->UpdateZoom();
        if (c.Percent) {
            EXPECT_NEAR(FForm->rvpp->zoomFactor(), c.Percent / 100.0, 1e-9) << c.Text;
            // Accepted text is rewritten as the number and a percent sign, so " 75% " becomes
            // "75%".
            EXPECT_EQ(FForm->cmbZoom->currentText(), QString::number(c.Percent) + "%");
            EXPECT_TRUE(messages.ShownBoxes().empty()) << c.Text;
        } else {
            EXPECT_NEAR(FForm->rvpp->zoomFactor(), 1.0, 1e-9) << c.Text;
            ASSERT_EQ(messages.ShownBoxes().size(), 1u) << c.Text;
            EXPECT_EQ(messages.ShownBoxes()[0].Kind, TMsgKind::Error);
            EXPECT_EQ(messages.ShownBoxes()[0].Text, QString::fromUtf8("لطفا عددى بين 10 تا 500 وارد نماييد."));
            EXPECT_EQ(messages.ShownBoxes()[0].Caption, QString::fromUtf8("بزرگنمايى"));
        }
    }
    // The two fit-mode entries select FitInView and FitToWidth instead of a factor. The second has
    // spaces around it, trimmed as the numbers are, and afterwards the box shows a percentage
    // rather than the mode's text.
    FForm->cmbZoom->setEditText(QString::fromUtf8("تمام صفحه"));
    FForm->UpdateZoom();
    EXPECT_EQ(FForm->rvpp->zoomMode(), QPrintPreviewWidget::FitInView);
    FForm->cmbZoom->setEditText(QString::fromUtf8(" عرض صفحه "));
    FForm->UpdateZoom();
    EXPECT_EQ(FForm->rvpp->zoomMode(), QPrintPreviewWidget::FitToWidth);
    EXPECT_TRUE(FForm->cmbZoom->currentText().endsWith(u'%'));
}

TEST_F(PrintPreviewTest, EnterInTheZoomBoxZoomsAndDoesNothingElse) {
    bool printed = false;
    // Records whether anything asks for printing while Enter is pressed.
    FForm->OnPrintDialog = [&](QPrinter&, int) { return printed = true; };
    // Shown and focused so the key events reach the line edit as typed input would.
    FForm->show();
    FForm->activateWindow();
    FForm->cmbZoom->setFocus();
    FForm->cmbZoom->setEditText("150");
    // Press and release of Return sent to the combo's line edit, as a real keystroke.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(FForm->cmbZoom->lineEdit(), &key);
    }
    EXPECT_NEAR(FForm->rvpp->zoomFactor(), 1.5, 1e-9);
    EXPECT_EQ(FForm->cmbZoom->currentText(), "150%");
    // The list keeps its 9 entries: Enter applied the zoom without inserting the typed text.
    EXPECT_EQ(FForm->cmbZoom->count(), 9) << "the text was added to the list";
    EXPECT_FALSE(printed);
    EXPECT_TRUE(FForm->isVisible());
    // The form is still open with no result set, so Enter did not accept or close it.
    EXPECT_EQ(FForm->result(), 0);

    // A number out of range: one error box, the zoom as it was.
    TFakeMessages messages;
    ScopedMessages scoped(messages);
    FForm->cmbZoom->setEditText("5");
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(FForm->cmbZoom->lineEdit(), &key);
    }
    EXPECT_EQ(messages.ShownBoxes().size(), 1u);
    EXPECT_NEAR(FForm->rvpp->zoomFactor(), 1.5, 1e-9);

    // Leaving the box for another control applies it; losing the window's
    // focus (to a message box) does not.
    struct Case {
        Qt::FocusReason Reason;
        double Zoom;
    };
    const Case cases[] = {{Qt::ActiveWindowFocusReason, 1.5}, {Qt::PopupFocusReason, 1.5},
                          {Qt::TabFocusReason, 0.75}};
    // Each case types 75 and sends only a focus-out with its reason: window activation and a popup
    // keep 150 %, while tabbing away applies 75 %.
    for (const Case& c : cases) {
        FForm->cmbZoom->setEditText("75");
        QFocusEvent out(QEvent::FocusOut, c.Reason);
        QApplication::sendEvent(FForm->cmbZoom->lineEdit(), &out);
        EXPECT_NEAR(FForm->rvpp->zoomFactor(), c.Zoom, 1e-9) << c.Reason;
    }
    // Still only the box from the Enter press: the focus-outs raised none.
    EXPECT_EQ(messages.ShownBoxes().size(), 1u);
}

TEST_F(PrintPreviewTest, PrintsAllPagesOrTheRangeTheDialogReturns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* Name;
        QPrinter::PrintRange Range;
        int From, To;
        int Pages;  // -1: nothing printed
    };
    const Case cases[] = {
        {"all", QPrinter::AllPages, 0, 0, 3},
        {"range", QPrinter::PageRange, 2, 3, 2},
        {"selection", QPrinter::Selection, 0, 0, -1},
    };
    for (const Case& c : cases) {
        const QString pdf = dir.filePath(QString::fromLatin1(c.Name) + ".pdf");
        int offered = 0;
        // The hook plays the dialog: it checks the offered page count and the range 1 to 3, points
        // output at a PDF file and sets the case's range. Returning true means the user accepted.
        FForm->OnPrintDialog = [&](QPrinter& printer, int pages) {
            offered = pages;
            EXPECT_EQ(printer.fromPage(), 1);
            EXPECT_EQ(printer.toPage(), 3);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPrintRange(c.Range);
            if (c.Range == QPrinter::PageRange) printer.setFromTo(c.From, c.To);
            return true;
        };
        FForm->btnPrint->click();
        EXPECT_EQ(offered, 3) << c.Name;
        // The print job is named Test after each click.
        EXPECT_EQ(FForm->Printer().docName(), "Test");
        // Selection writes no file, so PdfPages gives -1; the range 2 to 3 gives two pages.
        EXPECT_EQ(PdfPages(pdf), c.Pages) << c.Name;
    }
    // A cancelled dialog prints nothing.
    FForm->OnPrintDialog = [](QPrinter&, int) { return false; };
    // The output name is set on the form's printer directly, since the cancelling hook never sets
    // one; no file must appear there.
    FForm->Printer().setOutputFileName(dir.filePath("cancelled.pdf"));
    FForm->btnPrint->click();
    EXPECT_FALSE(QFile::exists(dir.filePath("cancelled.pdf")));
}

TEST(RVPrint, MarginsShapeThePagesAndEveryPageIsDrawn) {
    TRVDocument d(testing::PageStyles());
    // 400 lines give more than one page at the default margins.
    for (int i = 0; i < 400; ++i) d.AddNL(QStringLiteral("line %1").arg(i), 4, 2);
    QPrinter narrow(QPrinter::HighResolution), wide(QPrinter::HighResolution);
    TRVPrint print(d);
    const int pages = print.FormatPages(narrow);
    EXPECT_GT(pages, 1);
    // FormatPages writes the print object's margins into the printer's layout: 20 mm on each side
    // before any SetMarginsMM.
    EXPECT_EQ(narrow.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(20, 20, 20, 20));
    print.SetMarginsMM(QMarginsF(5, 5, 5, 5));
    // With 5 mm margins each page has more room, so the second printer gives fewer pages than the
    // first.
    EXPECT_LT(print.FormatPages(wide), pages);
    EXPECT_NEAR(wide.pageLayout().margins(QPageLayout::Millimeter).top(), 5, 0.01);

    QTemporaryDir dir;
    wide.setOutputFormat(QPrinter::PdfFormat);
    wide.setOutputFileName(dir.filePath("all.pdf"));
    // Printing the formatted pages writes exactly PagesCount pages to the PDF.
    print.Print(wide, "Test");
    EXPECT_EQ(PdfPages(dir.filePath("all.pdf")), print.PagesCount());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(RVPrint, PicturesKeepTheirSizeOnPaper) {
    // A picture of 96 pixels is an inch on the screen and must be about an
    // inch on paper too, not 96 printer dots.
    TRVDocument d;
    QImage picture(96, 96, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    d.AddPictureEx("p", picture, 0);
    const auto text = BuildTextDocument(d);
    QPrinter printer(QPrinter::HighResolution);
    // Lays the text out in the printer's own units, so the height compares with
    // printer.resolution(), its dots per inch.
    text->documentLayout()->setPaintDevice(&printer);
    text->setPageSize(QSizeF(printer.width(), printer.height()));
    const qreal height = text->documentLayout()->blockBoundingRect(text->begin()).height();
    // Accepts a block between 0.9 and 1.5 inches tall, measured in printer dots.
    EXPECT_GT(height, 0.9 * printer.resolution());
    EXPECT_LT(height, 1.5 * printer.resolution());
}

}  // namespace
}  // namespace ui

#include <QPicture>

namespace ui {
namespace {

// A printed page drawn straight onto an image, and the same page recorded
// as the preview records it (a picture of drawing commands) and played
// back onto an image of the same size: Persian with brackets, digits,
// Latin words and full stops must come out the same.
QImage DrawnPage(TRVPrint& Print, QSize Size, bool Recorded) {
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (!Recorded) {
        Print.DrawPage(painter, 1);
        return image;
    }
    // The recorder must be ended before the picture is played back at the origin; both paths draw
    // page 1 onto a white image of the same size.
    QPicture picture;
    QPainter recorder(&picture);
    Print.DrawPage(recorder, 1);
    recorder.end();
    painter.drawPicture(0, 0, picture);
    return image;
}

// The share of A's ink that B also has within a pixel: the two paths draw
// the same glyphs with slightly other edges, while a scrambled line moves
// whole words.
double InkCovered(const QImage& A, const QImage& B) {
    // A pixel counts as ink when its gray level is below 160.
    const auto ink = [](const QImage& I, int x, int y) { return qGray(I.pixel(x, y)) < 160; };
    int inked = 0, covered = 0;
    // The one-pixel border is skipped so the 3 by 3 neighbourhood looked up in B stays inside it;
    // B must be at least as large as A.
    for (int y = 1; y < A.height() - 1; ++y)
        for (int x = 1; x < A.width() - 1; ++x) {
            if (!ink(A, x, y)) continue;
            ++inked;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = ink(B, x + dx, y + dy);
            covered += near;
        }
    // For instance, 980 covered of 1000 inked pixels gives 0.98; an A with no ink gives 0.
    return inked ? double(covered) / inked : 0;
}

TEST(RVPrint, PersianPrintsAsItShows) {
    TRVDocument d(testing::PageStyles());
    d.AddNL(QString::fromUtf8("روز ۳ رجب (۱۴۰۵). ولادت امام «محمد باقر» [ع] در سال 57 هجری."), 0, 0);
    d.AddNL(QString::fromUtf8("نسخه 3.1 از Kovenal؛ ساعت ۱۲:۳۰ (به وقت تهران)."), 3, 0);
    d.AddNL(testing::kLatin, 4, 2);
    TRVPrint print(d);
    // At screen resolution the printed page's pixels match the screen layout's, so the images
    // compare pixel for pixel.
    QPrinter printer(QPrinter::ScreenResolution);
    print.FormatPages(printer);
    // The page's printable width, and only the top 200 rows are compared.
    const QSize size(printer.pageLayout().paintRectPixels(printer.resolution()).width(), 200);
    const QImage direct = DrawnPage(print, size, false), recorded = DrawnPage(print, size, true);
    // Coverage is checked both ways, because ink in B alone would not lower A's share.
    EXPECT_GT(InkCovered(direct, recorded), 0.97);
    EXPECT_GT(InkCovered(recorded, direct), 0.97);
    // And what is drawn is what the screen shows: the same paragraphs laid
    // out by the screen's view at the page's width.
    const auto screen = BuildTextDocument(d);
    // No document margin and the page's width, so the screen layout starts at the same origin and
    // wraps at the same width as the printed page.
    screen->setDocumentMargin(0);
    screen->setTextWidth(size.width());
    QImage shown(size, QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter painter(&shown);
    screen->drawContents(&painter);
    painter.end();
    EXPECT_GT(InkCovered(shown, recorded), 0.97);
    EXPECT_GT(InkCovered(recorded, shown), 0.97);
}

// A page larger than the view (200 %) opens at its start, its top right
// corner in the right-to-left window, not at its middle; the page buttons'
// arrows point to the side of the bar where their pages lie (first and
// prior to the right).
TEST_F(PrintPreviewTest, ALargeZoomOpensAtThePagesStartAndTheArrowsPointToTheirPages) {
    TFakeMessages messages;
    ScopedMessages scoped(messages);
    // A real size and a shown window give the preview's graphics view a viewport to scroll.
    FForm->resize(800, 600);
    FForm->show();
    auto* view = FForm->rvpp->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    for (const char* zoom : {"200%", "150%", "500%"}) {
        FForm->cmbZoom->setEditText(QString::fromUtf8(zoom));
        FForm->UpdateZoom();
        // Lets the zoom and the scroll that follows it take effect before the visible area is
        // read.
        QApplication::processEvents();
        const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
        const QRectF scene = view->sceneRect();
        // The visible part must be narrower than nine tenths of the scene, so the page truly
        // overflows and the position checks mean something. Its right edge and top must then lie
        // within 5 % of the scene's.
        ASSERT_LT(seen.width(), scene.width() * 0.9) << zoom;
        EXPECT_NEAR(seen.right(), scene.right(), scene.width() * 0.05) << zoom;
        EXPECT_NEAR(seen.top(), scene.top(), scene.height() * 0.05) << zoom;
    }
    // Removes the directional isolate marks U+2066 and U+2069 around the button text so only the
    // arrow is compared.
    const auto arrow = [](QToolButton* b) { return b->text().remove(QChar(0x2066)).remove(QChar(0x2069)); };
    const std::pair<QToolButton*, const char*> arrows[] = {
        {FForm->btnFirst, ">|"}, {FForm->btnPrior, ">"}, {FForm->btnNext, "<"}, {FForm->btnLast, "|<"}};
    for (const auto& [button, expected] : arrows) EXPECT_EQ(arrow(button), QString::fromUtf8(expected));
    // In the right-to-left bar First lies right of Prior, and Next lies right of Last.
    EXPECT_GT(FForm->btnFirst->x(), FForm->btnPrior->x());
    EXPECT_GT(FForm->btnNext->x(), FForm->btnLast->x());
    FForm->hide();
}

}  // namespace
}  // namespace ui
