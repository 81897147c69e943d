// The RTF files of the program's folder: the three about pages and the
// sample documents of tbFiles.
#pragma once

#include <QByteArray>

#include <string>
#include <vector>

namespace gen::art {

struct RtfFile {
    std::string Path;  // under the program's folder
    QByteArray Bytes;
};
std::vector<RtfFile> RtfFiles();

}  // namespace gen::art
