/*
 * Points the program-folder environment variable at a temporary folder while the object lives, and
 * puts back the earlier state when it is destroyed. The pictures written into that folder are PNGs
 * from Png: a rounded rectangle in one flat colour on a transparent ground. Paths are given with
 * backslashes, and WriteFile turns them into folders under the temporary one. WriteStandardFiles
 * writes the full set: four season backgrounds, then the icons and small pictures.
 */
#include "tests/app/support/ProgramFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include "platform/ui/base/Paths.h"

namespace apptest {

// Whether the variable was set is stored apart from its value, so the destructor can tell an unset
// variable from one set to an empty value: it restores the old value or unsets the variable.
TProgramFolder::TProgramFolder() {
    FHadPrevious = qEnvironmentVariableIsSet(ui::kProgramFolderVariable);
    FPrevious = qgetenv(ui::kProgramFolderVariable);
    qputenv(ui::kProgramFolderVariable, FDir.path().toUtf8());
}

TProgramFolder::~TProgramFolder() {
    if (FHadPrevious) qputenv(ui::kProgramFolderVariable, FPrevious);
    else qunsetenv(ui::kProgramFolderVariable);
}

// The image starts transparent so the corners outside the 12-pixel radius stay clear. The painter
// is ended before the image is saved into the in-memory buffer, so the drawing is complete when it
// is encoded.
QByteArray TProgramFolder::Png(QSize Size, const QColor& Color) {
    QImage image(Size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(Size)), 12, 12);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Backslashes become slashes, and the parent folders are created first. For example,
// "Pic\Hadis\doa(1).png" creates <folder>/Pic/Hadis before the file is written.
void TProgramFolder::WriteFile(const QString& DocumentedPath, const QByteArray& Bytes) {
    QString relative = DocumentedPath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = FDir.path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(Bytes);
}

void TProgramFolder::WritePicture(const QString& DocumentedPath, QSize Size, const QColor& Color) {
    WriteFile(DocumentedPath, Png(Size, Color));
}

// Season runs from 1 to 4 and maps to array index 0 to 3; any other value falls outside the array.
QColor TProgramFolder::SeasonColor(int Season) {
    static const QColor colors[4] = {QColor(0x7C, 0xB3, 0x42), QColor(0xF9, 0xA8, 0x25), QColor(0xE6, 0x4A, 0x19),
                                     QColor(0x4F, 0x83, 0xCC)};
    return colors[Season - 1];
}

// Writes 4 backgrounds at 784 x 622, 10 icons at 24 x 24, then 4 and 14 numbered pictures at 60 x
// 20 under Pic\Hadis.
void TProgramFolder::WriteStandardFiles() {
    for (int season = 1; season <= 4; ++season)
        WritePicture(QStringLiteral("Pic\\bg\\M%1.png").arg(season), QSize(784, 622), SeasonColor(season));
    const char* const icons[] = {"Pic\\shams.png",   "Pic\\ghamar.png",   "Pic\\milad.png",    "Pic\\quraan1.png",
                                 "Pic\\quraan2.png", "Pic\\quraan3.png",  "Pic\\ahkaam1.png",  "Pic\\ahkaam2.png",
                                 "Pic\\File-Ico.png", "Pic\\Media-Ico.png"};
    for (const char* icon : icons) WritePicture(QString::fromLatin1(icon), QSize(24, 24), Qt::darkCyan);
    for (int i = 1; i <= 4; ++i) WritePicture(QStringLiteral("Pic\\Hadis\\doa(%1).png").arg(i), QSize(60, 20), Qt::darkGreen);
    for (int i = 1; i <= 14; ++i)
        WritePicture(QStringLiteral("Pic\\Hadis\\masoom (%1).png").arg(i), QSize(60, 20), Qt::darkBlue);
}

}  // namespace apptest
