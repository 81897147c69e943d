// Message boxes and the message beep, as one replaceable service.
//
// Every box of the program is right-to-left Persian. Production code asks
// Messages(); tests install a TFakeMessages with ScopedMessages, which
// records what would have been shown and answers from a script, so that no
// test ever waits on a real box.
#pragma once

#include <QString>

// Modal results (mrOk, mrYes, mrNo, ...), one definition for the engine's
// hooks and the windows.
#include "platform/ui/hooks/ModalResult.h"

namespace ui {

enum class TMsgKind { Plain, Information, Warning, Error, Confirmation };
enum class TMsgButtons { Ok, YesNo };

class TMessageService {
public:
    virtual ~TMessageService() = default;
    // Shows one box and returns the button pressed (mrOk, mrYes, mrNo).
    // An empty caption means the program's title.
    virtual int Show(TMsgKind kind, const QString& text, const QString& caption, TMsgButtons buttons) = 0;
    // The desktop's default message sound.
    virtual void Beep() = 0;

    void ShowMessage(const QString& text) { Show(TMsgKind::Plain, text, {}, TMsgButtons::Ok); }
    void Information(const QString& text, const QString& caption = {}) {
        Show(TMsgKind::Information, text, caption, TMsgButtons::Ok);
    }
    void Warning(const QString& text, const QString& caption = {}) {
        Show(TMsgKind::Warning, text, caption, TMsgButtons::Ok);
    }
    void Error(const QString& text, const QString& caption = {}) {
        Show(TMsgKind::Error, text, caption, TMsgButtons::Ok);
    }
    // True when the user answered Yes.
    bool YesNo(const QString& text, const QString& caption = {}, TMsgKind kind = TMsgKind::Confirmation) {
        return Show(kind, text, caption, TMsgButtons::YesNo) == mrYes;
    }
};

// The service in use: the one installed last, else real message boxes.
TMessageService& Messages();

class ScopedMessages {
public:
    explicit ScopedMessages(TMessageService& service);
    ~ScopedMessages();
    ScopedMessages(const ScopedMessages&) = delete;
    ScopedMessages& operator=(const ScopedMessages&) = delete;

private:
    TMessageService* FPrevious;
};

// Real boxes on Qt: right-to-left, Persian button texts, run modally (the
// program's timers go on firing inside them).
class TQtMessageService final : public TMessageService {
public:
    int Show(TMsgKind kind, const QString& text, const QString& caption, TMsgButtons buttons) override;
    void Beep() override;
};

// The program's title, used as the caption of boxes that give none.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace ui

class QMessageBox;

namespace ui {
// Builds the box that TQtMessageService shows, without showing it (for a
// caller that shows it itself, and for screenshots).
// The box is never narrower than TitleWidthOf(box), so that the window
// manager shows its title whole.
QMessageBox* NewMessageBox(TMsgKind kind, const QString& text, const QString& caption, TMsgButtons buttons);
// The width a box's title bar needs for its whole title.
int TitleWidthOf(const QMessageBox& Box);
}  // namespace ui
