// The week view TfScheduleView (uScheduleView, caption "برنامه هفتگی"):
// seven day rows DayPanel0 (Saturday) to DayPanel6 (Friday) under the
// hour scale, the weekday captions on the right, every entry of
// tbSchedule a coloured bar on its row, and the button "مدیریت" to the
// management list.
//
// The bars are built once, when the view is created; the editor and the
// management list keep them in step by removing and adding single bars.
// The view owns the one editor and the one management list, so the
// editor's colour picker keeps its last colour between entries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QPushButton>
#include <QString>

#include "app/timetable/ScheduleData.h"
#include "platform/ui/base/Forms.h"

namespace app {

class TDayRow;
class TfScheduleIns;
class TfScheduleGrid;

class TfScheduleView : public ui::TForm {
public:
    explicit TfScheduleView(const TScheduleData& Data, QWidget* Parent = nullptr);
    ~TfScheduleView() override;

    std::array<TDayRow*, 7> DayPanels{};  // DayPanel0 .. DayPanel6
    QPushButton* AdvGlowButton7;          // "مدیریت"

    // The day row of a weekday 0 to 6; nullptr for any other number.
    QWidget* DayPanel(int32_t DayNumber) const;

    // Walks tbSchedule first to end and draws each entry.
    void TableShow();
    // Draws the current entry of tbSchedule on the row of DayNumber.
    void InsertPanel(int32_t DayNumber);
    // A bar named "ProPanel" + PTag on ParPanel: PWidth div 3 wide, its
    // left edge at the end time PLeft, the hint of its four lines.
    void AddPanel(QWidget* ParPanel, int32_t PWidth, const QString& BeginTime, const QString& PLeft,
                  const QString& PCaption, const QString& Teacher, const QString& PColor, int32_t PTag);
    // Removes the first bar named PanelName from the row of DayNum.
    void DellPanel(const QString& PanelName, int32_t DayNum);
    // A bar clicked: its entry into the editor.
    void PanelOnClick(int32_t Tag);
    // "مدیریت": the read-only message, else the management list.
    void AdvGlowButton7Click();

    TfScheduleIns& Editor();
    TfScheduleGrid& Grid();
    // Shows the editor on the bound row (already in insert or edit state),
    // modally; whatever closed it, a change it did not post is dropped.
    void RunEditor();

    // How the editor and the management list are shown: modally (a test
    // replaces them to act on the windows).
    std::function<void(TfScheduleIns& Editor)> ShowEditor;
    std::function<void(TfScheduleGrid& Grid)> ShowGrid;

protected:
    void FormCreate() override { TableShow(); }
    void FormShow() override;

private:
    TScheduleData FData;
    std::unique_ptr<TfScheduleIns> FEditor;
    std::unique_ptr<TfScheduleGrid> FGrid;
};

}  // namespace app
