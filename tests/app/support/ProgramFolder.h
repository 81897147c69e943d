// A program folder of the tests' own: a temporary folder named by
// KOVENAL_HOME while the object lives, with the season backgrounds and
// content icons drawn plainly (each a flat colour), so that a test can
// tell which file the program read.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace apptest {

class TProgramFolder {
public:
    TProgramFolder();
    ~TProgramFolder();

    QString Path() const { return FDir.path(); }
    // Writes a PNG of the given size and colour at a "\"-separated path.
    void WritePicture(const QString& DocumentedPath, QSize Size, const QColor& Color);
    void WriteFile(const QString& DocumentedPath, const QByteArray& Bytes);
    // The season backgrounds (784 x 622, a rounded card per season colour)
    // and the content icons the pages name.
    void WriteStandardFiles();

    static QColor SeasonColor(int Season);
    static QByteArray Png(QSize Size, const QColor& Color);

private:
    QTemporaryDir FDir;
    QByteArray FPrevious;
    bool FHadPrevious = false;
};

}  // namespace apptest
