/*
 * Builds the main window's controls in code at fixed positions and wires each picture button's
 * click to its handler. Construction needs only the program data. The date picker, viewer and
 * player arrive later through SetPeers, and Picker, View and Player assert that they have.
 * FormCreate opens the main window's tables and marks the design pending, FormFirstShow applies
 * the design and then runs OnFirstShow, and FormActivate refills the date and prayer panels from
 * the picker. A right-click menu leads to the accounts page.
 */
#include "app/mainwin/uMain.h"

#include <cassert>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/content/RichStyles.h"
#include "app/mainwin/ClickImage.h"
#include "app/mainwin/MainTexts.h"
#include "app/picker/CentreOnScreen.h"
#include "app/picker/ProgramData.h"
#include "app/picker/uCalendar.h"
#include "platform/ui/base/BalloonHints.h"
#include "platform/ui/base/Colors.h"
#include "platform/ui/richtext/RichView.h"

namespace app {

namespace {

// Each helper parents the new widget, so Qt deletes it with its parent, and gives it its object
// name.
QLabel* NewLabel(QWidget* Parent, const char* Name, const QRect& Bounds, Qt::Alignment Align,
                 const QString& Text = QString()) {
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->setGeometry(Bounds);
    label->setAlignment(Align);
    return label;
}

TClickImage* NewButton(QWidget* Parent, const char* Name, const QRect& Bounds, const QString& Hint = QString()) {
    auto* button = new TClickImage(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setGeometry(Bounds);
    button->setToolTip(Hint);
    return button;
}

// Pages are added to the stack in creation order, so their indices follow the calls in
// BuildControls.
QWidget* NewPage(QStackedWidget* Pages, const char* Name) {
    auto* page = new QWidget(Pages);
    page->setObjectName(QString::fromLatin1(Name));
    Pages->addWidget(page);
    return page;
}

}  // namespace

// Delegates to the data-only constructor, which builds all controls, and then hands over the peers
// at once.
TfMain::TfMain(TProgramData& Data, TfCalendar& Picker, TfView& View, TfPlayer& Player, QWidget* Parent)
    : TfMain(Data, Parent) {
    SetPeers(Picker, View, Player);
}

void TfMain::SetPeers(TfCalendar& Picker, TfView& View, TfPlayer& Player) {
    LPicker = &Picker;
    LView = &View;
    LPlayer = &Player;
}

TfCalendar& TfMain::Picker() const {
    // The assert is compiled out when NDEBUG is defined.
    assert(LPicker && "the date picker is handed over before the main window is used");
    return *LPicker;
}

TfView& TfMain::View() const {
    assert(LView && "the viewer is handed over before the main window is used");
    return *LView;
}

TfPlayer& TfMain::Player() const {
    assert(LPlayer && "the player is handed over before the main window is used");
    return *LPlayer;
}

TfMain::TfMain(TProgramData& Data, QWidget* Parent) : ui::TShapedForm(Parent), FData(Data) {
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(kMainCaption());
    // A shaped window that stays among the others (the gadget keeps the top).
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // 790 by 651 is the size before any design. It is kept in FDesignSize because SetBackground
    // restores it after each picture.
    FDesignSize = QSize(790, 651);
    setFixedSize(FDesignSize);
    BuildControls();
}

void TfMain::BuildControls() {
    CaptionLabel = NewLabel(this, "CaptionLabel", QRect(170, 8, 440, 36), Qt::AlignCenter);
    BuildDatePanel();
    BuildPrayerPanel();
    BuildButtons();

    RzPageControl1 = new QStackedWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setGeometry(16, 114, 562, 492);
    TabRichView = NewPage(RzPageControl1, "TabRichView");
    TabPhone = NewPage(RzPageControl1, "TabPhone");
    TabRss = NewPage(RzPageControl1, "TabRss");
    TabToDo = NewPage(RzPageControl1, "TabToDo");
    TabAccount = NewPage(RzPageControl1, "TabAccount");
    TabWeb = NewPage(RzPageControl1, "TabWeb");
    // The zero-margin layout makes the rich view fill its page.
    auto* layout = new QVBoxLayout(TabRichView);
    layout->setContentsMargins(0, 0, 0, 0);
    KovenalRichView = new ui::TRichView(TabRichView, MainStyleSheet());
    KovenalRichView->setObjectName(QStringLiteral("KovenalRichView"));
    KovenalRichView->setLayoutDirection(Qt::RightToLeft);
    KovenalRichView->setFrameShape(QFrame::NoFrame);
    KovenalRichView->SetBackgroundColor(ui::ColorToQColor(15263718));
    // Link clicks in the rich view go to KovenalRichViewJump, which reads ActName to tell the
    // pages apart.
    KovenalRichView->OnJump = [this](int ItemNo, int Tag) { KovenalRichViewJump(ItemNo, Tag); };
    layout->addWidget(KovenalRichView);
    // The form's active page.
    RzPageControl1->setCurrentWidget(TabPhone);
}

void TfMain::BuildDatePanel() {
    KovenalPanel = new QWidget(this);
    KovenalPanel->setObjectName(QStringLiteral("KovenalPanel"));
    KovenalPanel->setGeometry(592, 114, 178, 212);
    // Image9 is the first of the panel's children, so it lies beneath the labels created after it,
    // since Qt stacks later siblings above earlier ones.
    Image9 = NewLabel(KovenalPanel, "Image9", QRect(0, 0, 178, 212), Qt::AlignLeft | Qt::AlignTop);
    const Qt::Alignment centre = Qt::AlignCenter;
    DayNameLabel = NewLabel(KovenalPanel, "DayNameLabel", QRect(8, 6, 162, 26), centre);
    DayLabel = NewLabel(KovenalPanel, "DayLabel", QRect(100, 34, 70, 54), centre);
    MonthLabel = NewLabel(KovenalPanel, "MonthLabel", QRect(8, 36, 92, 26), centre);
    YearLabel = NewLabel(KovenalPanel, "YearLabel", QRect(8, 62, 92, 22), centre);
    GhDayLabel = NewLabel(KovenalPanel, "GhDayLabel", QRect(136, 97, 34, 24), centre);
    GhMonthLabel = NewLabel(KovenalPanel, "GhMonthLabel", QRect(50, 97, 86, 24), centre);
    GhYearLabel = NewLabel(KovenalPanel, "GhYearLabel", QRect(8, 97, 42, 24), centre);
    MDayLabel = NewLabel(KovenalPanel, "MDayLabel", QRect(8, 131, 28, 22), centre);
    MMonthLabel = NewLabel(KovenalPanel, "MMonthLabel", QRect(36, 131, 88, 22), centre);
    MYearLabel = NewLabel(KovenalPanel, "MYearLabel", QRect(124, 131, 46, 22), centre);
    // The Gregorian labels hold Latin month names and digits, so they are set to read left to
    // right.
    for (QLabel* label : {MDayLabel, MMonthLabel, MYearLabel}) label->setLayoutDirection(Qt::LeftToRight);
    // The next-day button sits at the left (x 14) and the prior-day button at the right (x 136),
    // with the pick and today buttons between them.
    Image4 = NewButton(KovenalPanel, "Image4", QRect(14, 170, 28, 28), kNextDayHint());
    Image3 = NewButton(KovenalPanel, "Image3", QRect(136, 170, 28, 28), kPriorDayHint());
    Image6 = NewButton(KovenalPanel, "Image6", QRect(54, 170, 28, 28), kPickDateHint());
    Image7 = NewButton(KovenalPanel, "Image7", QRect(96, 170, 28, 28), kTodayHint());
    Image4->OnClick = [this] { Image4Click(); };
    Image3->OnClick = [this] { Image3Click(); };
    Image6->OnClick = [this] { Image6Click(); };
    Image7->OnClick = [this] { Image7Click(); };
}

void TfMain::BuildPrayerPanel() {
    ShareePanel = new QWidget(this);
    ShareePanel->setObjectName(QStringLiteral("ShareePanel"));
    ShareePanel->setGeometry(592, 334, 178, 188);
    Image5 = NewLabel(ShareePanel, "Image5", QRect(0, 0, 178, 188), Qt::AlignLeft | Qt::AlignTop);
    const Qt::Alignment titleAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment timeAlign = Qt::AlignLeft | Qt::AlignVCenter;
    // Times read 00:00:00 until SetShareeTimeOnForm first runs.
    const QString noTime = QStringLiteral("00:00:00");
    // Each line holds the addresses of its two member pointers, so the loop below can create both
    // labels and store them.
    struct Line {
        QLabel** Title;
        const char* TitleName;
        QString Text;
        QLabel** Time;
        const char* TimeName;
    };
    const Line lines[6] = {
        {&MPrayLabelT, "MPrayLabelT", kDawnTitle(), &MPrayLabel, "MPrayLabel"},
        {&SunRiseLabelT, "SunRiseLabelT", kSunRiseTitle(), &SunRiseLabel, "SunRiseLabel"},
        {&NPrayLabelT, "NPrayLabelT", kNoonTitle(), &NPrayLabel, "NPrayLabel"},
        {&SunSetLabelT, "SunSetLabelT", kSunSetTitle(), &SunSetLabel, "SunSetLabel"},
        {&EPrayLabelT, "EPrayLabelT", kEveningTitle(), &EPrayLabel, "EPrayLabel"},
        {&MidNightLabelT, "MidNightLabelT", kMidNightTitle(), &MidNightLabel, "MidNightLabel"},
    };
    for (int i = 0; i < 6; ++i) {
        // Rows are 29 pixels apart: row 0 is at y 8 and row 5 (midnight) at y 153. Titles sit at x
        // 66 and times at x 10.
        const int top = 8 + i * 29;
        *lines[i].Title = NewLabel(ShareePanel, lines[i].TitleName, QRect(66, top, 80, 26), titleAlign, lines[i].Text);
        *lines[i].Time = NewLabel(ShareePanel, lines[i].TimeName, QRect(10, top, 56, 26), timeAlign, noTime);
        (*lines[i].Time)->setLayoutDirection(Qt::LeftToRight);
    }
}

void TfMain::BuildButtons() {
    // The about areas are stacked 24 pixels apart, at y 534, 558 and 582.
    AboutProgramBorder = NewButton(this, "AboutProgramBorder", QRect(592, 534, 178, 22), kAboutProgramHint());
    AboutSazmanBorder = NewButton(this, "AboutSazmanBorder", QRect(592, 558, 178, 22), kAboutSazmanHint());
    AboutMarkazBorder = NewButton(this, "AboutMarkazBorder", QRect(592, 582, 178, 22), kAboutMarkazHint());
    AboutProgramBorder->OnClick = [this] { AboutProgramBorderClick(); };
    AboutSazmanBorder->OnClick = [this] { AboutSazmanBorderClick(); };
    AboutMarkazBorder->OnClick = [this] { AboutMarkazBorderClick(); };

    struct Button {
        TClickImage** Control;
        const char* Name;
        // Tools, album and schedule call their optional callbacks, and do nothing while those are
        // unset.
        std::function<void()> Click;
    };
    const Button buttons[] = {
        {&ToolsImage, "ToolsImage", [this] { if (OnToolsClick) OnToolsClick(); }},
        {&AlbumImage, "AlbumImage", [this] { if (OnAlbumClick) OnAlbumClick(); }},
        {&CloseImage, "CloseImage", [this] { CloseImageClick(); }},
        {&ImageEvent, "ImageEvent", [this] { ImageEventClick(); }},
        {&ImageQuran, "ImageQuran", [this] { ImageQuranClick(); }},
        {&ImageHadis, "ImageHadis", [this] { ImageHadisClick(); }},
        {&ImageAhkam, "ImageAhkam", [this] { ImageAhkamClick(); }},
        {&ImageShohada, "ImageShohada", [this] { ImageShohadaClick(); }},
        {&ImageMoshaver, "ImageMoshaver", [this] { ImageMoshaverClick(); }},
        {&ImageMedia, "ImageMedia", [this] { ImageMediaClick(); }},
        {&ImageRss, "ImageRss", [this] { ImageRssClick(); }},
        {&ImageFile, "ImageFile", [this] { ImageFileClick(); }},
        {&ImageTodo, "ImageTodo", [this] { ImageTodoClick(); }},
        {&ImagePhone, "ImagePhone", [this] { ImagePhoneClick(); }},
        {&ImageSchedule, "ImageSchedule", [this] { if (OnScheduleClick) OnScheduleClick(); }},
        {&ImageSokhan, "ImageSokhan", [this] { ImageSokhanClick(); }},
        {&ImageSire, "ImageSire", [this] { ImageSireClick(); }},
        {&ImageVelayat, "ImageVelayat", [this] { ImageVelayatClick(); }},
    };
    int index = 0;
    for (const Button& b : buttons) {
        *b.Control = NewButton(this, b.Name, QRect(14 + 40 * index, 60, 32, 32));
        (*b.Control)->OnClick = b.Click;
        ++index;
    }
    ToolsImage->setToolTip(kToolsHint());
    AlbumImage->setToolTip(kAlbumHint());
    CloseImage->setToolTip(kCloseHint());

    Hints = new ui::TBalloonHints(this);
    // The picture buttons among the labels (a search by their own type would
    // find every label: the class has no meta-object of its own).
    for (QLabel* label : findChildren<QLabel*>())
        if (auto* button = dynamic_cast<TClickImage*>(label)) Hints->Watch(button);
}

void TfMain::FormCreate() {
    // The design is only marked pending here. SetDesign runs at the first show, or earlier when
    // PageTitle needs a tooltip.
    FData.OpenMainWindowTables();
    FDesignPending = true;
}

void TfMain::FormFirstShow() {
    // PageTitle may already have applied the design, so it runs here only if still pending, and
    // OnFirstShow then sees the designed window.
    if (FDesignPending) SetDesign();
    if (OnFirstShow) OnFirstShow();
}

// Runs on each show, so the window is centred again every time.
void TfMain::FormShow() { CentreOnScreen(*this); }

void TfMain::FormActivate() {
    SetDateOnForm();
    // The panel shows the times of the day whose date stands beside it.
    SetShareeTimeOnForm(Picker().CalDay, Picker().CalMonth);
}

void TfMain::CloseImageClick() { close(); }

void TfMain::contextMenuEvent(QContextMenuEvent* Event) {
    // The menu is built afresh for each right-click, and exec blocks until it closes.
    QMenu menu(this);
    FillContextMenu(menu);
    menu.exec(Event->globalPos());
}

void TfMain::FillContextMenu(QMenu& Menu) {
    Menu.setLayoutDirection(Qt::RightToLeft);
    Menu.addAction(QString::fromUtf16(u"حساب‌های کاربری"), this, [this] { ui::Guarded([&] { ShowAccountPage(); }); });
}

}  // namespace app
