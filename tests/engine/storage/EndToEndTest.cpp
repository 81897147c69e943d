// Table T from end to end, as the database components drive the engine: an
// encrypted database made and written through the local session and cursor,
// one committed insert per row, then read by a second process through its
// own session in index order, and read once more byte by byte by a reader
// that knows only the documented layout of the file (system directory,
// table list, the table's metadata and counters files, record pages, the
// primary index's B-tree and the record page index).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "engine/foundation/VOZConst.h"
#include "LayoutReader.h"
#include "TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"

using namespace voz;
using namespace voz_local_test;
using namespace voztest::layout;

namespace {

constexpr int32_t kRows = 1000;
using voztest::kDataSize;
using voztest::kPageSize;
const std::string kSecret = "secret";

// Every row has a NAME; a PHOTO on two rows in three, a few larger than a
// page.
std::string NameOf(int32_t Id) { return "row " + std::to_string(Id); }
int32_t PhotoSizeOf(int32_t Id) { return Id % 3 == 0 ? 0 : Id % 97 == 1 ? 9000 : 20 + Id % 200; }

// ---------------------------------------------------------------------------
// The file read from its documented layout

struct PageView {
    Bytes Header;  // 40 bytes as stored
    Bytes Data;    // the data area, decoded
    uint16_t Type() const { return U16(Header, kPgType); }
    int32_t Next() const { return I32(Header, kPgNext); }
    int32_t Owner() const { return I32(Header, kPgObjectID); }
};

class FileReader {
public:
    explicit FileReader(const std::string& Path) : F(voztest::ReadBytes(Path, 0, int64_t{1} << 28)) {}

    const Bytes F;

    int32_t PageCount() const { return static_cast<int32_t>((F.size() - kFirstPage) / kPageSize); }
    // Whether the free-space map on page 0 marks the page as in use: one
    // bit per page, least significant first (the file here stays within
    // the pages that one map covers).
    bool InUse(int32_t No) const {
        const int64_t at = kFirstPage + kPageHeaderSize + No / 8;
        return No <= I32(F, kLastUsedPageNo) && (F.at(static_cast<size_t>(at)) & (1u << (No % 8))) != 0;
    }

    // A page with its data decoded. In an encrypted file every page is
    // coded but the free-space maps and the pages of the files read and
    // written in place (sessions and table locks); the header names the
    // cipher and holds the CRC of the plain data.
    PageView Page(int32_t No) const {
        const int64_t at = kFirstPage + int64_t{No} * kPageSize;
        PageView p{Slice(F, at, kPageHeaderSize), Slice(F, at + kPageHeaderSize, kDataSize)};
        EXPECT_EQ(std::string(p.Header.begin(), p.Header.begin() + 4), "VOZP") << "page " << No;
        const uint16_t type = p.Type();
        const bool plain = type == ptEAM || type == ptPFS || type == ptActiveSessionList || type == ptTableLocksFile;
        if (F[kEncrypted] != 0 && !plain) {
            EXPECT_EQ(p.Header[kPgCipher], craRijndael_128) << "page " << No;
            p.Data = *PublishedDecode(craRijndael_128, kSecret, p.Data);
            EXPECT_EQ(U32(p.Header, kPgCRC), RawCRC32(p.Data)) << "page " << No;
        }
        return p;
    }

    // The content of the internal file that starts at StartPage: the data
    // areas of its chain one after another behind a 10-byte header (header
    // size, stored size, plain size, algorithm), inflated when stored with
    // ZLIB.
    Bytes InternalFile(int32_t StartPage, uint16_t Type) const {
        Bytes chain;
        std::set<int32_t> seen;
        for (int32_t no = StartPage; no != -1;) {
            if (!seen.insert(no).second || no < 0 || no >= PageCount()) {
                ADD_FAILURE() << "broken chain at page " << no;
                return {};
            }
            const PageView p = Page(no);
            EXPECT_EQ(p.Type(), Type) << "page " << no;
            chain.insert(chain.end(), p.Data.begin(), p.Data.end());
            no = p.Next();
        }
        EXPECT_EQ(chain[0], 10);
        const int32_t stored = I32(chain, 1), plain = I32(chain, 5);
        const uint8_t algorithm = chain[9];
        Bytes content = Slice(chain, 10, stored);
        if (algorithm == 0) return content;
        EXPECT_EQ(algorithm, 1) << "ZLIB";
        Bytes out(static_cast<size_t>(plain));
        uLongf outSize = static_cast<uLongf>(plain);
        EXPECT_EQ(uncompress(out.data(), &outSize, content.data(), static_cast<uLong>(content.size())), Z_OK);
        EXPECT_EQ(outSize, static_cast<uLongf>(plain));
        return out;
    }
};

// A cursor through a byte sequence, reading the stream format's fields.
struct StreamReader {
    const Bytes& B;
    int64_t At = 0;
    int32_t Int32() {
        const int32_t v = I32(B, At);
        At += 4;
        return v;
    }
    uint8_t Byte() { return B.at(static_cast<size_t>(At++)); }
    std::string ShortString() {
        const uint8_t n = Byte();
        std::string s(B.begin() + At, B.begin() + At + n);
        At += n;
        return s;
    }
};

struct StoredTable {
    int32_t TableID = 0, Metadata = -1, Counters = -1, Locks = -1;
};

struct StoredIndex {
    std::string Name;
    bool Unique = false, Primary = false;
    int32_t RootPage = -1;
    std::vector<std::string> Columns;
};

struct Metadata {
    std::vector<std::string> FieldNames;
    std::vector<StoredIndex> Indexes;
    int32_t RecordPageIndexRoot = -1, BlobPageIndexRoot = -1;
};

Metadata ParseMetadata(const Bytes& B) {
    Metadata m;
    StreamReader r{B};
    const int32_t fields = r.Int32();
    for (int32_t i = 0; i < fields; ++i) {
        m.FieldNames.push_back(r.ShortString());
        r.Int32();  // object id
        const uint8_t baseType = r.Byte();
        const uint8_t columnType = r.Byte();
        r.Int32();  // size
        if (m.FieldNames.back() == "ID") {
            EXPECT_EQ(baseType, 7) << "a signed 32-bit integer";
            EXPECT_EQ(columnType, 7) << "an Integer column";
        }
        if (m.FieldNames.back() == "PHOTO") {
            EXPECT_EQ(r.Byte(), 1) << "ZLIB";
            EXPECT_EQ(r.Byte(), 6) << "its level";
            EXPECT_GT(r.Int32(), 0) << "block size";
        }
        r.At += 4 * 8 + 1;  // the auto-increment block
        r.Byte();           // the default value's type
        if (r.Byte() != 0xFF) r.At += r.Int32();
    }
    const int32_t indexes = r.Int32();
    for (int32_t i = 0; i < indexes; ++i) {
        StoredIndex x;
        x.Name = r.ShortString();
        r.Int32();  // object id
        EXPECT_EQ(r.Byte(), 0) << "a B-tree";
        x.Unique = r.Byte() != 0;
        x.Primary = r.Byte() != 0;
        const int32_t columns = r.Int32();
        x.RootPage = r.Int32();
        for (int32_t c = 0; c < columns; ++c) {
            x.Columns.push_back(r.ShortString());
            r.At += 1 + 1 + 4;  // descending, case-insensitive, indexed size
        }
        m.Indexes.push_back(x);
    }
    // The constraints follow; the two page index roots end the stream.
    EXPECT_LE(r.At + 8, static_cast<int64_t>(B.size()));
    m.RecordPageIndexRoot = I32(B, static_cast<int64_t>(B.size()) - 8);
    m.BlobPageIndexRoot = I32(B, static_cast<int64_t>(B.size()) - 4);
    return m;
}

// B-tree index pages: an 18-byte header, then packed entries of key and
// reference.
constexpr int64_t kIsRoot = 0, kIsLeaf = 1, kLeft = 2, kRight = 6, kKeyPrefixSize = 12, kEntryCount = 14,
                  kPagePrefixSize = 16, kEntries = 18;

struct LeafEntry {
    Bytes Key;
    Bytes Reference;
};

// The entries of a tree's leaves, from the leftmost leaf along the right
// links; each leaf's left link names the leaf before it.
std::vector<LeafEntry> LeafEntries(const FileReader& File, int32_t Root, int32_t KeySize, int32_t ReferenceSize) {
    int32_t no = Root;
    PageView p = File.Page(no);
    EXPECT_EQ(p.Data[kIsRoot], 1);
    EXPECT_EQ(I32(p.Data, kLeft), -1);
    EXPECT_EQ(I32(p.Data, kRight), -1);
    for (int depth = 0; p.Data[kIsLeaf] == 0; ++depth) {
        if (depth > 32) {
            ADD_FAILURE() << "a tree deeper than any key path";
            return {};
        }
        const int32_t keySize = U16(p.Data, kKeyPrefixSize);
        no = I32(p.Data, kEntries + U16(p.Data, kPagePrefixSize) + keySize);  // entry 0's child
        p = File.Page(no);
    }
    std::vector<LeafEntry> out;
    std::set<int32_t> seen;
    for (int32_t previous = -1; no != -1; previous = no, no = I32(p.Data, kRight)) {
        if (!seen.insert(no).second) {
            ADD_FAILURE() << "a cycle in the leaf links at page " << no;
            break;
        }
        p = File.Page(no);
        EXPECT_EQ(p.Type(), ptTableIndex);
        EXPECT_EQ(p.Data[kIsLeaf], 1);
        EXPECT_EQ(I32(p.Data, kLeft), previous);
        EXPECT_EQ(U16(p.Data, kKeyPrefixSize), KeySize);
        const int64_t entrySize = KeySize + ReferenceSize;
        const int32_t count = U16(p.Data, kEntryCount);
        EXPECT_LE(kEntries + count * entrySize, kDataSize);
        for (int32_t i = 0; i < count; ++i) {
            const int64_t at = kEntries + U16(p.Data, kPagePrefixSize) + i * entrySize;
            out.push_back({Slice(p.Data, at, KeySize), Slice(p.Data, at + KeySize, ReferenceSize)});
        }
    }
    return out;
}

struct StoredRecord {
    int32_t Id = 0;
    std::string Name;
    bool PhotoNull = true;
};

// ---------------------------------------------------------------------------

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("t.voz");
        settings.Algorithm = craRijndael_128;  // the published AES, so the reader can decode the pages
        settings.Password = kSecret;
        settings.PageSize = kPageSize;
    }

    voztest::TempFolder dir;
    std::string path;
    DatabaseSettings settings;
};

// What the second process found, as its exit status.
enum ChildResult { Good = 0, WrongCount, WrongOrder, WrongName, WrongPhoto, WrongRecNo, WrongSetRecNo, NoRows };

int ReadInKeyOrder(const std::string& Path, const DatabaseSettings& Settings) {
    auto s = Connected(Path, Settings);
    TableCursor t(*s, "T", "PK_T");
    if (t.C.GetRecordCount() != kRows) return WrongCount;
    int32_t expected = 1;
    while (t.Next() == grrOK) {
        if (t.Id() != expected) return WrongOrder;
        if (t.Name() != NameOf(expected)) return WrongName;
        const int32_t size = PhotoSizeOf(expected);
        if (size > 0 && t.ReadPhoto() != Photo(size, static_cast<uint32_t>(expected))) return WrongPhoto;
        if (expected == 500 && t.C.GetRecNo() != 500) return WrongRecNo;
        ++expected;
    }
    if (expected != kRows + 1) return NoRows;
    t.C.SetRecNo(500);
    if (t.Current() != grrOK || t.Id() != 500) return WrongSetRecNo;
    return Good;
}

TEST_F(EndToEnd, RowsInsertedInShuffledOrderAreReadInKeyOrderByAnotherProcessAndStoredAsDocumented) {
    CreateDatabaseFile(path, settings);
    std::vector<int32_t> ids(kRows);
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(20261212));
    {
        auto s = Connected(path, settings);
        CreateTableT(*s);
        TableCursor t(*s);
        for (int32_t id : ids) ASSERT_EQ(t.Insert(id, NameOf(id), PhotoSizeOf(id)), 0) << "ID " << id;
    }  // the last session closes the file

    EXPECT_EQ(voztest::RunInChild([&] { return ReadInKeyOrder(path, settings); }), Good)
        << "1 count, 2 order, 3 name, 4 photo, 5 record number, 6 SetRecNo, 7 rows missing";

    // ---- the bytes ----
    const FileReader file(path);
    EXPECT_EQ(U16(file.F, kHdrPageSize), kPageSize);
    EXPECT_EQ(file.F[kEncrypted], 0xFF);
    EXPECT_EQ(file.F[kCryptoAlgorithm], craRijndael_128);
    EXPECT_EQ(file.F[kWriteChangesState], 2) << "every commit finished";

    // System directory on page 2: the table list's first page.
    const Bytes directory = file.InternalFile(2, ptFileSystemDirectory);
    int32_t tableListPage = -1;
    for (size_t at = 0; at + 5 <= directory.size(); at += 5)
        if (directory[at] == 1) tableListPage = I32(directory, static_cast<int64_t>(at + 1));
    ASSERT_GT(tableListPage, 2);

    // Table list: T and the first pages of its three files.
    const Bytes tables = file.InternalFile(tableListPage, ptTableList);
    ASSERT_EQ(tables.size() % 272, 0u);
    std::map<std::string, StoredTable> list;
    for (size_t at = 0; at < tables.size(); at += 272) {
        const std::string name(tables.begin() + static_cast<int64_t>(at) + 1,
                               tables.begin() + static_cast<int64_t>(at) + 1 + tables[at]);
        list[name] = {I32(tables, static_cast<int64_t>(at) + 256), I32(tables, static_cast<int64_t>(at) + 260),
                      I32(tables, static_cast<int64_t>(at) + 264), I32(tables, static_cast<int64_t>(at) + 268)};
    }
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list.count("T"), 1u);
    const StoredTable t = list["T"];

    // Metadata: the definitions of T, then the roots of its page indexes.
    const Metadata meta = ParseMetadata(file.InternalFile(t.Metadata, ptTableMetaDataFile));
    EXPECT_EQ(meta.FieldNames, (std::vector<std::string>{"ID", "NAME", "PHOTO"}));
    ASSERT_EQ(meta.Indexes.size(), 1u);
    const StoredIndex& pk = meta.Indexes[0];
    EXPECT_EQ(pk.Name, "PK_T");
    EXPECT_TRUE(pk.Unique);
    EXPECT_TRUE(pk.Primary);
    EXPECT_EQ(pk.Columns, std::vector<std::string>{"ID"});

    // Counters: no auto-increment values kept past the field count, the
    // record count last.
    const Bytes counters = file.InternalFile(t.Counters, ptTableMostUpdatedFile);
    const int32_t kept = I32(counters, 0);
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(I32(counters, 8 + 8 * kept), kRows);

    // Record pages: a presence bitmap, then slots of one disk record each
    // (null flags, ID, NAME of 21 bytes, PHOTO's 6-byte reference).
    constexpr int32_t kRecordSize = 1 + 4 + 21 + 6;
    const int32_t perPage = static_cast<int32_t>((kDataSize - 1) / (kRecordSize + 0.125));
    const int32_t slotsAt = (perPage + 7) / 8;
    std::map<std::pair<int32_t, uint16_t>, StoredRecord> records;
    std::map<int32_t, int32_t> recordsOnPage;
    ASSERT_LT(file.PageCount(), kDataSize * 8);
    for (int32_t no = 2; no < file.PageCount(); ++no) {
        if (!file.InUse(no)) continue;
        const PageView p = file.Page(no);
        if (p.Type() != ptTableRecord || p.Owner() != t.TableID) continue;
        for (int32_t slot = 0; slot < perPage; ++slot) {
            if ((p.Data[static_cast<size_t>(slot / 8)] & (1u << (slot % 8))) == 0) continue;
            const Bytes r = Slice(p.Data, slotsAt + int64_t{slot} * kRecordSize, kRecordSize);
            StoredRecord rec;
            EXPECT_EQ(r[0] & 0x3, 0) << "ID and NAME are set";
            rec.Id = I32(r, 1);
            rec.Name = std::string(reinterpret_cast<const char*>(r.data() + 5));
            rec.PhotoNull = (r[0] & 0x4) != 0;
            records[{no, static_cast<uint16_t>(slot)}] = rec;
            ++recordsOnPage[no];
        }
    }
    ASSERT_EQ(records.size(), static_cast<size_t>(kRows));
    std::set<int32_t> stored;
    for (const auto& [id, rec] : records) {
        stored.insert(rec.Id);
        EXPECT_EQ(rec.Name, NameOf(rec.Id));
        EXPECT_EQ(rec.PhotoNull, PhotoSizeOf(rec.Id) == 0) << "ID " << rec.Id;
    }
    EXPECT_EQ(stored.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(*stored.begin(), 1);
    EXPECT_EQ(*stored.rbegin(), kRows);

    // The primary index: leaves in key order along their links, each key
    // (not-NULL indicator, then the ID) pointing at the record that holds it.
    const std::vector<LeafEntry> keys = LeafEntries(file, pk.RootPage, 5, 6);
    ASSERT_EQ(keys.size(), static_cast<size_t>(kRows));
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(keys[i].Key[0], 0);
        const int32_t id = I32(keys[i].Key, 1);
        EXPECT_EQ(id, static_cast<int32_t>(i) + 1);
        const auto rec = records.find({I32(keys[i].Reference, 0), U16(keys[i].Reference, 4)});
        ASSERT_NE(rec, records.end());
        EXPECT_EQ(rec->second.Id, id);
    }

    // The record page index: every record page once, in page order, with
    // the number of records on it.
    const std::vector<LeafEntry> pages = LeafEntries(file, meta.RecordPageIndexRoot, 4, 2);
    std::map<int32_t, int32_t> indexed;
    for (const LeafEntry& e : pages) indexed[I32(e.Key, 0)] = U16(e.Reference, 0);
    EXPECT_EQ(indexed, recordsOnPage);
    EXPECT_GE(meta.BlobPageIndexRoot, 2);
    EXPECT_EQ(file.Page(meta.BlobPageIndexRoot).Type(), ptTableIndex);
}

}  // namespace
