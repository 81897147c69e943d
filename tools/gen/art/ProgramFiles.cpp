// Writes the pictures and documents of the program's folder.
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

#include "tools/gen/art/AboutPages.h"
#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders, then writes through QSaveFile, so the file appears only when
// commit succeeds. A failed open, a short write or a failed commit throws with the path and Qt's
// error text.
void WriteFile(const fs::path& path, const char* data, size_t size) {
    fs::create_directories(path.parent_path());
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(data, qint64(size)) != qint64(size) || !file.commit())
        throw std::runtime_error("cannot write " + path.string() + ": " + file.errorString().toStdString());
}

void WritePng(const fs::path& path, const QImage& image) {
    const std::vector<uint8_t> bytes = PngBytes(image);
    WriteFile(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// The four season backgrounds go to Pic/bg/M1.png to M4.png, followed by the content and album
// pictures in the order their functions give.
std::vector<NamedPicture> FolderPictures() {
    std::vector<NamedPicture> all;
    for (int season = 1; season <= 4; ++season)
        all.push_back({"Pic/bg/M" + std::to_string(season) + ".png", SeasonBackground(season)});
    for (auto& p : ContentPictures()) all.push_back(std::move(p));
    for (auto& p : AlbumPictures()) all.push_back(std::move(p));
    return all;
}

void WriteProgramPictures(const fs::path& dir) {
    // Each picture is written as PNG under dir at its relative path, then each RTF document's
    // bytes are written unchanged.
    for (const auto& p : FolderPictures()) WritePng(dir / p.Path, p.Image);
    for (const auto& f : RtfFiles()) WriteFile(dir / f.Path, f.Bytes.constData(), size_t(f.Bytes.size()));
}

}  // namespace gen::art
