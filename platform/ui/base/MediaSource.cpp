/*
 * Points a player at a local file through an open QFile parented to the player, so the back-end
 * reads it as a device. An empty path clears the source, and a file that cannot be opened falls
 * back to its address. The previous file, found by its object name, loses that name and is deleted
 * later through the event loop.
 */
#include "platform/ui/base/MediaSource.h"

#include <memory>

#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/ui/base/ProgramMessages.h"

namespace ui {

namespace {
constexpr char kOpenFile[] = "kovenalMediaFile";
}  // namespace

void SetMediaFile(QMediaPlayer& Player, const QString& Path) {
    QuietMediaDecoder();
    QFile* previous = Player.findChild<QFile*>(QLatin1String(kOpenFile), Qt::FindDirectChildrenOnly);
    if (Path.isEmpty()) {
        Player.setSource(QUrl());
    } else if (auto file = std::make_unique<QFile>(Path); file->open(QIODevice::ReadOnly)) {
        file->setObjectName(QLatin1String(kOpenFile));
        file->setParent(&Player);
        Player.setSourceDevice(file.release(), QUrl::fromLocalFile(Path));
    } else {
        Player.setSource(QUrl::fromLocalFile(Path));
    }
    if (previous) {
        previous->setObjectName(QString());
        previous->deleteLater();
    }
}

}  // namespace ui
