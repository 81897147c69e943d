/*
 * Builds one tool button per navigator action, enables each from the data set's state, and runs
 * the matching data-set call when it is pressed. The link's active, editing, whole-set and scroll
 * notifications all go to UpdateButtons, so the enabled states are recomputed after every change
 * the data set reports. A click goes through BtnClick, where BeforeAction can veto the built-in
 * action in RunAction before OnClick is called.
 */
#include "platform/ui/dbaware/DBNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/Application.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/dbaware/DBLinks.h"

namespace ui {

namespace {
// Glyphs for a left-to-right row; a right-to-left row swaps the arrows.
struct Glyph {
    const char16_t* Ltr;
    const char16_t* Rtl;
};
constexpr Glyph kGlyphs[NavigateButtonCount] = {
    {u"|\u25C0", u"\u25B6|"}, {u"\u25C0", u"\u25B6"}, {u"\u25B6", u"\u25C0"}, {u"\u25B6|", u"|\u25C0"},
    {u"+", u"+"},             {u"\u2212", u"\u2212"}, {u"\u270E", u"\u270E"}, {u"\u2714", u"\u2714"},
    {u"\u2716", u"\u2716"},   {u"\u21BB", u"\u21BB"},
};
}  // namespace

TDBNavigator::TDBNavigator(QWidget* Parent)
    : QWidget(Parent), FLink(std::make_unique<TCallbackDataLink>()),
      FDeleteQuestion(QString::fromUtf8(SDeleteRecordQuestion)) {
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Buttons are added in TNavigateBtn order, so FButtons[i] and kGlyphs[i] both belong to button
    // i.
    for (int i = 0; i < NavigateButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf16(rtl ? kGlyphs[i].Rtl : kGlyphs[i].Ltr));
        b->setAutoRaise(false);
        layout->addWidget(b);
        const auto button = static_cast<TNavigateBtn>(i);
        connect(b, &QToolButton::clicked, this, [this, button] { BtnClick(button); });
        FButtons[static_cast<size_t>(i)] = b;
    }
    FLink->OnActiveChanged = [this] { UpdateButtons(); };
    FLink->OnEditingChanged = [this] { UpdateButtons(); };
    FLink->OnDataSetChanged = [this] { UpdateButtons(); };
    FLink->OnDataSetScrolled = [this](int32_t) { UpdateButtons(); };
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() = default;

db::TDataSource* TDBNavigator::DataSource() const { return FLink->DataSource(); }

void TDBNavigator::SetDataSource(db::TDataSource* Value) {
    FLink->SetDataSource(Value);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet Value) {
    FVisible = Value;
    // Bit i shows or hides button i: for example, 0x000F keeps only first, prior, next and last
    // visible.
    for (int i = 0; i < NavigateButtonCount; ++i) FButtons[static_cast<size_t>(i)]->setVisible((Value >> i) & 1u);
}

void TDBNavigator::SetHint(TNavigateBtn Button, const QString& Hint) { FButtons[Button]->setToolTip(Hint); }

void TDBNavigator::UpdateButtons() {
    // Every data-set read below sits behind active or canModify, so a missing or inactive data set
    // is never dereferenced.
    db::TDataSet* ds = FLink->Active() ? FLink->DataSet() : nullptr;
    const bool active = ds != nullptr;
    const bool up = active && !ds->Bof();
    const bool down = active && !ds->Eof();
    const bool canModify = active && !FLink->ReadOnly() && ds->CanModify();
    const bool editing = FLink->Editing();
    // Bof and Eof both true means the set is empty, which disables delete. With Bof true and Eof
    // false, first and prior are off while next and last are on.
    const bool enabled[NavigateButtonCount] = {
        up, up, down, down,
        canModify && !editing,                     // insert
        canModify && !(ds->Bof() && ds->Eof()),    // delete
        canModify && !editing,                     // edit
        canModify && editing, canModify && editing,  // post, cancel
        active,                                    // refresh
    };
    for (int i = 0; i < NavigateButtonCount; ++i) FButtons[static_cast<size_t>(i)]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn Button) {
    Guarded([this, Button] {
        bool handled = false;
        // BeforeAction runs first and may set handled to skip RunAction; OnClick is called in
        // either case.
        if (BeforeAction) BeforeAction(Button, handled);
        if (!handled) RunAction(Button);
        if (OnClick) OnClick(Button);
    });
}

void TDBNavigator::RunAction(TNavigateBtn Button) {
    // Without an active data set no action runs, though BtnClick still calls OnClick.
    db::TDataSet* ds = FLink->Active() ? FLink->DataSet() : nullptr;
    if (ds == nullptr) return;
    switch (Button) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbDelete:
            // With confirmation on, the record is deleted only when the user answers Yes to
            // FDeleteQuestion.
            if (!FConfirmDelete || Messages().YesNo(FDeleteQuestion)) ds->Delete();
            break;
        case nbEdit: ds->Edit(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        case nbRefresh: ds->Refresh(); break;
    }
}

}  // namespace ui
