// The program's pictures (design pictures, season backgrounds, window
// outlines) are PNG, which Qt reads itself. Asked for a format through
// QImage, Qt first loads every installed image plugin to ask whether it
// reads that format too; these readers skip that round, which would load
// a few plugin libraries (and libjpeg) during the start-up for nothing.
// Bytes that are no PNG give a null image, whatever else they hold.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ui {

QImage ReadPng(const QByteArray& Bytes);
QImage ReadPngFile(const QString& Path);

}  // namespace ui
