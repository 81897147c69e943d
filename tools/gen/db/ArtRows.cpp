// The rows the drawing side makes: the layout rows, the pictures of tbPic
// and the sample documents, media and albums whose files it writes.
#include "tools/gen/art/GenArt.h"
#include "tools/gen/db/Rows.h"

namespace gen::db {

namespace {

// One database row per design record, with its eight columns named as in the database, in the
// design rows' order.
TTableRows Design(const std::string& Table, const std::vector<art::DesignRow>& Rows) {
    TTableRows out{Table, {}};
    for (const art::DesignRow& r : Rows)
        out.Rows.push_back({{"ID", r.ID},
                            {"PHeight", r.PHeight},
                            {"PWidth", r.PWidth},
                            {"PLeft", r.PLeft},
                            {"PUp", r.PUp},
                            {"FontName", r.FontName},
                            {"FontSize", r.FontSize},
                            {"FontColor", r.FontColor}});
    return out;
}

}  // namespace

std::vector<TTableRows> ArtRows() {
    std::vector<TTableRows> out;
    out.push_back(Design("tbGajetDesign", art::GadgetDesignRows()));
    out.push_back(Design("tbMainDesign", art::MainDesignRows()));
    TTableRows pictures{"tbPic", {}};
    // Each tbPic row stores its picture's PNG bytes. PicturePng throws for a number that draws no
    // picture, so every number PictureIds lists must draw one.
    for (int32_t id : art::PictureIds()) pictures.Rows.push_back({{"PicID", id}, {"Pic", art::PicturePng(id)}});
    out.push_back(std::move(pictures));
    TTableRows files{"tbFiles", {}};
    // tbFiles and tbAlbum list the sample documents, media and albums by number, title and, for
    // files, type and extension.
    for (const art::SampleFile& f : art::SampleFiles())
        files.Rows.push_back({{"EID", f.EID}, {"ETitle", f.ETitle}, {"FType", f.FType}, {"FileExe", f.FileExe}});
    out.push_back(std::move(files));
    TTableRows albums{"tbAlbum", {}};
    for (const art::SampleAlbum& a : art::SampleAlbums())
        albums.Rows.push_back({{"AlbumID", a.AlbumID}, {"ATitle", a.ATitle}});
    out.push_back(std::move(albums));
    return out;
}

}  // namespace gen::db
