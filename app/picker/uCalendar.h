// The date picker: a month view from which a Solar date is picked, and the
// holder of the program's selected date, which the main window, its pages,
// the day stepping and the to-do editor read and write.
//
// It is shown modally; a click on a day cell or on the today button picks
// that day and closes it. When ChangeDate is set the pick moves the
// selected date (all three calendars); otherwise it only writes CalDate.
// The grid marks today's day number green (only in today's month), Fridays
// and holidays red, other days black.
#pragma once

#include <array>
#include <cstdint>
#include <set>

#include <QString>

#include "app/picker/MonthGrid.h"
#include "calendar/CalendarServices.h"
#include "platform/ui/base/Colors.h"
#include "platform/ui/base/Forms.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace app {

class TProgramData;

class TfCalendar : public ui::TForm, public cal::DatePickerSink {
public:
    explicit TfCalendar(TProgramData& Data, QWidget* Parent = nullptr);

    // The selected date.
    QString CalDate;  // YYYY/MM/DD; empty until a date was picked
    bool ChangeDate = false;
    uint16_t CalYear = 0, CalMonth = 0, CalDay = 0;
    uint16_t CalYearGH = 0, CalMonthGH = 0, CalDayGH = 0;
    uint16_t CalYearM = 0, CalMonthM = 0, CalDayM = 0;

    // Fills the grid with Solar month M of year Y; day D is marked as today
    // (0 marks none).
    void SetDateMonth(uint16_t Y, uint16_t M, uint16_t D);
    void MonthCmbBoxChange();
    void YearSpinnerSelectedValueChanged();
    // A click on a day cell; an empty cell does nothing.
    void DayBtn0Click(int Cell);
    // Picks today.
    void RzToolbarButton1Click();

    // The day stepping of the calendar computations writes here.
    void SetPickerDate(const cal::TPickerDate& Date) override;
    // The selected date as the day stepping takes it.
    cal::TPickerDate PickerDate() const;
    // Selects the Solar date Y/M/D with its Gregorian and Lunar dates.
    void SelectSolarDate(uint16_t Y, uint16_t M, uint16_t D);

    // What the grid shows.
    const TMonthGrid& Grid() const { return FGrid; }
    ui::TColor CellColor(int Cell) const { return FCellColors.at(static_cast<size_t>(Cell)); }
    QString CellCaption(int Cell) const;

    std::array<QToolButton*, kDayCells> DayBtn{};
    QLabel* Image1 = nullptr;  // the weekday headings
    QComboBox* MonthCmbBox = nullptr;
    QSpinBox* YearSpinner = nullptr;
    QToolButton* RzToolbarButton1 = nullptr;

    // Selects today and chooses today's month; the grid is filled for the
    // chosen month when the picker is first shown, unless a choice filled
    // it before.
    void FormCreate() override;

protected:
    void FormFirstShow() override;
    void FormShow() override;

private:
    // The day the grid marks for the month now chosen: today's day in
    // today's month, none elsewhere.
    uint16_t TodayMark(uint16_t Y, uint16_t M) const;
    uint16_t ChosenMonth() const;
    uint16_t ChosenYear() const;

    TProgramData& FData;
    TMonthGrid FGrid;
    std::array<ui::TColor, kDayCells> FCellColors{};
    bool FFilling = false;
    bool FGridPending = false;  // created, and no month filled yet
};

}  // namespace app
