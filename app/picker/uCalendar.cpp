/*
 * Shows one Solar month as a grid of day buttons and holds the selected date in three calendars.
 * The constructor builds the widgets and wires the month box and year spinner to
 * MonthCmbBoxChange, which takes the year and month from those widgets and the today mark from
 * FData, then hands them to SetDateMonth. SetDateMonth lays the month out into FGrid and colours
 * each cell. FormCreate must run before the first show: it selects today's month with FFilling set
 * so the wiring stays quiet, and leaves FGridPending set so that FormFirstShow fills the grid
 * once. A day click reads FGrid, converts the date through SelectSolarDate when ChangeDate is set,
 * writes CalDate and closes.
 */
#include "app/picker/uCalendar.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QToolButton>

#include "app/picker/CentreOnScreen.h"
#include "app/picker/ProgramData.h"
#include "calendar/DateTexts.h"
#include "calendar/Lunar.h"
#include "calendar/utSolarDate.h"
#include "platform/rtl/SysUtils.h"

namespace app {

namespace {

// Cell places in the panel: the columns from the right (Saturday) to the
// left (Friday), the rows from the top.
constexpr std::array<int, 7> kColumnLeft = {290, 255, 218, 181, 144, 107, 69};
// A cell's row is its index divided by 7 and its column the remainder, so cell 9 sits in row 1,
// column 2 (left 218, top 71).
constexpr std::array<int, 5> kRowTop = {54, 71, 90, 109, 128};
constexpr int kCellWidth = 35;
constexpr int kCellHeight = 16;

// Builds a QString from a zero-terminated UTF-16 literal; the fixed captions below use it.
QString U(const char16_t* Text) { return QString::fromUtf16(Text); }

constexpr int kHeadingsTop = 34;
constexpr int kHeadingsHeight = 19;
// The headings strip spans from the leftmost column to the right edge of the rightmost cell: 290 +
// 35 - 69 + 2 = 258 pixels.
constexpr int kHeadingsWidth = kColumnLeft[0] + kCellWidth - kColumnLeft[6] + 2;

QPixmap WeekdayHeadings() {
    // Saturday .. Friday, over the columns of the grid. One letter each, in
    // a Persian face large enough that the dots of پ and چ stay apart from
    // their letters (the interface face at 8 points merges them).
    static const char16_t* const names[7] = {u"\u0634", u"\u06CC", u"\u062F", u"\u0633",
                                             u"\u0686", u"\u067E", u"\u062C"};
    // The transparent fill lets the form's gradient show between the letters once the pixmap sits
    // on Image1.
    QPixmap pixmap(kHeadingsWidth, kHeadingsHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("B Yekan"), 10);
    font.setBold(true);
    painter.setFont(font);
    for (int column = 0; column < 7; ++column) {
        // The last column gets the same red that the grid uses for Friday cells.
        painter.setPen(column == 6 ? ui::ColorToQColor(ui::clRed) : QColor(0x1B, 0x3A, 0x5C));
        // Boxes are shifted by kColumnLeft[6] because the pixmap itself starts at that x on the
        // form; column 0 is drawn at 290 - 69 = 221 within the pixmap, which lands over the
        // buttons at 290.
        const QRect box(kColumnLeft[column] - kColumnLeft[6], 0, kCellWidth, kHeadingsHeight);
        painter.drawText(box, Qt::AlignCenter, QString::fromUtf16(names[column]));
    }
    return pixmap;
}

}  // namespace

TfCalendar::TfCalendar(TProgramData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setObjectName(QStringLiteral("fCalendar"));
    setWindowTitle(U(u"\u062A\u0642\u0648\u06CC\u0645"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setLayoutDirection(Qt::RightToLeft);
    SetCloseOnEscape(true);
    // The fixed size matches the absolute geometry given to every child; the gradient runs over
    // the same 174-pixel height, white at the top to pale blue at the bottom.
    setFixedSize(353, 174);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    QLinearGradient gradient(0, 0, 0, 174);
    gradient.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    gradient.setColorAt(1, QColor(0xD6, 0xE4, 0xF2));
    palette.setBrush(QPalette::Window, gradient);
    setPalette(palette);

    QFont cellFont(QStringLiteral("Tahoma"), 8);
    cellFont.setBold(true);
    for (int cell = 0; cell < kDayCells; ++cell) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("DayBtn%1").arg(cell));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(cellFont);
        // Cell 34 is the only one with its own left edge; every other cell takes its column's x
        // from kColumnLeft.
        const int left = cell == 34 ? 70 : kColumnLeft[static_cast<size_t>(cell % 7)];
        button->setGeometry(left, kRowTop[static_cast<size_t>(cell / 7)], kCellWidth, kCellHeight);
        // The lambda captures the cell index, so one handler serves all buttons; the index later
        // selects the day from FGrid, not from the button text.
        connect(button, &QToolButton::clicked, this, [this, cell] { ui::Guarded([&] { DayBtn0Click(cell); }); });
        DayBtn[static_cast<size_t>(cell)] = button;
    }

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(kColumnLeft[6], kHeadingsTop, kHeadingsWidth, kHeadingsHeight);

    auto* monthLabel = new QLabel(U(u"\u0645\u0627\u0647"), this);
    monthLabel->setGeometry(316, 8, 30, 22);
    monthLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    MonthCmbBox = new QComboBox(this);
    MonthCmbBox->setObjectName(QStringLiteral("MonthCmbBox"));
    MonthCmbBox->setEditable(false);
    for (int month = 1; month <= 12; ++month)
        MonthCmbBox->addItem(QString::fromUtf16(cal::PersianMonthNames[month - 1].data(), static_cast<qsizetype>(cal::PersianMonthNames[month - 1].size())), month);
    MonthCmbBox->setGeometry(222, 8, 90, 22);

    auto* yearLabel = new QLabel(U(u"\u0633\u0627\u0644"), this);
    yearLabel->setGeometry(186, 8, 30, 22);
    yearLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    YearSpinner = new QSpinBox(this);
    YearSpinner->setObjectName(QStringLiteral("YearSpinner"));
    YearSpinner->setRange(1, 3000);
    YearSpinner->setSingleStep(1);
    YearSpinner->setGeometry(112, 8, 70, 22);

    RzToolbarButton1 = new QToolButton(this);
    RzToolbarButton1->setObjectName(QStringLiteral("RzToolbarButton1"));
    RzToolbarButton1->setText(U(u"\u0627\u0645\u0631\u0648\u0632"));
    RzToolbarButton1->setAutoRaise(true);
    RzToolbarButton1->setCursor(Qt::PointingHandCursor);
    RzToolbarButton1->setStyleSheet(QStringLiteral("color: #0000FF;"));
    RzToolbarButton1->setGeometry(12, 8, 70, 22);

    connect(RzToolbarButton1, &QToolButton::clicked, this, [this] { ui::Guarded([&] { RzToolbarButton1Click(); }); });
    // While code sets the box or spinner, as FormCreate does, FFilling suppresses the refill; a
    // user change, with FFilling false, refills the grid at once.
    connect(MonthCmbBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling) ui::Guarded([&] { MonthCmbBoxChange(); });
    });
    connect(YearSpinner, &QSpinBox::valueChanged, this, [this] {
        if (!FFilling) ui::Guarded([&] { YearSpinnerSelectedValueChanged(); });
    });
}

void TfCalendar::FormCreate() {
    const TTodayDates today = FData.Today();
    // Without FFilling, each of the two setters below would refill the grid and read the holidays
    // before the picker is ever shown.
    FFilling = true;
    MonthCmbBox->setCurrentIndex(today.Month - 1);
    YearSpinner->setValue(today.Year);
    FFilling = false;
    CalYear = today.Year;
    CalMonth = today.Month;
    CalDay = today.Day;
    CalYearGH = today.YearGH;
    CalMonthGH = today.MonthGH;
    CalDayGH = today.DayGH;
    CalYearM = today.YearM;
    CalMonthM = today.MonthM;
    CalDayM = today.DayM;
    // The fill is left to FormFirstShow; a month or year change made before then fills the grid
    // and clears this flag.
    FGridPending = true;
}

// The headings and the month's holidays (a query per day) are drawn and
// read only for a picker the user opens.
void TfCalendar::FormFirstShow() {
    Image1->setPixmap(WeekdayHeadings());
    // Skipped when a user choice already filled the grid, since SetDateMonth clears FGridPending.
    if (FGridPending) MonthCmbBoxChange();
}

void TfCalendar::FormShow() { CentreOnScreen(*this); }

// The month comes from the item's data (1 to 12 as added in the constructor), not from its index.
uint16_t TfCalendar::ChosenMonth() const { return static_cast<uint16_t>(MonthCmbBox->currentData().toInt()); }
// The spinner's range of 1 to 3000 keeps the cast to uint16_t lossless.
uint16_t TfCalendar::ChosenYear() const { return static_cast<uint16_t>(YearSpinner->value()); }

// Example: with today at year Y, month 7, day 15, TodayMark(Y, 7) gives 15 and TodayMark(Y, 8)
// gives 0; day numbers start at 1, so 0 matches no cell.
uint16_t TfCalendar::TodayMark(uint16_t Y, uint16_t M) const {
    const TTodayDates today = FData.Today();
    return Y == today.Year && M == today.Month ? today.Day : 0;
}

QString TfCalendar::CellCaption(int Cell) const { return DayBtn.at(static_cast<size_t>(Cell))->text(); }

void TfCalendar::SetDateMonth(uint16_t Y, uint16_t M, uint16_t D) {
    // The layout and the holidays for grid.Length days are both obtained before FGrid or any
    // button changes.
    const TMonthGrid grid = LayOutMonth(Y, M);
    const std::set<int> holidays = MonthHolidays(FData, Y, M, grid.Length);
    FGrid = grid;
    FGridPending = false;
    for (int cell = 0; cell < kDayCells; ++cell) {
        QToolButton* button = DayBtn[static_cast<size_t>(cell)];
        const int day = grid.Days[static_cast<size_t>(cell)];
        ui::TColor color = ui::clBlack;
        if (day == 0) {
            button->setText(QString());
        } else {
            button->setText(QString::number(day));
            // Today's green beats the Friday red, and a holiday then turns any day red, today
            // included: with D = 5 and 5 among the holidays, day 5 ends red.
            if (day == D) color = ui::clGreen;
            else if (IsFridayCell(cell)) color = ui::clRed;
            if (holidays.count(day)) color = ui::clRed;
        }
        // Every cell gets its colour anew, so nothing of the month shown
        // before stays on it.
        FCellColors[static_cast<size_t>(cell)] = color;
        button->setStyleSheet(QStringLiteral("color: %1;").arg(ui::ColorToQColor(color).name()));
        // Blank cells are disabled, so a click reaches DayBtn0Click only for a day of the month.
        button->setEnabled(day != 0);
    }
}

// Both widgets feed the grid, so the year spinner's handler calls this same step.
void TfCalendar::MonthCmbBoxChange() {
    const uint16_t year = ChosenYear(), month = ChosenMonth();
    SetDateMonth(year, month, TodayMark(year, month));
}

void TfCalendar::YearSpinnerSelectedValueChanged() { MonthCmbBoxChange(); }

void TfCalendar::SelectSolarDate(uint16_t Y, uint16_t M, uint16_t D) {
    uint16_t gy = Y, gm = M, gd = D;
    // The conversion works on copies; when it fails, the exception leaves every Cal field
    // unchanged.
    if (!cal::PersianToGregorian(gy, gm, gd))
        throw rtl::EConvertError("Invalid argument to date encode");
    uint16_t ly = Y, lm = M, ld = D;
    // The Lunar date is converted in place on a third copy of Y/M/D, using the lunar table read
    // through FData.
    cal::ShamsiToGhamari2(TQueryLunarTable(FData), ly, lm, ld);
    CalYear = Y;
    CalMonth = M;
    CalDay = D;
    CalYearM = gy;
    CalMonthM = gm;
    CalDayM = gd;
    CalYearGH = ly;
    CalMonthGH = lm;
    CalDayGH = ld;
}

void TfCalendar::DayBtn0Click(int Cell) {
    // at() throws for a cell index out of range; a 0 entry is a blank cell.
    const int day = FGrid.Days.at(static_cast<size_t>(Cell));
    if (day == 0) return;
    // Year and month come from the widgets, which match FGrid because each change of either one
    // refills it.
    const uint16_t year = ChosenYear(), month = ChosenMonth();
    if (ChangeDate) SelectSolarDate(year, month, static_cast<uint16_t>(day));
    // CalDate is written whether or not ChangeDate is set, so without ChangeDate the caller gets
    // only the text of the pick.
    CalDate = QString::fromStdString(cal::SolarDateText(year, month, static_cast<uint16_t>(day)));
    close();
}

void TfCalendar::RzToolbarButton1Click() {
    const TTodayDates today = FData.Today();
    // Today comes from FData, whichever month the grid shows.
    if (ChangeDate) SelectSolarDate(today.Year, today.Month, today.Day);
    CalDate = QString::fromStdString(cal::SolarDateText(today.Year, today.Month, today.Day));
    close();
}

// The nine date fields and the text are copied as given; nothing is converted or checked.
void TfCalendar::SetPickerDate(const cal::TPickerDate& Date) {
    CalYear = Date.CalYear;
    CalMonth = Date.CalMonth;
    CalDay = Date.CalDay;
    CalYearM = Date.CalYearM;
    CalMonthM = Date.CalMonthM;
    CalDayM = Date.CalDayM;
    CalYearGH = Date.CalYearGH;
    CalMonthGH = Date.CalMonthGH;
    CalDayGH = Date.CalDayGH;
    // fromStdString decodes UTF-8, which matches the toStdString used in PickerDate.
    CalDate = QString::fromStdString(Date.CalDate);
}

cal::TPickerDate TfCalendar::PickerDate() const {
    cal::TPickerDate date;
    date.CalYear = CalYear;
    date.CalMonth = CalMonth;
    date.CalDay = CalDay;
    date.CalYearM = CalYearM;
    date.CalMonthM = CalMonthM;
    date.CalDayM = CalDayM;
    date.CalYearGH = CalYearGH;
    date.CalMonthGH = CalMonthGH;
    date.CalDayGH = CalDayGH;
    date.CalDate = CalDate.toStdString();
    return date;
}

}  // namespace app
