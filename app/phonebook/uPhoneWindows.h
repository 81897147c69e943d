// The phone book's windows: the contact editor TfPhoneIns (uPhoneIns), the
// contact card TfPhoneView (uPhoneView) and the group list TfGroup
// (uGroup). The editor works on the bound row the page put into insert or
// edit state: saving posts and closes, closing otherwise cancels.
#pragma once

#include <functional>
#include <utility>

#include <QLabel>
#include <QPushButton>

#include "app/phonebook/PhonePageData.h"
#include "platform/ui/base/Forms.h"
#include "platform/ui/dbaware/DBComboBox.h"
#include "platform/ui/dbaware/DBEdit.h"
#include "platform/ui/dbaware/DBGrid.h"
#include "platform/ui/dbaware/DBNavigator.h"

namespace app {

class TfGroup : public ui::TForm {
public:
    explicit TfGroup(const TPhonePageData& Data, QWidget* Parent = nullptr);
    ui::TDBGrid* DBGrid1;
    ui::TDBNavigator* DBNavigator1;

protected:
    void FormShow() override;
};

class TfPhoneIns : public ui::TForm {
public:
    explicit TfPhoneIns(const TPhonePageData& Data, QWidget* Parent = nullptr);

    ui::TDBEdit *FName, *LName, *Tel1, *Dakheli, *Tel2, *Mobile1, *Mobile2, *WebSite, *Email, *Address;
    ui::TDBMemo* PDesc;
    ui::TDBComboBox* GroupDBCmbBox;
    QPushButton* RzToolbarButton1;  // the group list
    QPushButton* RzToolbarButton2;  // the web site
    QPushButton* AdvGlowButton2;    // save
    QPushButton* AdvGlowButton1;    // cancel

    void FillCombo();
    void AdvGlowButton2Click();
    // Shows the group list modally (a test replaces it).
    std::function<void(TfGroup& Groups)> ShowGroups = [](TfGroup& Groups) { Groups.ShowModal(); };

protected:
    void FormShow() override;
    // The first field takes the keyboard when the editor comes up; later
    // activations (back from a message box) leave the focus where the
    // editor put it.
    void FormActivate() override {
        if (std::exchange(FJustShown, false)) FName->setFocus();
    }
    void FormClose(ui::TCloseAction& Action) override;

private:
    TPhonePageData FData;
    bool FJustShown = false;
};

class TfPhoneView : public ui::TForm {
public:
    explicit TfPhoneView(const TPhonePageData& Data, QWidget* Parent = nullptr);

    QLabel* GroupLabel;
    QLabel* RzBackground1;  // the photo; a click changes it
    void ShowPhoto(const QString& FileName);
    void RzBackground1Click();
    // The picture chosen in the open dialog, empty when cancelled (a test replaces it).
    std::function<QString()> ChoosePicture;

protected:
    void FormShow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TPhonePageData FData;
};

}  // namespace app
