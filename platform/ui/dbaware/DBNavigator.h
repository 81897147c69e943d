// The navigator: a row of buttons that move and edit a data source's data
// set (first, prior, next, last, insert, delete, edit, post, cancel,
// refresh), each enabled only where its action makes sense:
//   first, prior     open and not at the beginning
//   next, last       open and not at the end
//   insert, edit     the data set can change and is not being edited
//   delete           the data set can change and is not empty
//   post, cancel     the data set is being edited or inserted into
//   refresh          open
// In a right-to-left window the buttons run from the right, "first" the
// rightmost, and the arrows point that way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

class QToolButton;

namespace db {
class TDataSource;
}

namespace ui {

class TCallbackDataLink;

enum TNavigateBtn : uint8_t {
    nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh
};
inline constexpr int NavigateButtonCount = nbRefresh + 1;
using TNavButtonSet = uint16_t;  // bit (1 << TNavigateBtn)
inline constexpr TNavButtonSet AllNavigateButtons = (1u << NavigateButtonCount) - 1;

// The question before a delete, as the platform's navigator asks it.
inline constexpr const char* SDeleteRecordQuestion = "Delete record?";

class TDBNavigator : public QWidget {
public:
    explicit TDBNavigator(QWidget* Parent = nullptr);
    ~TDBNavigator() override;

    db::TDataSource* DataSource() const;
    void SetDataSource(db::TDataSource* Value);
    TNavButtonSet VisibleButtons() const { return FVisible; }
    void SetVisibleButtons(TNavButtonSet Value);
    void SetHint(TNavigateBtn Button, const QString& Hint);
    // Ask before deleting (Yes deletes); the question may be replaced.
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool Value) { FConfirmDelete = Value; }
    void SetDeleteQuestion(const QString& Value) { FDeleteQuestion = Value; }

    QToolButton* Button(TNavigateBtn Button) const { return FButtons[Button]; }
    // Runs a button's action as a click does.
    void BtnClick(TNavigateBtn Button);

    // Before the action: may set Handled to run none.
    std::function<void(TNavigateBtn Button, bool& Handled)> BeforeAction;
    // After the action ran.
    std::function<void(TNavigateBtn Button)> OnClick;

private:
    void UpdateButtons();
    void RunAction(TNavigateBtn Button);

    std::unique_ptr<TCallbackDataLink> FLink;
    std::array<QToolButton*, NavigateButtonCount> FButtons{};
    TNavButtonSet FVisible = AllNavigateButtons;
    bool FConfirmDelete = true;
    QString FDeleteQuestion;
};

}  // namespace ui
