/*
 * Answers each GenArt.h call with an empty result: no rows, picture ids, files or albums, and
 * nothing written; PicturePng throws std::out_of_range for every id, and the occasion sound is 1.
 */
#include "tools/gen/art/GenArt.h"

#include <stdexcept>

namespace gen::art {

std::vector<DesignRow> GadgetDesignRows() { return {}; }
std::vector<DesignRow> MainDesignRows() { return {}; }
std::vector<int32_t> PictureIds() { return {}; }
std::vector<uint8_t> PicturePng(int32_t) { throw std::out_of_range("picture not drawn yet"); }
std::vector<SampleFile> SampleFiles() { return {}; }
std::vector<SampleAlbum> SampleAlbums() { return {}; }
int32_t OccasionSoundNumber() { return 1; }
void WriteProgramPictures(const std::filesystem::path&) {}

}  // namespace gen::art
