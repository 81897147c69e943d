/*
 * Exercises the rtl stream, temporary-file and UTF-8/UTF-16 helpers. TStream's checked transfers,
 * Size and CopyFrom run through VectorStream, an in-memory stream whose capacity can be capped to
 * force short writes. The temporary-file tests use the TempFolderTest fixture, so every file or
 * folder the helpers make lands in a fresh base folder of its own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/TempFiles.h"
#include "platform/rtl/UTF.h"
#include "tests/platform/rtl/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

// A stream over a vector that holds at most Capacity bytes.
class VectorStream : public rtl::TStream {
public:
    // The default capacity of 1 GiB is far above any test's data; a capacity of 0 makes every
    // Write return 0.
    explicit VectorStream(std::vector<uint8_t> data = {}, size_t capacity = size_t{1} << 30)
        : FData(std::move(data)), FCapacity(capacity) {}
    void SetSize(int64_t n) override { FData.resize(static_cast<size_t>(n)); }
    int32_t Read(void* b, int32_t n) override {
        // Only what lies between the position and the end is copied, never a negative count: at
        // position 8 of 10 bytes, a request for 6 returns 2.
        int64_t k = std::max<int64_t>(0, std::min<int64_t>(n, static_cast<int64_t>(FData.size()) - FPos));
        if (k > 0) std::memcpy(b, FData.data() + FPos, static_cast<size_t>(k));
        FPos += k;
        return static_cast<int32_t>(k);
    }
    int32_t Write(const void* b, int32_t n) override {
        // Write stops at the capacity and returns the short count, which WriteBuffer must turn
        // into EWriteError.
        int64_t k = std::min<int64_t>(n, static_cast<int64_t>(FCapacity) - FPos);
        if (k <= 0) return 0;
        if (FData.size() < static_cast<size_t>(FPos + k)) FData.resize(static_cast<size_t>(FPos + k));
        std::memcpy(FData.data() + FPos, b, static_cast<size_t>(k));
        FPos += k;
        return static_cast<int32_t>(k);
    }
    int64_t Seek(int64_t off, rtl::TSeekOrigin o) override {
        // The position is not clamped, so after a seek past the end Read returns 0 until the
        // position comes back.
        FPos = (o == rtl::soBeginning ? 0 : o == rtl::soCurrent ? FPos : static_cast<int64_t>(FData.size())) + off;
        return FPos;
    }
    std::vector<uint8_t> FData;
    size_t FCapacity;
    int64_t FPos = 0;
};

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    // Without the i / 251 term, byte i and byte i + 256 would be equal, so a copy shifted by 256
    // bytes could still compare equal.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return v;
}

using TempBase = TempFolderTest;

}  // namespace

TEST(TStream, CheckedTransfersRaiseOnShortCounts) {
    VectorStream s(Pattern(10));
    std::vector<uint8_t> buf(20);
    s.ReadBuffer(buf.data(), 10);
    EXPECT_EQ(s.Position(), 10);
    s.SetPosition(5);
    // From position 5 only 5 of the 10 bytes remain, so asking for 6 must raise.
    EXPECT_THROW(s.ReadBuffer(buf.data(), 6), rtl::EReadError);

    VectorStream full({}, 4);
    full.WriteBuffer("abcd", 4);
    // The four bytes filled the capacity, so the fifth gets a short write of 0.
    EXPECT_THROW(full.WriteBuffer("e", 1), rtl::EWriteError);
    try {
        VectorStream({}, 0).WriteBuffer("x", 1);
    } catch (const rtl::EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
}

TEST(TStream, SizeSeeksToTheEndAndBack) {
    VectorStream s(Pattern(100));
    s.SetPosition(42);
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.Position(), 42);
}

TEST(TStream, CopyFromWholeStreamOrFromPosition) {
    const auto data = Pattern(200000);  // several copy buffers
    VectorStream src(data);
    src.SetPosition(1234);
    VectorStream dst;
    // A count of 0 copies the whole source from its start, ignoring the position 1234 it was left
    // at.
    EXPECT_EQ(dst.CopyFrom(src, 0), 200000);  // 0: everything from the start
    EXPECT_EQ(dst.FData, data);

    src.SetPosition(10);
    VectorStream part;
    EXPECT_EQ(part.CopyFrom(src, 5), 5);
    EXPECT_EQ(part.FData, std::vector<uint8_t>(data.begin() + 10, data.begin() + 15));
    // A positive count copies from the current position and leaves the source just past what it
    // copied.
    EXPECT_EQ(src.Position(), 15);

    src.SetPosition(199990);
    // 199990 + 11 is one past the 200000 bytes.
    EXPECT_THROW(part.CopyFrom(src, 11), rtl::EReadError);
}

TEST_F(TempBase, PrivateFolderIsOwnedAndClosedToOthers) {
    const std::string folder = rtl::TemporaryFolder();
    // The folder is voz-<effective uid> under the base: a real directory, since lstat does not
    // follow links, with mode 0700, and the same on every call.
    EXPECT_EQ(folder, FBase + "/voz-" + std::to_string(geteuid()));
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(rtl::TemporaryFolder(), folder);
}

TEST_F(TempBase, FolderPreparedByOthersIsNotUsed) {
    const std::string expected = FBase + "/voz-" + std::to_string(geteuid());
    // mkdir's mode is cut by the umask, so chmod is what makes it 0777.
    ASSERT_EQ(mkdir(expected.c_str(), 0777), 0);
    ASSERT_EQ(chmod(expected.c_str(), 0777), 0);
    const std::string folder = rtl::TemporaryFolder();
    EXPECT_NE(folder, expected);
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(rtl::TemporaryFolder(), folder);  // the same fallback every time

    // A symbolic link in its place is not followed either.
    fs::remove(expected);
    fs::create_directory_symlink(FBase, expected);
    EXPECT_NE(rtl::TemporaryFolder(), expected);
}

TEST_F(TempBase, AnonymousFileHasNoName) {
    // The folder stays empty while the descriptor is open and after it is closed, and the
    // descriptor is close-on-exec.
    int fd = rtl::CreateAnonymousTemporaryFile();
    ASSERT_GE(fd, 0);
    const auto data = Pattern(5000);
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), 0), 5000);
    EXPECT_TRUE(fs::is_empty(rtl::TemporaryFolder()));
    std::vector<uint8_t> back(5000);
    ASSERT_EQ(pread(fd, back.data(), back.size(), 0), 5000);
    EXPECT_EQ(back, data);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    EXPECT_TRUE(fs::is_empty(rtl::TemporaryFolder()));
}

TEST_F(TempBase, TemporaryFileNamesAreNewFiles) {
    const std::string a = rtl::CreateTemporaryFileName("VOZ");
    const std::string b = rtl::CreateTemporaryFileName("VOZ");
    EXPECT_NE(a, b);
    for (const auto& name : {a, b}) {
        EXPECT_EQ(fs::path(name).parent_path().string(), rtl::TemporaryFolder());
        const std::string file = fs::path(name).filename().string();
        // VOZ, one to four hex digits and .TMP make 8 to 11 characters. The find_first_not_of
        // check requires every character between prefix and extension to be an upper-case hex
        // digit.
        ASSERT_GE(file.size(), 8u) << name;
        ASSERT_LE(file.size(), 11u) << name;
        EXPECT_EQ(file.substr(0, 3), "VOZ");
        EXPECT_EQ(file.substr(file.size() - 4), ".TMP");
        EXPECT_EQ(file.find_first_not_of("0123456789ABCDEF", 3), file.size() - 4) << name;
        EXPECT_TRUE(fs::is_regular_file(name));
        EXPECT_EQ(fs::file_size(name), 0u);
    }
}

TEST(UTF, RoundTripsAndReplacesIllFormedInput) {
    const std::u16string wide = u"a\u0641\u0627\u0631\u0633\u06CC \U0001F600/z";
    const std::string narrow = rtl::UTF16ToUTF8(wide);
    EXPECT_EQ(narrow, "a\xD9\x81\xD8\xA7\xD8\xB1\xD8\xB3\xDB\x8C \xF0\x9F\x98\x80/z");
    EXPECT_EQ(rtl::UTF8ToUTF16(narrow), wide);
    // A lone high surrogate becomes U+FFFD, whose UTF-8 is EF BF BD. The overlong pair C0 AF gives
    // two replacements and the truncated E2 82 two more.
    EXPECT_EQ(rtl::UTF16ToUTF8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(rtl::UTF8ToUTF16("\xC0\xAF" "a\xE2\x82"), u"\uFFFD\uFFFDa\uFFFD\uFFFD");
}

// ASCII runs before, between and after other characters, and strings of
// nothing else, encode as the bytes of their UTF-8 form, whatever their
// length.
TEST(UTF, EncodesAsciiRunsAroundOtherCharacters) {
    const std::u16string longAscii(300, u'q');
    const struct {
        std::u16string wide;
        std::string narrow;
    } cases[] = {
        {u"", ""},
        {u"/tmp/x.voz", "/tmp/x.voz"},
        {longAscii, std::string(300, 'q')},
        {longAscii + u"\u06CC", std::string(300, 'q') + "\xDB\x8C"},
        {u"\u06CC" + longAscii, "\xDB\x8C" + std::string(300, 'q')},
        {u"dir/\u0641/\U0001F600.voz", "dir/\xD9\x81/\xF0\x9F\x98\x80.voz"},
        {u"\x7F\x80", "\x7F\xC2\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::UTF16ToUTF8(c.wide), c.narrow) << c.narrow;
        // Each case must convert both ways, so encoder and decoder agree at the edges of ASCII
        // runs.
        EXPECT_EQ(rtl::UTF8ToUTF16(c.narrow), c.wide) << c.narrow;
    }
    // A lone surrogate after an ASCII run is replaced as anywhere else.
    EXPECT_EQ(rtl::UTF16ToUTF8(u"ab" + std::u16string(1, u'\xDC00') + u"c"), "ab\xEF\xBF\xBD" "c");
    // So is an ill-formed sequence after one, in the other direction.
    EXPECT_EQ(rtl::UTF8ToUTF16("ab\xC0\xAF" "c\xE2"), u"ab\uFFFD\uFFFDc\uFFFD");
    // A continuation byte with no lead byte gives one replacement.
    EXPECT_EQ(rtl::UTF8ToUTF16("ab\x80"), u"ab\uFFFD");
}
