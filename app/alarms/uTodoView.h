// The to-do alarm window: "یادآور", always on top, at the bottom-right
// corner of the work area, with the alarm's three lines and a button that
// closes it. A new instance is made for every alarm; closing hides it, and
// the alarms keep every instance until the program ends.
//
// A window manager frames the window only after it is shown, so the size
// of its frame is not known when it is first placed: whenever the frame
// turns out other than the one it was placed by, the window is placed
// again, so the whole frame stands inside the work area.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/base/Audio.h"
#include "platform/ui/base/Forms.h"

namespace app {

class TfTodoView : public ui::TForm {
public:
    explicit TfTodoView(QWidget* parent = nullptr);

    QPlainTextEdit* RzMemo1 = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;  // "متوجه شدم"
    ui::TMediaPlayer MediaPlayer1;

protected:
    void FormShow() override;
    void FormClose(ui::TCloseAction& Action) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void PlaceAtCorner();
    // Placed again when the frame is no longer the one of the last placing.
    void PlaceAgainIfReframed();
    // The frame's size at the last placing; empty before the first.
    QSize FPlacedBy;
};

}  // namespace app
