// A private folder (mode 0700) for the files of one test or benchmark,
// removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/rtl/UTF.h"

namespace voztest {

class TempFolder {
public:
    // Memory puts the folder on the machine's memory file system where there
    // is one: for work that commits and flushes many times and measures
    // nothing of a disk (the flushes are the same system calls on any file
    // system). Disk is the temporary folder's own file system.
    enum class Medium { Disk, Memory };

    explicit TempFolder(Medium Where = Medium::Disk) {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        std::error_code ec;
        if (Where == Medium::Memory && std::filesystem::is_directory("/dev/shm", ec)) base = "/dev/shm";
        std::string templ = (base / "voz-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("no temporary folder");
        FFolder = templ;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FFolder, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Folder() const { return FFolder; }
    std::string Path(const std::string& Name) const { return (FFolder / Name).string(); }
    std::u16string WidePath(const std::string& Name) const { return rtl::UTF8ToUTF16(Path(Name)); }

private:
    std::filesystem::path FFolder;
};

}  // namespace voztest
