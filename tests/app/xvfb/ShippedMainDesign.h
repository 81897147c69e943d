// The main window's design rows and pictures as the shipped database gets
// them from the generator's drawing side, with the program's pictures
// written into the test's program folder.
#pragma once

#include <QByteArray>
#include <QString>

#include "tests/app/support/SqliteProgramData.h"
#include "tools/gen/art/GenArt.h"

namespace apptest {

inline void AddShippedMainDesign(TSqliteProgramData& Data, const QString& Folder) {
    gen::art::WriteProgramPictures(Folder.toStdString());
    for (const gen::art::DesignRow& r : gen::art::MainDesignRows())
        Data.Insert("tbMainDesign", {r.ID, r.PHeight, r.PWidth, r.PLeft, r.PUp, r.FontSize,
                                     QString::fromStdU16String(r.FontName), QString::fromStdU16String(r.FontColor)});
    for (int32_t id : gen::art::PictureIds()) {
        const std::vector<uint8_t> png = gen::art::PicturePng(id);
        Data.Insert("tbPic", {id, QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()))});
    }
}

}  // namespace apptest
