// The main window's accounts page (search, grid of titles and addresses,
// insert, edit, delete; a double click opens the site) and the editor
// TfAccountIns (uAccountIns, caption "حساب کاربری"), whose password and
// answer edits hold the plain texts behind a "#" mask that can be lifted.
#pragma once

#include <utility>

#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "platform/ui/base/Forms.h"
#include "platform/ui/dbaware/DBEdit.h"
#include "platform/ui/dbaware/DBGrid.h"

namespace db {
class TDataSet;
class TDataSource;
}  // namespace db

namespace app {

struct TAccountPageData {
    db::TDataSet* Account = nullptr;
    db::TDataSource* AccountDS = nullptr;
};

class TfAccountIns : public ui::TForm {
public:
    explicit TfAccountIns(const TAccountPageData& Data, QWidget* Parent = nullptr);
    ui::TDBEdit *ATitle, *UserName, *Question, *Link;
    QLineEdit *PassEdit, *AnswerEdit;
    QPushButton *AdvGlowButton2, *AdvGlowButton1;
    // Switches an edit between "#" and plain text.
    static void ToggleMask(QLineEdit& Edit);
    void AdvGlowButton2Click();

protected:
    void FormShow() override;
    // The first field takes the keyboard when the editor comes up; later
    // activations (back from a message box) leave the focus where the
    // editor put it.
    void FormActivate() override {
        if (std::exchange(FJustShown, false)) ATitle->setFocus();
    }
    void FormClose(ui::TCloseAction& Action) override;

private:
    TAccountPageData FData;
    bool FJustShown = false;
};

class TAccountPage : public QWidget {
public:
    explicit TAccountPage(const TAccountPageData& Data, QWidget* Parent = nullptr);
    QLineEdit* AccountSearchEdit;
    ui::TDBGrid* DBGrid3;
    QPushButton *AdvGlowButton8, *AdvGlowButton9, *AdvGlowButton10;
    void AdvGlowButton8Click();
    void AdvGlowButton9Click();
    void AdvGlowButton10Click();
    std::function<void(TfAccountIns& Editor)> ShowEditor = [](TfAccountIns& E) { E.ShowModal(); };

private:
    void RunEditor(const QString& Pass, const QString& Answer);
    TAccountPageData FData;
};

}  // namespace app
