/*
 * Builds the viewer dialog around a TRichView and three buttons, and fills it with one occasion
 * from tbEvent or, through OnComingEvents, with the coming-occasions list. A link's tag chooses
 * what a click shows: kBackLinkTag returns to the list, and any other nonzero tag is shown as an
 * occasion. Showing an occasion remembers its FileN, which decides whether the play button appears
 * and which sound it plays. Save, print and showing the window each use an optional hook in place
 * of their default dialog.
 */
#include "app/viewer/uView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/content/RichStyles.h"
#include "app/content/uPlayer.h"
#include "app/picker/ProgramData.h"
#include "app/viewer/ViewerBackground.h"
#include "app/viewer/ViewerTexts.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/Paths.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/richtext/PrintPreview.h"
#include "platform/ui/richtext/RVPrint.h"
#include "platform/ui/richtext/RichView.h"

namespace app {

// Delegates to the main constructor, then hands the player over as a later SetPlayer call would.
TfView::TfView(TProgramData& Data, TfPlayer& Player, QWidget* Parent) : TfView(Data, Parent) { SetPlayer(Player); }

// The tiled background is drawn when the viewer is first shown.
void TfView::FormFirstShow() { ViewRichView->SetBackgroundPicture(ViewerBackgroundTile()); }

TfView::TfView(TProgramData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setObjectName(QStringLiteral("fView"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setLayoutDirection(Qt::RightToLeft);
    SetCloseOnEscape(true);
    resize(560, 480);

    ViewRichView = new ui::TRichView(this, MainStyleSheet());
    ViewRichView->setObjectName(QStringLiteral("ViewRichView"));
    ViewRichView->setLayoutDirection(Qt::RightToLeft);
    ViewRichView->OnJump = [this](int ItemNo, int Tag) { ViewRichViewJump(ItemNo, Tag); };

    RzBitBtn3 = new QPushButton(kPrintHint(), this);
    RzBitBtn3->setToolTip(kPrintHint());
    RzBitBtn1 = new QPushButton(kSaveHint(), this);
    RzBitBtn1->setToolTip(kSaveHint());
    RzBitBtn2 = new QPushButton(kPlayOccasion(), this);
    // The play button starts hidden and appears only while an occasion with a sound is shown.
    RzBitBtn2->hide();
    // The orientation buttons stay hidden. Portrait starts checked, so the preview is portrait
    // unless code checks Landscape.
    Portrait = new QRadioButton(QStringLiteral("Portrait"), this);
    Portrait->setChecked(true);
    Portrait->hide();
    Landscape = new QRadioButton(QStringLiteral("Landscape"), this);
    Landscape->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RzBitBtn3);
    buttons->addWidget(RzBitBtn1);
    buttons->addStretch();
    buttons->addWidget(RzBitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(ViewRichView);
    layout->addLayout(buttons);

    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { ui::Guarded([&] { RzBitBtn3Click(); }); });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { ui::Guarded([&] { RzBitBtn1Click(); }); });
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { ui::Guarded([&] { RzBitBtn2Click(); }); });
}

bool TfView::ShowOccasion(int32_t EID, bool BackLink) {
    const TQueryRows rows = FData.RunEvent(
        SqlLines({QStringLiteral("SELECT E.EDesc, E.ETitle, E.FileN From tbEvent E"), QStringLiteral("Where E.EID = %1").arg(EID)}));
    // No row for EID, or a blank description, returns before Clear, so the viewer keeps what it
    // showed.
    if (rows.empty()) return false;
    const TQueryRow& row = rows.front();
    const QString description = row.Str(QStringLiteral("EDesc"));
    if (description.trimmed().isEmpty()) return false;
    ViewRichView->Clear();
    ViewRichView->AddNL(row.Str(QStringLiteral("ETitle")), tsHeading, psCentered);
    ViewRichView->AddTextNL(description, tsDesc, psRight, psRight);
    if (BackLink) {
        ViewRichView->AddNL(QString(), tsNormal, psRight);
        ViewRichView->AddNL(kBackLink(), tsJump1, psRight, kBackLinkTag);
    }
    ViewRichView->Format();
    ViewRichView->ScrollToTop();
    // A FileN of 0 means the occasion has no sound: the play button hides and RzBitBtn2Click does
    // nothing.
    FShownFileN = row.Int(QStringLiteral("FileN"));
    RzBitBtn2->setVisible(FShownFileN != 0);
    setWindowTitle(kOccasionCaption());
    return true;
}

void TfView::ViewRichViewJump(int ItemNo, int Tag) {
    (void)ItemNo;
    if (Tag == 0) return;
    if (Tag == kBackLinkTag) {
        // The play button and the remembered sound are cleared before the list is rebuilt, so the
        // list never offers the previous occasion's sound.
        RzBitBtn2->hide();
        FShownFileN = 0;
        if (OnComingEvents) OnComingEvents();
        return;
    }
    // Any other tag is taken as an occasion's EID and shown with a back link; a blank description
    // changes nothing.
    ShowOccasion(Tag, true);
}

QString TfView::OccasionSoundPath(int32_t FileN) {
    // For example, FileN 12 gives Files\Event\12.mp3 under the program's path.
    return ui::ProgramPath(QStringLiteral("Files\\Event\\%1.mp3").arg(FileN));
}

void TfView::RzBitBtn2Click() {
    // Nothing plays when no occasion with a sound is on show or SetPlayer has not been called yet.
    if (FShownFileN == 0 || LPlayer == nullptr) return;
    LPlayer->close();
    LPlayer->PlayFile(OccasionSoundPath(FShownFileN));
    LPlayer->ShowOver(this);
}

void TfView::RzBitBtn1Click() {
    const QString chosen = OnSaveDialog
                               ? OnSaveDialog()
                               : QFileDialog::getSaveFileName(this, QString(), QString(),
                                                              kRtfFilter().section(u'|', 0, 0));
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    // Whatever extension was typed is replaced: "notes.txt" becomes "notes.rtf" in the same
    // folder. completeBaseName drops only the last suffix, so "a.b.c" becomes "a.b.rtf".
    const QString fileName = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".rtf");
    ViewRichView->SaveRTF(fileName);
    // The saved document is opened for the user; when the desktop has no
    // program for it, the user is told so instead of nothing happening.
    if (!ui::ShellOpenDocument(fileName)) ui::Messages().ShowMessage(kNoProgramForFile());
}

void TfView::RzBitBtn3Click() {
    ui::TRVPrint print(ViewRichView->Document());
    // Left 20, top 15, right 15 and bottom 20 millimetres, in QMarginsF's order.
    print.SetMarginsMM(QMarginsF(20, 15, 15, 20));
    ui::TPreviewForm preview(print, this);
    preview.setWindowTitle(kPreviewCaption());
    preview.Printer().setPageOrientation(Portrait->isChecked() ? QPageLayout::Portrait : QPageLayout::Landscape);
    preview.Prepare();
    // With OnPreview set, the prepared preview is handed over instead of being run modally.
    if (OnPreview) OnPreview(preview);
    else preview.exec();
}

void TfView::ShowDocumentWindow(bool Modal) {
    // A set OnShowWindow replaces both ways of showing. Otherwise a modal request waits in
    // ShowModal and any other request only activates the window.
    if (OnShowWindow) {
        OnShowWindow(Modal);
        return;
    }
    if (Modal) ShowModal();
    else Activate();
}

void TfView::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    // Only the play button is reset; FShownFileN keeps its value until another occasion or the
    // back link replaces it.
    RzBitBtn2->hide();
}

}  // namespace app
