// Hooks for tests: every box, password request and wait window is recorded,
// and the answers come from a script the test writes beforehand.
//
//     auto Hooks = std::make_unique<ui::TScriptedUiHooks>();
//     auto* Script = Hooks.get();
//     Script->Answers.push_back(ui::mrYes);       // the next box says Yes
//     Script->Passwords.push_back("abcde");       // the next dialog: OK
//     ui::TScopedUiHooks Installed(std::move(Hooks));
//
// A box with no answer left gets the cautious answer, a password dialog
// with no password left is cancelled. A wait window can be made to abort or
// go to the background at a given progress.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/hooks/UiHooks.h"

namespace ui {

class TScriptedUiHooks : public TUiHooks {
public:
    struct TBox {
        std::string Text;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        TModalResult Answer;
    };
    // What the views of all wait windows did, in order: "message:<text>",
    // "position:<n>", "show", "hide", "minimize".
    std::vector<std::string> WaitEvents;
    std::vector<TBox> Boxes;
    std::vector<std::string> PasswordNames;
    int32_t WaitViewsMade = 0;

    std::deque<TModalResult> Answers;
    // nullopt: Cancel pressed.
    std::deque<std::optional<std::string>> Passwords;
    // At the first progress report of at least this value, the user presses
    // Abort / Background Mode (once each).
    std::optional<int32_t> AbortAtPercent;
    std::optional<int32_t> BackgroundAtPercent;

    TModalResult MessageBox(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    bool PasswordDialog(const std::string& Name, std::string& Password) override;
    std::unique_ptr<TWaitView> CreateWaitView(TWaitWindow& Window) override;
};

}  // namespace ui
