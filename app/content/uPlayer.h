// The player window: stays on top, its whole client area a media player
// that plays a media file of the list page or an occasion's sound.
#pragma once

#include "platform/ui/base/Forms.h"

namespace ui {
class TVideoPlayer;
}

namespace app {

class TfPlayer : public ui::TForm {
public:
    explicit TfPlayer(QWidget* Parent = nullptr);

    // Sets the player's address and starts playing.
    void PlayFile(const QString& FileName);
    QString FileName() const;

    ui::TVideoPlayer* MediaPlayer = nullptr;

protected:
    // Closing stops the playback.
    void FormClose(ui::TCloseAction& Action) override;
};

}  // namespace app
