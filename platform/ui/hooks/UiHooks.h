// What the engine shows the user, as an interface without any toolkit: the
// message boxes, the password request and the wait window of long
// operations. The engine shows nothing itself; it calls these hooks.
//
// A process starts with the silent hooks: no box is shown, every question
// gets its cautious answer (No, Cancel, or OK where OK is the only button),
// no password is given, and a wait window draws nothing but still counts
// its progress and honours an abort. The program installs its desktop
// versions at start (InstallUiHooks); tests install a scripted fake
// (ScriptedUiHooks.h).
//
// Texts are UTF-8. Everything runs on the program's one thread, inside the
// engine call that asks; a hook must never run the program's timers or
// other events from there (see TWaitView::ProcessOwnEvents).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/hooks/ModalResult.h"

namespace ui {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons of a message box, a set.
enum TMsgDlgBtn : uint32_t {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = uint32_t;


// The answer a silent box gives: No, else Cancel, else OK, else the first
// button of the set.
TModalResult CautiousAnswer(TMsgDlgButtons Buttons);

// What a desktop draws for a wait window: a label, a progress bar from 0 to
// 100, the buttons "Abort" and "Background Mode". The logic (when to show,
// what the buttons do) is TWaitWindow's (WaitWindow.h).
class TWaitView {
public:
    virtual ~TWaitView() = default;
    virtual void SetMessage(const std::string& Text) = 0;
    virtual void SetPosition(int32_t Percent) = 0;
    // Shows the window (modeless, always on top, the program's other
    // windows disabled) or hides it again (re-enabled).
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // Minimises the program (Background Mode).
    virtual void MinimizeApplication() = 0;
    // Lets the user press the window's own buttons: delivers the input of
    // this window only. It must never run the program's timers or the
    // events of its other windows, since the engine is in the middle of an
    // operation. Pressed buttons come back through the TWaitView's owner
    // (TWaitWindow::AbortPressed, BackgroundPressed, ApplicationRestored).
    virtual void ProcessOwnEvents() = 0;
};

class TWaitWindow;

class TUiHooks {
public:
    virtual ~TUiHooks() = default;

    // A message box; the button pressed.
    virtual TModalResult MessageBox(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
    // The password dialog (caption "Database authentication", Name above a
    // masked edit). True with the text typed when OK was pressed; false
    // (Password untouched) on Cancel.
    virtual bool PasswordDialog(const std::string& Name, std::string& Password) = 0;
    // The view of a new wait window, bound to its logic (which outlives the
    // view's use).
    virtual std::unique_ptr<TWaitView> CreateWaitView(TWaitWindow& Window) = 0;
};

// The silent hooks.
class TSilentUiHooks : public TUiHooks {
public:
    TModalResult MessageBox(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    bool PasswordDialog(const std::string& Name, std::string& Password) override;
    std::unique_ptr<TWaitView> CreateWaitView(TWaitWindow& Window) override;
};

// The hooks in force: the installed ones, else the silent ones.
TUiHooks& UiHooks();
// Installs hooks (nil: the silent ones again) and returns the ones they
// replace.
std::unique_ptr<TUiHooks> InstallUiHooks(std::unique_ptr<TUiHooks> Hooks);

// Installs hooks for one scope and puts the previous ones back after it.
class TScopedUiHooks {
public:
    explicit TScopedUiHooks(std::unique_ptr<TUiHooks> Hooks) : FPrevious(InstallUiHooks(std::move(Hooks))) {}
    ~TScopedUiHooks() { InstallUiHooks(std::move(FPrevious)); }
    TScopedUiHooks(const TScopedUiHooks&) = delete;
    TScopedUiHooks& operator=(const TScopedUiHooks&) = delete;

private:
    std::unique_ptr<TUiHooks> FPrevious;
};

// Convenience: a box through the hooks in force.
inline TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    return UiHooks().MessageBox(Text, Type, Buttons);
}

}  // namespace ui
