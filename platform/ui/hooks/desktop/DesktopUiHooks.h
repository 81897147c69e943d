// What the engine shows, on the desktop: its message boxes through the
// program's message service (the same boxes, and the same test fake, as
// every other box of the program), its password request in the engine's
// password dialog and its wait window as a real window. The program
// installs them once its toolkit application exists:
//
//     ui::TScopedUiHooks engineHooks(std::make_unique<ui::TDesktopUiHooks>());
#pragma once

#include "platform/ui/hooks/UiHooks.h"

namespace ui {

class TDesktopUiHooks final : public TUiHooks {
public:
    TModalResult MessageBox(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    bool PasswordDialog(const std::string& Name, std::string& Password) override;
    std::unique_ptr<TWaitView> CreateWaitView(TWaitWindow& Window) override;
};

}  // namespace ui
