/*
 * Records every box, password request and wait-view call into the script's public vectors, and
 * answers from its queues. Once a queue is empty it falls back to the cautious answer or to a
 * cancel.
 */
#include "platform/ui/hooks/ScriptedUiHooks.h"

#include <string>

#include "platform/ui/hooks/WaitWindow.h"

namespace ui {

namespace {

class TScriptedWaitView final : public TWaitView {
public:
    TScriptedWaitView(TScriptedUiHooks& Script, TWaitWindow& Window) : FScript(Script), FWindow(Window) {}

    void SetMessage(const std::string& Text) override { FScript.WaitEvents.push_back("message:" + Text); }
    void SetPosition(int32_t Percent) override {
        FScript.WaitEvents.push_back("position:" + std::to_string(Percent));
        // Remembered for ProcessOwnEvents; TWaitWindow passes only changed percents, so this is
        // the last one reported.
        FLastPosition = Percent;
    }
    void ShowWindow() override { FScript.WaitEvents.push_back("show"); }
    void HideWindow() override { FScript.WaitEvents.push_back("hide"); }
    void MinimizeApplication() override { FScript.WaitEvents.push_back("minimize"); }
    void ProcessOwnEvents() override {
        // Each trigger is reset once it fires, so its button is pressed only once. Abort is
        // checked before background, and both can fire in one call. With AbortAtPercent 30 and
        // reports of 10, 25 and 40, Abort is pressed at 40.
        if (FScript.AbortAtPercent && FLastPosition >= *FScript.AbortAtPercent) {
            FScript.AbortAtPercent.reset();
            FWindow.AbortPressed();
        }
        if (FScript.BackgroundAtPercent && FLastPosition >= *FScript.BackgroundAtPercent) {
            FScript.BackgroundAtPercent.reset();
            FWindow.BackgroundPressed();
        }
    }

private:
    TScriptedUiHooks& FScript;
    TWaitWindow& FWindow;
    int32_t FLastPosition = 0;
};

}  // namespace

TModalResult TScriptedUiHooks::MessageBox(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    TModalResult Answer = CautiousAnswer(Buttons);
    if (!Answers.empty()) {
        Answer = Answers.front();
        Answers.pop_front();
    }
    Boxes.push_back({Text, Type, Buttons, Answer});
    return Answer;
}

bool TScriptedUiHooks::PasswordDialog(const std::string& Name, std::string& Password) {
    PasswordNames.push_back(Name);
    // The name was recorded even if the request ends cancelled; a nullopt entry is consumed and
    // cancels too.
    if (Passwords.empty()) return false;
    std::optional<std::string> Next = std::move(Passwords.front());
    Passwords.pop_front();
    if (!Next) return false;
    Password = *Next;
    return true;
}

std::unique_ptr<TWaitView> TScriptedUiHooks::CreateWaitView(TWaitWindow& Window) {
    ++WaitViewsMade;
    return std::make_unique<TScriptedWaitView>(*this, Window);
}

}  // namespace ui
