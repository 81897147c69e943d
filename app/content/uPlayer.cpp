/*
 * Implements the player window. The constructor stacks a bold, selectable file-name label, a
 * hidden no-sound notice and the media player with no margins; the player's OnSoundDevice callback
 * shows or hides the notice. ShowOver records an owner before showing, and FormShow uses it once
 * to centre the window, then forgets it. FOwner is a QPointer, so an owner destroyed in between
 * reads as null.
 */
#include "app/content/uPlayer.h"

#include <algorithm>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/content/ContentTexts.h"
#include "platform/ui/base/VideoPlayer.h"

namespace app {

TfPlayer::TfPlayer(QWidget* Parent) : ui::TForm(Parent) {
    setObjectName(QStringLiteral("fPlayer"));
    // No minimize hint is given, so the frame offers only the system menu, maximize and close.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(447, 370);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FileNameLabel = new QLabel(this);
    FileNameLabel->setAlignment(Qt::AlignCenter);
    FileNameLabel->setContentsMargins(8, 6, 8, 6);
    FileNameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = FileNameLabel->font();
    bold.setBold(true);
    FileNameLabel->setFont(bold);
    NoSoundLabel = new QLabel(kNoSoundDevice(), this);
    NoSoundLabel->setAlignment(Qt::AlignCenter);
    NoSoundLabel->setContentsMargins(8, 4, 8, 4);
    NoSoundLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
    NoSoundLabel->hide();
    MediaPlayer = new ui::TVideoPlayer(this);
    // The notice is visible only while the player reports no sound device.
    MediaPlayer->OnSoundDevice = [this](bool present) { NoSoundLabel->setVisible(!present); };
    layout->addWidget(FileNameLabel);
    layout->addWidget(NoSoundLabel);
    layout->addWidget(MediaPlayer, 1);
}

void TfPlayer::PlayFile(const QString& FileName) {
    // The name alone, in its own direction inside the right-to-left window.
    FileNameLabel->setText(QChar(0x2068) + QFileInfo(FileName).fileName() + QChar(0x2069));
    FileNameLabel->setToolTip(FileName);
    MediaPlayer->SetURL(FileName);
    MediaPlayer->Play();
}

QString TfPlayer::FileName() const { return MediaPlayer->URL(); }

void TfPlayer::ShowOver(QWidget* Owner) {
    // The top-level window is stored, so a child widget can be passed as the owner.
    FOwner = Owner ? Owner->window() : nullptr;
    show();
    raise();
}

void TfPlayer::FormShow() {
    if (!FOwner) {
        QWidget* active = QApplication::activeWindow();
        // The window itself is never taken as its own owner.
        if (active && active != this) FOwner = active;
    }
    CentreOverOwner();
    // Clearing FOwner means a later show without ShowOver falls back to the active window again.
    FOwner = nullptr;
}

void TfPlayer::CentreOverOwner() {
    QScreen* screen = FOwner ? FOwner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // An owner that is hidden or missing gives way to the screen's work area.
    const QRect over = FOwner && FOwner->isVisible() ? FOwner->frameGeometry() : area;
    QRect frame = frameGeometry();
    frame.moveCenter(over.center());
    // For a work area from 0 to 1919 and a frame 447 wide, the left edge is clamped to at most
    // 1473. std::max keeps the upper bound no lower than the lower one, so a frame wider than the
    // area is pinned to the area's left edge.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    move(frame.topLeft());
}

void TfPlayer::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    MediaPlayer->Stop();
}

}  // namespace app
