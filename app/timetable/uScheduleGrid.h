// The management list TfScheduleGrid (uScheduleGrid): a read-only grid of
// tbSchedule (title, weekday, begin, end) with the buttons "درج",
// "ویرایش", "حذف" and "درج یادآور"; inserts and edits go through the week
// view's editor, a delete takes the entry's bar off the view, and
// "درج یادآور" opens the to-do editor on a weekly reminder made from the
// entry.
#pragma once

#include <functional>

#include <QPushButton>

#include "app/timetable/ScheduleData.h"
#include "platform/ui/base/Forms.h"
#include "platform/ui/dbaware/DBGrid.h"

namespace app {

class TfScheduleView;
class TfTodoIns;

class TfScheduleGrid : public ui::TForm {
public:
    TfScheduleGrid(const TScheduleData& Data, TfScheduleView& View, QWidget* Parent = nullptr);

    ui::TDBGrid* DBGrid1;
    QPushButton* AdvGlowButton1;  // insert
    QPushButton* AdvGlowButton2;  // edit
    QPushButton* AdvGlowButton3;  // delete
    QPushButton* AdvGlowButton4;  // reminder

    void AdvGlowButton1Click();
    void AdvGlowButton2Click();
    void AdvGlowButton3Click();
    void AdvGlowButton4Click();

    // Shows the to-do editor modally (a test replaces it to act on it).
    std::function<void(TfTodoIns& Editor)> ShowTodoEditor;

protected:
    void FormShow() override;

private:
    TScheduleData FData;
    TfScheduleView& LView;
};

}  // namespace app
