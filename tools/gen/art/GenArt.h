// What the shipped database and the program's folder get from the drawing
// side of the generator: the layout rows of the gadget and of the main
// window, the PNG pictures those rows refer to by number, and the sample
// documents, media and albums whose files the program folder receives (so
// that the database's rows name files that exist).
//
// Everything here is deterministic: the same sources and fonts give the same
// rows and the same bytes. The pictures are drawn with Qt on an offscreen
// surface; a caller without a Qt application gets one made for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gen::art {

// The licence of the Quran's Arabic text, as the pages write it: one unit
// that a line never breaks (no-break spaces, and word joiners around the
// hyphen, which keep its ordinary glyph).
inline constexpr const char16_t* kQuranLicence = u"CC\u00A0BY\u2060-\u2060SA\u00A04.0";

// One row of tbGajetDesign or tbMainDesign (the two tables share columns).
// Some rows use the columns for other purposes (the gadget's row 1 holds the
// slide distance in PLeft, the docking edge in FontSize and the tray hint in
// FontName; the main window's button rows hold the hint in FontName and the
// visibility in FontSize).
struct DesignRow {
    int32_t ID = 0;
    int32_t PHeight = 0;
    int32_t PWidth = 0;
    int32_t PLeft = 0;
    int32_t PUp = 0;
    std::u16string FontName;
    int32_t FontSize = 0;
    std::u16string FontColor;  // a colour name ("clNavy") or a number
};

std::vector<DesignRow> GadgetDesignRows();  // tbGajetDesign, IDs 1..12
std::vector<DesignRow> MainDesignRows();    // tbMainDesign, IDs 1..47

// tbPic: the ids that exist (1..29) and the PNG bytes of one of them.
// An unknown id raises std::out_of_range.
std::vector<int32_t> PictureIds();
std::vector<uint8_t> PicturePng(int32_t PicID);

// tbFiles rows: FType 1 documents under "Files/Files/", 2 media under
// "Files/Media/", each file named EID + FileExe (FileExe keeps its dot).
struct SampleFile {
    int32_t EID = 0;
    std::u16string ETitle;
    int32_t FType = 0;
    std::u16string FileExe;
};
std::vector<SampleFile> SampleFiles();

// tbAlbum rows in the order the program reads them; the album at position n
// shows the pictures of "Files/Image/<n>/".
struct SampleAlbum {
    int32_t AlbumID = 0;
    std::u16string ATitle;
};
std::vector<SampleAlbum> SampleAlbums();

// The occasion sound is "Files/Event/<n>.mp3": the FileN to store in the
// occasions that have one.
int32_t OccasionSoundNumber();

// Writes the pictures and documents of the program's folder (season
// backgrounds, content icons, placeholder pictures, about pages, sample
// documents and album pictures) under ProgramDir; the sounds are
// GenSounds.h's. Raises std::runtime_error on failure.
void WriteProgramPictures(const std::filesystem::path& ProgramDir);

}  // namespace gen::art
