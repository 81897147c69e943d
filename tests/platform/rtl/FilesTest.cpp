#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/rtl/Files.h"
#include "platform/rtl/Sleep.h"

using namespace rtl;

TEST(Files, FileNamesBetweenUtf16AndUtf8) {
    struct Case {
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {
        {u"db/LumbraxDB.VOZ", "db/LumbraxDB.VOZ"},
        {u"\u067E\u0627\u06CC\u06AF\u0627\u0647\U0001F600",
         "\xd9\xbe\xd8\xa7\xdb\x8c\xda\xaf\xd8\xa7\xd9\x87\xf0\x9f\x98\x80"},
        {u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameToOS(c.wide), c.utf8);
        EXPECT_EQ(FileNameFromOS(c.utf8), c.wide);
    }
    // What cannot be carried over becomes U+FFFD.
    EXPECT_EQ(FileNameToOS(std::u16string(1, u'\xD800') + u"a"), "\xef\xbf\xbd" "a");
    EXPECT_EQ(FileNameFromOS("a\xff\xc3"), u"a\uFFFD\uFFFD");
    EXPECT_EQ(FileNameFromOS("\xc0\xaf"), u"\uFFFD\uFFFD");  // overlong '/'
}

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
