// Database files whose header is damaged, short or empty: the open
// raises or asks for a repair, and holds no lock after.
#include "DiskPageManagerFixture.h"

namespace {

// One damage case: the bytes written over the good file at offset at, the native error the open
// must raise, and the repair flag expected when the open succeeds.
struct HeaderDamage {
    const char* name;
    int64_t at;
    std::vector<uint8_t> bytes;
    int32_t code;  // 0: opens
    // Checked only for cases whose code is 0, against the flag OpenDatabase sets through its
    // repair argument.
    bool repair;
};

TEST_F(DiskPageManagerTest, DamagedHeadersRaiseOrAskForRepair) {
    // The version field is a double, so the NaN's eight bytes are copied with memcpy to keep its
    // bit pattern exactly.
    double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<uint8_t> nanBytes(8), oldVersion(8);
    std::memcpy(nanBytes.data(), &nan, 8);
    // An older version than the 7.5 a newly created file writes: the open succeeds and asks for a
    // repair.
    const double v25 = 2.5;
    std::memcpy(oldVersion.data(), &v25, 8);
    const std::vector<HeaderDamage> cases = {
        {"signature", 3, {'X'}, 10470, false},
        {"header size", 16, I16Bytes(10), 20237, false},
        {"negative header size", 16, I16Bytes(-300), 20237, false},
        {"page size 0", 26, {0, 0}, 20237, false},
        {"page size 40", 26, {40, 0}, 20237, false},
        {"no pages per extent", 28, {0, 0}, 20237, false},
        {"negative page count", 30, I32Bytes(-5), 20237, false},
        {"more pages than the file", 30, I32Bytes(1000000), 0, true},
        {"last page beyond count", 34, I32Bytes(6), 0, true},
        {"last page below -1", 34, I32Bytes(-9), 20237, false},
        {"crypto header size", 76, I16Bytes(100), 20237, false},
        {"locked bytes size", 356, I16Bytes(0), 20237, false},
        {"commit under way", 42, {1}, 0, true},
        {"old version", 18, oldVersion, 0, true},
        {"version no number", 18, nanBytes, 0, true},
    };
    {
        // One filled page, committed, gives every case a header and page count that a real commit
        // wrote.
        auto m = Create();
        AddFilled(*m, SYSTEM_SESSION_ID, 2);
        m->ApplyChanges(SYSTEM_SESSION_ID);
    }
    // Restored before each case, so no case sees another's damage.
    const std::vector<uint8_t> good = ReadBytes(path, 0, 1 << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, 0, good);
        WriteBytes(path, c.at, c.bytes);
        // A fresh manager and fresh flags for each case, so a failed open leaves nothing behind
        // for the next one.
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool ro = false, repair = false, multi = false;
        EXPECT_EQ(NativeErrorOf([&] { m->OpenDatabase(wpath, {}, ro, repair, false, multi); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(repair, c.repair);
        }
        // Whether the open raised or succeeded, it must leave the header lock released.
        EXPECT_EQ(m->LockDBHeaderCount(), 0);
    }
    // Byte 78 holds the algorithm of an encrypted file; here the plain file gets 9 there and 0xFF
    // at offset 43, and opening it with a password must raise 20237.
    WriteBytes(path, 0, good);
    WriteBytes(path, 78, {9});
    WriteBytes(path, 43, {0xFF});
    auto m = std::make_unique<TVOZDiskPageManager>();
    bool ro = false, repair = false, multi = false;
    EXPECT_EQ(NativeErrorOf([&] { m->OpenDatabase(wpath, TVOZPassword("x", craSquare), ro, repair, false, multi); }),
              20237);
}

// For each size the message shows an empty found signature.
TEST_F(DiskPageManagerTest, ShortOrEmptyFilesAreNoDatabase) {
    for (size_t size : {size_t(0), size_t(50), size_t(300)}) {
        SCOPED_TRACE(size);
        // Removing the file first makes the stream write exactly size zero bytes.
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary).write(std::string(size, '\0').data(), static_cast<std::streamsize>(size));
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool ro = false, repair = false, multi = false;
        std::string message;
        EXPECT_EQ(NativeErrorOf([&] { m->OpenDatabase(wpath, {}, ro, repair, false, multi); }, &message), 10470);
        EXPECT_EQ(message,
                  "Invalid file format. Found signature: '', expected: 'VOZDATABASEFILE0' - Native error: 10470");
    }
    // A whole header with nothing after it.
    std::filesystem::remove(path);
    {
        auto m = Create();
    }
    // At 200 bytes the signature and the 76-byte header survive, but the file ends before the
    // header area that a new file fills up to its first page at 380. The open therefore gets past
    // the signature check (10470) and raises 20237.
    std::filesystem::resize_file(path, 200);
    auto m = std::make_unique<TVOZDiskPageManager>();
    bool ro = false, repair = false, multi = false;
    EXPECT_EQ(NativeErrorOf([&] { m->OpenDatabase(wpath, {}, ro, repair, false, multi); }), 20237);
}

}  // namespace
