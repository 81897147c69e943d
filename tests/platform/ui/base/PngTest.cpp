/*
 * Tests for the PNG reader: ReadPng decodes bytes only when they are a PNG and returns a null
 * QImage for anything else, without loading any of Qt's image-format plugins. ReadPngFile does the
 * same for a file and gives a null image when the file is missing.
 */
#include "platform/ui/base/Png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QBuffer>
#include <QTemporaryDir>

namespace {

// Encodes through Qt's writer into memory; a failed save is reported with its format.
QByteArray Encoded(const QImage& Image, const char* Format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Image.save(&buffer, Format)) << Format;
    return bytes;
}

// Checks whether the process maps any file from a folder named imageformats; this relies on
// Linux's /proc/self/maps.
bool ImagePluginLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/imageformats/") != std::string::npos;
}

TEST(Png, ReadingLoadsNoImagePlugin) {
    // In a process of its own: other tests here load the plugins.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes: 2 means a plugin was loaded before reading, 3 means a wrong size, 1 means
    // reading loaded a plugin, and 0 is a pass.
    EXPECT_EXIT(
        {
            if (ImagePluginLoaded()) std::_Exit(2);
            // A 1 x 1 PNG, as bytes: Qt's writer would ask the plugins itself.
            const QByteArray png = QByteArray::fromBase64(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
            if (ui::ReadPng(png).size() != QSize(1, 1)) std::_Exit(3);
            std::_Exit(ImagePluginLoaded() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Png, ReadsPngAndNothingElse) {
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    const QByteArray png = Encoded(image, "PNG");
    const QImage read = ui::ReadPng(png);
    ASSERT_EQ(read.size(), QSize(7, 5));
    EXPECT_EQ(read.pixelColor(3, 2), QColor(10, 200, 30, 128));

    // Another format's bytes, cut PNG bytes and no bytes read as nothing.
    EXPECT_TRUE(ui::ReadPng(Encoded(image, "BMP")).isNull());
    // Half of a valid PNG must give no image, not a partial one.
    EXPECT_TRUE(ui::ReadPng(png.left(png.size() / 2)).isNull());
    EXPECT_TRUE(ui::ReadPng(QByteArray()).isNull());

    QTemporaryDir folder;
    const QString path = folder.filePath("M1.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    EXPECT_EQ(ui::ReadPngFile(path).size(), QSize(7, 5));
    // A missing file gives a null image rather than an error.
    EXPECT_TRUE(ui::ReadPngFile(folder.filePath("none.png")).isNull());
}

}  // namespace
