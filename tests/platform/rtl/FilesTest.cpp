#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/rtl/Files.h"
#include "platform/rtl/Sleep.h"

using namespace rtl;

TEST(Files, DeleteRefusesFileInUse) {
    const auto dir = std::filesystem::temp_directory_path() / ("voz-rtl-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "f").string();
    std::ofstream(path) << "x";
    {
        File f;
        ASSERT_EQ(f.Open(path, FileAccess::Read, FileShare::DenyNone), 0);
        EXPECT_EQ(DeleteFile(path), EBUSY);
        EXPECT_TRUE(FileExists(path));
        File g;
        EXPECT_EQ(g.Open(path, FileAccess::ReadWrite, FileShare::Exclusive), EBUSY);
        EXPECT_EQ(g.Create(path), EBUSY);
        FileId a, b;
        ASSERT_EQ(g.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
        EXPECT_EQ(f.GetId(a), 0);
        EXPECT_EQ(g.GetId(b), 0);
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(DeleteFile(path), 0);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(DeleteFile(path), ENOENT);
    std::filesystem::remove_all(dir);
}

TEST(Sleep, InjectedSleeperCountsPauses) {
    RecordingSleeper rec;
    {
        ScopedSleeper guard(rec);
        Sleep(20);
        Sleep(1000);
    }
    EXPECT_EQ(rec.Pauses, (std::vector<uint32_t>{20, 1000}));
    EXPECT_EQ(rec.TotalMs, 1020u);
    Sleep(0);  // the real one again
    EXPECT_EQ(rec.Pauses.size(), 2u);
}
