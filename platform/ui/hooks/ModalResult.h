// The buttons' results of modal windows and message boxes, shared by the
// engine's hooks and the desktop's windows (one definition in `ui`).
#pragma once

namespace ui {

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

}  // namespace ui
