// The program folder's sounds, made at build time from speech and chimes:
// the seven call recordings, the occasion sound and the sample media.
// Needs espeak-ng, sox and lame on the PATH (scripts/setup installs them);
// a missing program or a failed step raises std::runtime_error.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gen::art {

// The files, by path under the program's folder.
std::vector<std::string> SoundPaths();

void WriteProgramSounds(const std::filesystem::path& ProgramDir);

}  // namespace gen::art
