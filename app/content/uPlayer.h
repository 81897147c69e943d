// The player window: stays on top, filled by a media player with its
// transport controls (VideoPlayer.h), that plays a media file of the list
// page or an occasion's sound. Above the player it names the file playing,
// and, when the desktop has no sound device, says so in the window: a
// user who hears nothing sees why.
//
// Each time it is shown the window is centred over its owner (the window
// given to ShowOver, else the window active when it is shown), kept on the
// owner's screen; with no owner, on the primary screen.
#pragma once

#include <QPointer>

#include "platform/ui/base/Forms.h"

class QLabel;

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

    // Shows the window centred over Owner.
    void ShowOver(QWidget* Owner);

    ui::TVideoPlayer* MediaPlayer = nullptr;
    // The name of the file playing, and the notice of a missing sound device.
    QLabel* FileNameLabel = nullptr;
    QLabel* NoSoundLabel = nullptr;

protected:
    void FormShow() override;
    // Closing stops the playback.
    void FormClose(ui::TCloseAction& Action) override;

private:
    void CentreOverOwner();

    QPointer<QWidget> FOwner;
};

}  // namespace app
