#include "platform/ui/base/Png.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace ui {

namespace {
QImage Read(QIODevice& Device) {
    QImageReader reader(&Device, "png");
    // Only the format named: no plugin is asked, no other format guessed.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
}  // namespace

QImage ReadPng(const QByteArray& Bytes) {
    QBuffer buffer;
    buffer.setData(Bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    return Read(buffer);
}

QImage ReadPngFile(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Read(file);
}

}  // namespace ui
