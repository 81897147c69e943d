// The entry editor TfScheduleIns (uScheduleIns): works on the bound row of
// tbSchedule, which the caller put into insert or edit state before showing
// it; saving checks the entry against the others of its day, posts, moves
// the entry's bar in the week view and closes; closing in any other way
// cancels.
#pragma once

#include <cstdint>

#include <QPushButton>

#include "app/timetable/ScheduleData.h"
#include "platform/ui/base/Forms.h"
#include "platform/ui/dbaware/DBComboBox.h"
#include "platform/ui/dbaware/DBEdit.h"

namespace app {

class TColorEdit;
class TfScheduleView;

class TfScheduleIns : public ui::TForm {
public:
    TfScheduleIns(const TScheduleData& Data, TfScheduleView& View, QWidget* Parent = nullptr);

    ui::TDBEdit* TitleEdit;          // STitle
    ui::TDBComboBox* RzDBComboBox1;  // SDay
    ui::TDBEdit* RzDBEdit3;          // BTime
    ui::TDBEdit* RzDBEdit4;          // ETime
    ui::TDBEdit* TeacherEdit;        // Teacher
    TColorEdit* RzColorEdit1;
    QPushButton* AdvGlowButton2;  // save
    QPushButton* AdvGlowButton1;  // cancel

    bool DoInsert = false;    // opened for a new entry
    int32_t SID = 0;          // the entry being edited
    int32_t DayNumber = 0;    // its weekday before the edit

    // Before a new entry: DoInsert.
    void PrepareInsert() { DoInsert = true; }
    // Before an edit of the current row: its colour, key and weekday.
    void PrepareEdit();

    void RzDBEdit3Exit();
    void RzDBEdit4Exit();
    void AdvGlowButton2Click();

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormClose(ui::TCloseAction& Action) override;

private:
    TScheduleData FData;
    TfScheduleView& LView;
    bool FJustShown = false;
};

}  // namespace app
