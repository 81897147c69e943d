// The main window's phone page: the search bar (text, field, group), the
// grid of the phone book and the insert, edit and delete buttons; a double
// click opens the contact's card.
#pragma once

#include <functional>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "app/phonebook/PhonePageData.h"
#include "platform/ui/dbaware/DBGrid.h"

namespace app {

class TfPhoneIns;
class TfPhoneView;

class TPhonePage : public QWidget {
public:
    explicit TPhonePage(const TPhonePageData& Data, QWidget* Parent = nullptr);

    QLineEdit* SearchEdit;
    QComboBox* FieldCmbBox;
    QComboBox* GroupCmbBox;
    ui::TDBGrid* DBGrid1;
    QPushButton* AdvGlowButton1;  // insert
    QPushButton* AdvGlowButton2;  // edit
    QPushButton* AdvGlowButton3;  // delete

    void FillCombo();
    void SearchEditChange();
    void AdvGlowButton1Click();
    void AdvGlowButton2Click();
    void AdvGlowButton3Click();
    void DBGrid1DblClick();

    // Show the editor and the card modally (a test replaces them).
    std::function<void(TfPhoneIns& Editor)> ShowEditor;
    std::function<void(TfPhoneView& Card)> ShowCard;

private:
    void RunEditor();
    bool RefusedReadOnly() const;
    TPhonePageData FData;
};

}  // namespace app
