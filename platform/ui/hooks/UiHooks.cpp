#include "platform/ui/hooks/UiHooks.h"

#include "platform/ui/hooks/WaitWindow.h"

namespace ui {

namespace {

// The hooks installed by the program or a test; nil: the silent ones. Set
// on the program's one thread.
std::unique_ptr<TUiHooks> GInstalled;

TSilentUiHooks& Silent() {
    static TSilentUiHooks Hooks;
    return Hooks;
}

// A wait window that draws nothing: its logic still counts progress and an
// abort still ends the operation.
class TSilentWaitView final : public TWaitView {
public:
    void SetMessage(const std::string&) override {}
    void SetPosition(int32_t) override {}
    void ShowWindow() override {}
    void HideWindow() override {}
    void MinimizeApplication() override {}
    void ProcessOwnEvents() override {}
};

}  // namespace

TModalResult CautiousAnswer(TMsgDlgButtons Buttons) {
    if (Buttons & mbNo) return mrNo;
    if (Buttons & mbCancel) return mrCancel;
    if (Buttons & mbOK) return mrOk;
    if (Buttons & mbAbort) return mrAbort;
    if (Buttons & mbIgnore) return mrIgnore;
    if (Buttons & mbRetry) return mrRetry;
    if (Buttons & mbYes) return mrYes;
    return mrNone;
}

TModalResult TSilentUiHooks::MessageBox(const std::string&, TMsgDlgType, TMsgDlgButtons Buttons) {
    return CautiousAnswer(Buttons);
}

bool TSilentUiHooks::PasswordDialog(const std::string&, std::string&) { return false; }

std::unique_ptr<TWaitView> TSilentUiHooks::CreateWaitView(TWaitWindow&) {
    return std::make_unique<TSilentWaitView>();
}

TUiHooks& UiHooks() { return GInstalled ? *GInstalled : Silent(); }

std::unique_ptr<TUiHooks> InstallUiHooks(std::unique_ptr<TUiHooks> Hooks) {
    std::unique_ptr<TUiHooks> Previous = std::move(GInstalled);
    GInstalled = std::move(Hooks);
    return Previous;
}

}  // namespace ui
