#include "app/content/uPlayer.h"

#include <QVBoxLayout>

#include "platform/ui/base/VideoPlayer.h"

namespace app {

TfPlayer::TfPlayer(QWidget* Parent) : ui::TForm(Parent) {
    setObjectName(QStringLiteral("fPlayer"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(447, 370);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MediaPlayer = new ui::TVideoPlayer(this);
    layout->addWidget(MediaPlayer);
}

void TfPlayer::PlayFile(const QString& FileName) {
    MediaPlayer->SetURL(FileName);
    MediaPlayer->Play();
}

QString TfPlayer::FileName() const { return MediaPlayer->URL(); }

void TfPlayer::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    MediaPlayer->Stop();
}

}  // namespace app
