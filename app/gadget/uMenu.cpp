#include "app/gadget/uMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <utility>

#include "app/alarms/Alarms.h"
#include "app/alarms/uPray.h"
#include "app/gadget/GadgetTexts.h"
#include "app/gadget/TrayMenuIcons.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/base/Colors.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/Png.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/base/TrayIcon.h"

namespace app {

TfMenu* fMenu = nullptr;

void TClickArea::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnPress) ui::Guarded(OnPress);
}

void TClickArea::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        ui::Guarded(OnClick);
}

void TClickArea::SetChevron(TChevron Chevron) {
    if (FChevron == Chevron) return;
    FChevron = Chevron;
    update();
}

void TClickArea::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (FChevron == TChevron::None) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0xF3, 0xD3, 0x8A), 3);  // the light gold of the gadget's trim
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // Above the handle's middle, where its dots leave room.
    const QPointF c(width() * 0.48, height() / 2.0 - 5);
    const double a = 4.5, b = 9;  // half the depth and half the height of the chevron
    QPolygonF line;
    switch (FChevron) {
    case TChevron::Left: line << QPointF(c.x() + a, c.y() - b) << QPointF(c.x() - a, c.y()) << QPointF(c.x() + a, c.y() + b); break;
    case TChevron::Right: line << QPointF(c.x() - a, c.y() - b) << QPointF(c.x() + a, c.y()) << QPointF(c.x() - a, c.y() + b); break;
    case TChevron::Up: line << QPointF(c.x() - b, c.y() + a) << QPointF(c.x(), c.y() - a) << QPointF(c.x() + b, c.y() + a); break;
    case TChevron::Down: line << QPointF(c.x() - b, c.y() - a) << QPointF(c.x(), c.y() + a) << QPointF(c.x() + b, c.y() - a); break;
    case TChevron::None: break;
    }
    p.drawPolyline(line);
}

QString ReadOnlyWarning() {
    return QStringLiteral("برای استفاده بهینه از نرم افزار، لطفا آن را بصورت") + QStringLiteral("\r\n") +
           QStringLiteral("Run As Administrator") + QStringLiteral("\r\n") + QStringLiteral("اجرا نمایید.");
}

QString UpdateOffer() {
    return QStringLiteral("نسخه جدید تقویم Toravelin آماده دانلود می باشد.") + QStringLiteral("\r") +
           QStringLiteral("آیا مایل به دانلود می باشید");
}

namespace {
QLabel* NewLabel(QWidget* parent, bool LeftToRight = false) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setLayoutDirection(LeftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    return label;
}

QLabel* NewImage(QWidget* parent, const QString& Hint = {}) {
    auto* image = new QLabel(parent);
    image->setScaledContents(true);
    if (!Hint.isEmpty()) {
        image->setToolTip(Hint);
        image->setCursor(Qt::PointingHandCursor);
    }
    return image;
}
}  // namespace

TfMenu::TfMenu(TGadgetServices& Services, std::function<TfPray*()> Pray)
    : LServices(Services), FTrayIcon(std::make_unique<ui::TTrayIcon>()),
      FAlarms(std::make_unique<TAlarms>(Services, std::move(Pray))) {
    setWindowTitle(QStringLiteral("Toravelin"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(258, 158);
    DayNumLabel = NewLabel(this);
    MonthLabel = NewLabel(this);
    YearLabel = NewLabel(this);
    DayLabel = NewLabel(this);
    MiladiLabel = NewLabel(this, true);
    GhamariLabel = NewLabel(this);
    Image1 = NewImage(this);
    Image2 = NewImage(this);
    Image3 = NewImage(this, QStringLiteral("کوچک نمایی"));
    Image4 = NewImage(this, QStringLiteral("خروج"));
    Image3->installEventFilter(this);
    Image4->installEventFilter(this);
    RzBorder1 = new TClickArea(this);
    RzBorder1->setToolTip(QStringLiteral("نمایش پنجره"));
    RzBorder1->setCursor(Qt::PointingHandCursor);
    RzBorder1->OnClick = [this] { RzBorder1Click(); };
    RzBorder1->OnPress = [this] { ActivateBeforeClick(); };
    RzBorder2 = new TClickArea(this);
    RzBorder2->setCursor(Qt::PointingHandCursor);
    RzBorder2->OnClick = [this] { RzBorder2Click(); };
    RzBorder2->OnPress = [this] { ActivateBeforeClick(); };
    // The controls' own names, as tests and end-to-end runs look them up.
    setObjectName(QStringLiteral("fMenu"));
    const std::pair<QWidget*, const char*> names[] = {
        {DayNumLabel, "DayNumLabel"}, {MonthLabel, "MonthLabel"}, {YearLabel, "YearLabel"},
        {DayLabel, "DayLabel"},       {MiladiLabel, "MiladiLabel"}, {GhamariLabel, "GhamariLabel"},
        {Image1, "Image1"},           {Image2, "Image2"},         {Image3, "Image3"},
        {Image4, "Image4"},           {RzBorder1, "RzBorder1"},   {RzBorder2, "RzBorder2"}};
    for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));

    FTrayIcon->SetHint(QStringLiteral("تقویم Toravelin"));
    // The entries' icons are the gadget's pictures, which the creation
    // loads (SetMenuIcons); until then they are drawn.
    N2 = FTrayIcon->AddItem(QStringLiteral("نمایش گجت"), GadgetMenuIcon({}), [this] { N2Click(); });
    N8 = FTrayIcon->AddItem(QStringLiteral("نمایش تقویم"), CalendarMenuIcon(1), [this] { N8Click(); });
    FTrayIcon->AddSeparator();
    N1 = FTrayIcon->AddItem(QStringLiteral("خروج"), ExitMenuIcon({}), [this] { N1Click(); });
    FTrayIcon->OnLButtonDown = [this] { RzTrayIcon1LButtonDown(); };

    FAlarms->OnSunPic = [this](int32_t SunPic) { ShowSunOrMoon(SunPic); };
    // A program left running over midnight shows the new day's date.
    FAlarms->OnNewDay = [this] { SetDateOnForm(); };
    fMenu = this;
}

TfMenu::~TfMenu() {
    if (fMenu == this) fMenu = nullptr;
}

void TfMenu::FormCreate() {
    // The timers and the tray icon are the form's components: they work
    // whatever the rest of the creation does.
    FAlarms->Start();
    SetBackground();
    SetDateOnForm();
    SetMenuIcons();
    const QPixmap sun = Image1->pixmap();
    FTrayIcon->SetIcon(sun.isNull() ? windowIcon() : QIcon(sun));
    FTrayIcon->Show();
    ShowSunOrMoon(LServices.Today().SunPic);
    ShowEblagh = false;
    if (LServices.ReadOnly()) {
        ui::Messages().ShowMessage(ReadOnlyWarning());
        return;
    }
    CheckProductServer();
}

void TfMenu::CheckProductServer() {
    if (LServices.InstallationReported()) {
        if (LServices.IsConnectedToInternet() && LServices.CheckVersion() == TVersionCheck::Newer &&
            ui::Messages().YesNo(UpdateOffer(), {}, ui::TMsgKind::Information)) {
            ui::ShellOpenAddress(LServices.DownloadAddress().toString());
            if (ui::Application()) ui::Application()->Terminate();
        }
        return;
    }
    if (LServices.IsConnectedToInternet() && LServices.InsSetup()) LServices.MarkInstallationReported();
}

void TfMenu::ActivateBeforeClick() {
    if (isActiveWindow()) return;
    FormActivate();
    // However late the activation comes (a busy program reads it after its
    // other work), it is this click's: no time limit on waiting for it.
    FActivationDone = true;
}

void TfMenu::FormActivate() {
    if (std::exchange(FActivationDone, false)) return;
    SetFormCorner();
    if (ShowEblagh) EblaghiAction();
}

void TfMenu::EblaghiAction() {
    // Cleared before the list shows: it shows modally, and an activation of
    // the gadget while it is up must not open it a second time.
    ShowEblagh = false;
    if (OnEblaghi) OnEblaghi();
}

void TfMenu::SetMenuIcons() {
    N2->setIcon(GadgetMenuIcon(Image1->pixmap()));
    N8->setIcon(CalendarMenuIcon(LServices.Today().TodayDay));
    N1->setIcon(ExitMenuIcon(Image4->pixmap()));
}

void TfMenu::ApplyRow(QWidget& Control, const TDesignRow& Row, bool Font) {
    Control.setGeometry(Row.PLeft, Row.PUp, Row.PWidth, Row.PHeight);
    if (!Font) return;
    Control.setFont(QFont(Row.FontName, Row.FontSize));
    // A colour the conversion cannot read leaves the control's colour, as
    // the main window's layout does.
    ui::TColor colour;
    try {
        colour = ui::StringToColor(Row.FontColor);
    } catch (const std::exception&) {
        return;
    }
    QPalette palette = Control.palette();
    palette.setColor(QPalette::WindowText, ui::ColorToQColor(colour));
    Control.setPalette(palette);
}

void TfMenu::ApplyPicture(QLabel& Image, int32_t PicID) {
    const QByteArray png = LServices.Picture(PicID);
    const QImage picture = png.isEmpty() ? QImage() : ui::ReadPng(png);
    if (!picture.isNull()) Image.setPixmap(QPixmap::fromImage(picture));
}

void TfMenu::SetBackground() {
    const QByteArray shape = LServices.Picture(1);
    if (!shape.isEmpty()) LoadShapePicture(shape);
    // Each control is given the row of its ID. A missing row leaves the
    // query on the row it stood on, the last one found (at first the
    // query's first row), and that row's values are applied to the control.
    const std::vector<TDesignRow> rows = LServices.DesignRows();
    const TDesignRow* current = rows.empty() ? nullptr : &rows.front();
    const auto locate = [&](int32_t ID) {
        for (const TDesignRow& r : rows)
            if (r.ID == ID) current = &r;
        return current;
    };
    struct Target {
        int32_t ID;
        QWidget* Control;
        bool Font;
    };
    const Target targets[] = {{2, Image1, false},      {2, Image2, false},      {3, Image4, false},
                              {4, Image3, false},      {5, DayNumLabel, true},  {6, MonthLabel, true},
                              {7, YearLabel, true},    {8, DayLabel, true},     {9, MiladiLabel, true},
                              {10, GhamariLabel, true}, {11, RzBorder1, false}, {12, RzBorder2, false}};
    for (const Target& t : targets)
        if (const TDesignRow* row = locate(t.ID)) ApplyRow(*t.Control, *row, t.Font);
    ApplyPicture(*Image1, 2);
    ApplyPicture(*Image2, 3);
    ApplyPicture(*Image4, 4);
    ApplyPicture(*Image3, 5);
}

void TfMenu::SetDateOnForm() {
    const TTodayState& today = LServices.Today();
    MiladiLabel->setText(DateLabel(today.TodayYearM, today.TodayMonthM, today.TodayDayM));
    GhamariLabel->setText(DateLabel(today.TodayYearGH, today.TodayMonthGH, today.TodayDayGH));
    DayNumLabel->setText(QString::number(today.TodayDay));
    YearLabel->setText(QString::number(today.TodayYear));
    MonthLabel->setText(SolarMonthName(today.TodayMonth));
    DayLabel->setText(WeekDayName(rtl::DayOfWeek(rtl::Now())));
    // The calendar entry's sheet shows the day, too.
    if (N8) N8->setIcon(CalendarMenuIcon(today.TodayDay));
}

void TfMenu::SetFormCorner() {
    // Without row 1 the form's own size, edge and hint stay: the row's
    // empty values would make a window of no size that no one could find.
    const std::optional<TDesignRow> row = LServices.DesignRow(1);
    if (row) {
        HiddenSize = row->PLeft;
        setFixedSize(row->PWidth, row->PHeight);
        GajetType = row->FontSize;
        FTrayIcon->SetHint(row->FontName);
    }
    const ui::TDockEdge edge = GajetType == 0 ? ui::TDockEdge::Right : ui::TDockEdge::Top;
    const int offset = row ? row->PUp : 0;
    move(ui::DockedPosition(ui::DesktopWorkArea(), size(), edge, HiddenSize, offset));
    IsOut = false;
    UpdateChevron();
}

void TfMenu::UpdateChevron() {
    using C = TClickArea::TChevron;
    if (GajetType == 0) RzBorder2->SetChevron(IsOut ? C::Right : C::Left);
    else RzBorder2->SetChevron(IsOut ? C::Up : C::Down);
}

void TfMenu::RzBorder2Click() {
    if (GajetType != 0) {
        move(x(), IsOut ? HiddenSize - height() : 0);
    } else {
        move(IsOut ? x() + HiddenSize : x() - HiddenSize, y());
    }
    IsOut = !IsOut;
    UpdateChevron();
}

void TfMenu::RzBorder1Click() {
    if (OnOccasionsPage) OnOccasionsPage();
    RzBorder2Click();
    if (MainWindow) MainWindow->ShowModal();
}

void TfMenu::ShowSunOrMoon(int32_t SunPic) {
    Image1->setVisible(SunPic == 1);
    Image2->setVisible(SunPic != 1);
}

void TfMenu::Image3Click() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->showMinimized();
}

void TfMenu::N2Click() { showNormal(); }

void TfMenu::N8Click() {
    // "Show the calendar" shows the day's occasions under their title, as
    // the gadget's open area does, not whatever page the window last had.
    if (OnOccasionsPage) OnOccasionsPage();
    // Brought up active: its date and prayer times are written when it is
    // activated, and a shown window is not always activated by itself.
    if (MainWindow) MainWindow->Activate();
}

void TfMenu::RzTrayIcon1LButtonDown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isMinimized()) w->showNormal();
    if (MainWindow && MainWindow->isVisible()) MainWindow->Activate();
}

void TfMenu::InsertMenuItem(const QString& Text, std::function<void()> OnClick) {
    QMenu* menu = FTrayIcon->PopupMenu();
    QAction* separator = nullptr;
    for (QAction* a : menu->actions())
        if (a->isSeparator()) separator = a;
    auto* item = new QAction(Text, menu);
    QObject::connect(item, &QAction::triggered, menu, [OnClick] { ui::Guarded(OnClick); });
    menu->insertAction(separator, item);
}

bool TfMenu::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == Image3) return ui::Guarded([this] { Image3Click(); }), true;
        if (Watched == Image4) return ui::Guarded([this] { Image4Click(); }), true;
    }
    return ui::TShapedForm::eventFilter(Watched, Event);
}

}  // namespace app
