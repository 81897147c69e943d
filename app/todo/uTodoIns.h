// The reminder editor TfTodoIns: works on the bound row of tbToDo, which
// the page put into insert or edit state before showing it; saving posts
// and reopens the to-do query, closing in any other way cancels.
#pragma once

#include <QCheckBox>
#include <QPushButton>

#include "app/todo/TodoPageData.h"
#include "platform/ui/base/Forms.h"
#include "platform/ui/dbaware/DBComboBox.h"
#include "platform/ui/dbaware/DBEdit.h"
#include "platform/ui/dbaware/DBSpinEdit.h"

namespace app {

class TfTodoIns : public ui::TForm {
public:
    explicit TfTodoIns(const TTodoPageData& Data, QWidget* Parent = nullptr);

    ui::TDBMemo* RzDBMemo1;               // TTitle
    ui::TDBButtonEdit* DateEdit1;         // TDate
    ui::TDBButtonEdit* DateEdit2;         // WDate
    ui::TDBEdit* RzDBEdit3;               // TTime
    ui::TDBEdit* RzDBEdit2;               // WTime
    ui::TDBComboBox* RzDBComboBox1;       // TType
    ui::TDBComboBox* RzDBComboBox2;       // DayNum
    ui::TDBSpinEdit* RzDBSpinEdit1;       // MonthDay
    ui::TDBComboBox* RzDBComboBox3;       // TState
    ui::TDBButtonEdit* RzDBButtonEdit1;   // PlayFile
    QCheckBox* DoPlayChBox;
    QPushButton* AdvGlowButton2;          // save
    QPushButton* AdvGlowButton1;          // cancel

    void RzDBComboBox1Change();  // the kind rule
    void TimeExit(ui::TDBEdit& Edit);
    void AdvGlowButton2Click();

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormClose(ui::TCloseAction& Action) override;

private:
    TTodoPageData FData;
};

}  // namespace app
