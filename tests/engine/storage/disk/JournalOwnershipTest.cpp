// Which journal belongs to a database file: only the journal of the state
// the file's header names (its DatabaseId, CommitId and State) is applied,
// and only when it holds every record it counts, whole, with every value of
// its head within bounds. Any other journal (an older commit's, another
// database's, one left beside a backup copy put in the file's place) is
// foreign: never applied, invalidated durably by a writable open, and
// reported. A journal that misses a record is not applied and leaves the
// file asking for repair. An open or a commit that meets another process's
// last close (which holds the journal exclusively for a moment to remove
// it) waits for it instead of failing.
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/disk/VOZRollbackJournal.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Files.h"
#include "tests/engine/storage/FileBytes.h"
#include "tests/engine/storage/PowerCutDisk.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/support/EngineErrors.h"
#include "tests/engine/storage/FilledPages.h"

namespace voz_journal_ownership_test {

using namespace voz;
using namespace voz_filled_pages;
using voz_test::NativeErrorOf;
using voztest::HeaderOnDisk;
using voztest::PowerCutDisk;
using voztest::ReadBytes;
using voztest::TempFolder;

constexpr uint16_t kPage = 1024;
constexpr int32_t kNeedsWritableOpen = 20239;

std::vector<uint8_t> WholeFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? std::vector<uint8_t>() : ReadBytes(path, 0, int64_t(size));
}

void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int64_t SizeOf(const std::string& path) { return int64_t(std::filesystem::file_size(path)); }

// A journal's head is invalidated (zeroed), or the file is gone.
bool Invalidated(const std::string& journal) {
    if (!std::filesystem::exists(journal)) return true;
    const std::vector<uint8_t> head = ReadBytes(journal, 0, journalhead::Size);
    for (uint8_t b : head)
        if (b != 0) return false;
    return true;
}

class JournalOwnership : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override {
        path = dir.Path("a.voz");
        other = dir.Path("b.voz");
        journal = path + "-journal";
        SetJournalReporter([this](const std::string& Line) { reports.push_back(Line); });
    }
    void TearDown() override { SetJournalReporter(nullptr); }

    TVOZPassword Password() const { return GetParam() ? TVOZPassword("journal", craRijndael_128) : TVOZPassword(); }

    std::unique_ptr<TVOZDiskPageManager> Open(const std::string& File, bool ReadOnly = false) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = ReadOnly, multi = false;
        repairNeeded = false;
        m->OpenDatabase(rtl::UTF8ToUTF16(File), Password(), readOnly, repairNeeded, false, multi);
        return m;
    }

    static void Fill(TVOZDiskPageManager& m, int32_t PageNo, uint8_t Value) {
        TVOZPageHandle p = m.GetPage(1, PageNo, ptTableRecord, true);
        std::memset(p->PageData(), Value, m.PageDataSize());
        p->SetIsDirty(true);
    }

    // A new file with pages a and b filled so, and a page after them.
    void Create(const std::string& File, uint8_t A, uint8_t B) {
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(rtl::UTF8ToUTF16(File), Password(), kPage, 8);
        for (uint8_t v : {A, B, uint8_t(0xEE)}) {
            TVOZPageHandle p = m.AddPage(SYSTEM_SESSION_ID, ptTableRecord);
            std::memset(p->PageData(), v, m.PageDataSize());
            (v == A ? a : v == B ? b : spare) = p->PageNo();
        }
        m.ApplyChanges(SYSTEM_SESSION_ID);
    }

    void Commit(const std::string& File, uint8_t A, uint8_t B) {
        auto m = Open(File);
        Fill(*m, a, A);
        Fill(*m, b, B);
        m->ApplyChanges(1);
    }

    // A commit whose process dies once its pages are written in place,
    // before they are made durable: the file has the write state 1 and
    // half the commit, its journal is whole. The journal's bytes.
    std::vector<uint8_t> CutCommit(const std::string& File, uint8_t A, uint8_t B) {
        PowerCutDisk dead;
        {
            auto m = Open(File);
            Fill(*m, a, A);
            Fill(*m, b, B);
            dead.Start({File, File + "-journal"});
            m->SetFileObserver(dead.Observer());
            m->OnWriteStep = [&](TVOZWriteStep s) {
                if (s == TVOZWriteStep::FlushPages) dead.CutAt = dead.Changes();
            };
            EXPECT_NE(NativeErrorOf([&] { m->ApplyChanges(1); }), 0);
        }
        EXPECT_EQ(HeaderOnDisk(File).WriteChangesState, WriteChangesStarted);
        return WholeFile(File + "-journal");
    }

    int64_t RecordBytes() const { return journalrecord::HeaderSize + kPage; }
    int64_t RecordAt(int64_t No) const { return journalhead::Size + No * RecordBytes(); }
    int64_t Records(const std::vector<uint8_t>& J) const { return (int64_t(J.size()) - journalhead::Size) / RecordBytes(); }

    // The CRCs a crafted journal needs to pass for written whole.
    static void SealHead(std::vector<uint8_t>& J) {
        rtl::StoreU32(J.data() + journalhead::HeadCRC, CRC32(0, J.data(), journalhead::HeadCRC));
    }
    void SealRecord(std::vector<uint8_t>& J, int64_t No) const {
        uint8_t* r = J.data() + RecordAt(No);
        uint8_t state[4];
        rtl::StoreI32(state, rtl::LoadI32(J.data() + journalhead::CommitState));
        uint32_t crc = CRC32(0, r, journalrecord::CRC);
        crc = CRC32(crc, state, 4);
        rtl::StoreU32(r + journalrecord::CRC, CRC32(crc, r + journalrecord::Image, kPage));
        // The head's count of the first batch and the CRC of its records' CRCs.
        uint32_t all = 0;
        const uint32_t count = rtl::LoadU32(J.data() + journalhead::RecordCount);
        for (uint32_t i = 0; i < count; ++i) all = CRC32(all, J.data() + RecordAt(i) + journalrecord::CRC, 4);
        rtl::StoreU32(J.data() + journalhead::RecordsCRC, all);
        SealHead(J);
    }

    bool Reported(const std::string& What) const {
        for (const std::string& r : reports)
            if (r.find(What) != std::string::npos) return true;
        return false;
    }

    TempFolder dir;
    std::string path, other, journal;
    bool repairNeeded = false;
    int32_t a = -1, b = -1, spare = -1;
    std::vector<std::string> reports;
};

// The journal of an older commit of the same database, put back beside
// the file (a backup program, a copy by hand): not applied, invalidated,
// reported; the file keeps its last commit at every later open.
// The journal lies beside its file under the file's name and the suffix,
// found whatever characters the name holds and whichever way it was given
// (with the file's name in UTF-8 made by the caller, or made here).
TEST(JournalName, IsTheFilesNameAndTheSuffixInEitherForm) {
    TempFolder dir;
    for (const char* name : {"db.voz", "\xD9\xBE\xD8\xA7\xDB\x8C\xDA\xAF\xD8\xA7\xD9\x87.voz", "a b\xE2\x80\x8C" "c.voz"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Path(name);
        const std::u16string wide = dir.WidePath(name);
        for (const bool given : {false, true}) {
            TVOZRollbackJournal journal;
            if (given)
                journal.SetDatabaseFileName(wide, path);
            else
                journal.SetDatabaseFileName(wide);
            EXPECT_EQ(journal.FileName(), wide + u"-journal");
            EXPECT_FALSE(journal.FileExists());
            PutFile(path + "-journal", {1, 2, 3});
            EXPECT_TRUE(journal.FileExists());
            std::filesystem::remove(path + "-journal");
            EXPECT_FALSE(journal.FileExists());
        }
    }
}

TEST_P(JournalOwnership, AnOlderCommitsJournalIsForeign) {
    Create(path, 0xA0, 0xB0);
    const std::vector<uint8_t> older = CutCommit(path, 0xA1, 0xB1);
    {
        auto m = Open(path);  // rolled back
        EXPECT_FALSE(repairNeeded);
        EXPECT_EQ(ReadFill(*m, a), 0xA0);
    }
    Commit(path, 0xA2, 0xB2);
    Commit(path, 0xA3, 0xB3);
    const std::vector<uint8_t> committed = WholeFile(path);
    PutFile(journal, older);
    reports.clear();
    for (int round = 0; round < 2; ++round) {
        auto m = Open(path);
        EXPECT_FALSE(repairNeeded);
        EXPECT_EQ(ReadFill(*m, a), 0xA3);
        EXPECT_EQ(ReadFill(*m, b), 0xB3);
        EXPECT_EQ(WholeFile(path), committed);
        EXPECT_TRUE(Invalidated(journal));
    }
    EXPECT_TRUE(Reported("another state of this database")) << (reports.empty() ? "" : reports[0]);
    // And the file goes on.
    Commit(path, 0xA4, 0xB4);
    auto m = Open(path);
    EXPECT_EQ(ReadFill(*m, a), 0xA4);
}

// The journal of a commit cut short in another database of the same page
// size, extent and password, at the same commit count: not this file's.
TEST_P(JournalOwnership, AnotherDatabasesJournalIsForeign) {
    Create(path, 0xA0, 0xB0);
    Create(other, 0x50, 0x60);
    Commit(path, 0xA1, 0xB1);
    Commit(other, 0x51, 0x61);
    ASSERT_EQ(HeaderOnDisk(path).State, HeaderOnDisk(other).State);
    const std::vector<uint8_t> theirs = CutCommit(other, 0x52, 0x62);
    const std::vector<uint8_t> ours = WholeFile(path);
    PutFile(journal, theirs);
    {
        auto m = Open(path, true);  // read-only: not applied, not touched
        EXPECT_FALSE(repairNeeded);
        EXPECT_EQ(ReadFill(*m, a), 0xA1);
    }
    EXPECT_EQ(WholeFile(journal), theirs);
    auto m = Open(path);
    EXPECT_FALSE(repairNeeded);
    EXPECT_EQ(ReadFill(*m, a), 0xA1);
    EXPECT_EQ(ReadFill(*m, b), 0xB1);
    EXPECT_EQ(WholeFile(path), ours);
    EXPECT_TRUE(Invalidated(journal));
    EXPECT_TRUE(Reported("another database")) << (reports.empty() ? "" : reports[0]);
}

// A crashed file's journal stays beside the backup copy the user puts in
// the file's place: the copy is another state of the same database.
TEST_P(JournalOwnership, ACrashedFilesJournalBesideABackupCopyIsForeign) {
    Create(path, 0xA0, 0xB0);
    Commit(path, 0xA1, 0xB1);
    const std::vector<uint8_t> backup = WholeFile(path);
    Commit(path, 0xA2, 0xB2);
    Commit(path, 0xA3, 0xB3);
    CutCommit(path, 0xA4, 0xB4);
    PutFile(path, backup);
    auto m = Open(path);
    EXPECT_FALSE(repairNeeded);
    EXPECT_EQ(ReadFill(*m, a), 0xA1);
    EXPECT_EQ(ReadFill(*m, b), 0xB1);
    EXPECT_EQ(WholeFile(path), backup);
    EXPECT_TRUE(Invalidated(journal));
    EXPECT_TRUE(Reported("another state of this database"));
}

// A record of the file's own journal damaged after its sync (its image,
// its nonce) or a journal cut short after it: not applied, and the file
// asks for repair at every open, never "finished".
TEST_P(JournalOwnership, ADamagedOrShortJournalIsNotAppliedAndTheFileAsksForRepair) {
    struct Damage {
        const char* what;
        void (*hurt)(JournalOwnership&, std::vector<uint8_t>&);
    };
    const Damage damages[] = {
        {"an image byte of the last record",
         [](JournalOwnership& t, std::vector<uint8_t>& j) {
             j[size_t(t.RecordAt(t.Records(j) - 1) + journalrecord::Image + 100)] ^= 0x5A;
         }},
        {"the nonce of the last record",
         [](JournalOwnership& t, std::vector<uint8_t>& j) {
             j[size_t(t.RecordAt(t.Records(j) - 1) + journalrecord::Nonce)] ^= 0x01;
         }},
        {"the last record cut off", [](JournalOwnership& t, std::vector<uint8_t>& j) { j.resize(size_t(t.RecordAt(t.Records(j) - 1))); }},
        {"the last record cut in half",
         [](JournalOwnership& t, std::vector<uint8_t>& j) {
             j.resize(size_t(t.RecordAt(t.Records(j) - 1) + t.RecordBytes() / 2));
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::filesystem::remove(journal);
        Create(path, 0xA0, 0xB0);
        Commit(path, 0xA1, 0xB1);
        std::vector<uint8_t> j = CutCommit(path, 0xA2, 0xB2);
        ASSERT_GE(Records(j), 2);
        d.hurt(*this, j);
        PutFile(journal, j);
        const std::vector<uint8_t> cut = WholeFile(path);
        reports.clear();
        for (int round = 0; round < 2; ++round) {
            auto m = Open(path);
            EXPECT_TRUE(repairNeeded);
            EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
            EXPECT_EQ(WholeFile(path), cut);
        }
        EXPECT_TRUE(Reported("needs repair")) << (reports.empty() ? "" : reports[0]);
    }
}

// Heads crafted with a sound CRC: a length of 1 TiB or of nothing, a
// record of a page the old header does not count. None is used.
TEST_P(JournalOwnership, EveryValueOfAHeadIsCheckedBeforeUse) {
    struct Craft {
        const char* what;
        void (*craft)(JournalOwnership&, std::vector<uint8_t>&);
    };
    const Craft crafts[] = {
        {"DatabaseSize 2^40",
         [](JournalOwnership&, std::vector<uint8_t>& j) {
             rtl::StoreI64(j.data() + journalhead::DatabaseSize, int64_t(1) << 40);
             SealHead(j);
         }},
        {"DatabaseSize 0",
         [](JournalOwnership&, std::vector<uint8_t>& j) {
             rtl::StoreI64(j.data() + journalhead::DatabaseSize, 0);
             SealHead(j);
         }},
        {"a record's page past the old page count",
         [](JournalOwnership& t, std::vector<uint8_t>& j) {
             TVOZDBHeader old;
             old.Load(j.data() + journalhead::OldHead);
             rtl::StoreI32(j.data() + t.RecordAt(0) + journalrecord::PageNo, old.TotalPageCount + 5);
             t.SealRecord(j, 0);
         }},
        {"a record's page far past the old page count",
         [](JournalOwnership& t, std::vector<uint8_t>& j) {
             rtl::StoreI32(j.data() + t.RecordAt(0) + journalrecord::PageNo, 0x7FFFFFF0);
             t.SealRecord(j, 0);
         }},
    };
    for (const Craft& c : crafts) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(journal);
        Create(path, 0xA0, 0xB0);
        std::vector<uint8_t> j = CutCommit(path, 0xA2, 0xB2);
        c.craft(*this, j);
        PutFile(journal, j);
        const std::vector<uint8_t> cut = WholeFile(path);
        auto m = Open(path);
        EXPECT_TRUE(repairNeeded);
        EXPECT_EQ(SizeOf(path), int64_t(cut.size()));
        EXPECT_EQ(WholeFile(path), cut);
    }
}

// The same journal, whole, is applied: the checks above refuse only what
// they must.
TEST_P(JournalOwnership, TheFilesOwnWholeJournalIsApplied) {
    Create(path, 0xA0, 0xB0);
    Commit(path, 0xA1, 0xB1);
    const std::vector<uint8_t> before = WholeFile(path);
    const std::vector<uint8_t> j = CutCommit(path, 0xA2, 0xB2);
    EXPECT_NE(WholeFile(path), before);
    {
        EXPECT_EQ(NativeErrorOf([&] { Open(path, true); }), kNeedsWritableOpen);
    }
    auto m = Open(path);
    EXPECT_FALSE(repairNeeded);
    EXPECT_EQ(ReadFill(*m, a), 0xA1);
    EXPECT_EQ(WholeFile(path), before);
    EXPECT_TRUE(reports.empty()) << reports[0];
}

// A file made before the identity existed (its header's identity bytes
// zero) opens as before; a read-only open leaves it as it is, a writable
// open gives it an identity, and any journal beside it until then is
// foreign.
TEST_P(JournalOwnership, AFileWithoutAnIdentityGetsOneAtItsFirstWritableOpen) {
    Create(path, 0xA0, 0xB0);
    Commit(path, 0xA1, 0xB1);
    voztest::WriteBytes(path, dbheader::DatabaseId, std::vector<uint8_t>(16, 0));
    const std::vector<uint8_t> legacy = WholeFile(path);
    const int32_t state = HeaderOnDisk(path).State;
    {
        auto m = Open(path, true);
        EXPECT_FALSE(repairNeeded);
        EXPECT_EQ(ReadFill(*m, a), 0xA1);
    }
    EXPECT_EQ(WholeFile(path), legacy);
    {
        auto m = Open(path);
        EXPECT_FALSE(repairNeeded);
        EXPECT_NE(HeaderOnDisk(path).DatabaseId, 0u);
        EXPECT_NE(HeaderOnDisk(path).CommitId, 0u);
        EXPECT_EQ(HeaderOnDisk(path).State, state);
    }
    Commit(path, 0xA2, 0xB2);
    auto m = Open(path);
    EXPECT_EQ(ReadFill(*m, a), 0xA2);
}

// The moment another process's last close holds the journal exclusively
// (to look at it and remove it): a writable or read-only open, and a
// commit, wait through the injectable pause and go on. 20207 and 20239
// were raised before.
TEST_P(JournalOwnership, AnOpenOrACommitWaitsOutAnotherProcesssLastClose) {
    Create(path, 0xA0, 0xB0);
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind == 0 ? "writable open" : kind == 1 ? "read-only open" : "commit");
        std::unique_ptr<TVOZDiskPageManager> m;
        if (kind == 2) m = Open(path);
        // An unused journal, held as a last close holds it.
        PutFile(journal, std::vector<uint8_t>(journalhead::Size, 0));
        rtl::File closer;
        ASSERT_EQ(closer.Open(journal, rtl::FileAccess::ReadWrite, rtl::FileShare::Exclusive), 0);
        int pauses = 0;
        const auto pause = [&](uint32_t) {
            ++pauses;
            if (closer.IsOpen()) {
                std::filesystem::remove(journal);
                closer.Close();
            }
        };
        if (kind < 2) {
            m = std::make_unique<TVOZDiskPageManager>();
            m->OnPause = pause;
            bool readOnly = kind == 1, multi = false;
            EXPECT_EQ(NativeErrorOf([&] {
                          m->OpenDatabase(rtl::UTF8ToUTF16(path), Password(), readOnly, repairNeeded, false, multi);
                      }),
                      0);
            EXPECT_EQ(ReadFill(*m, a), 0xA0);
        } else {
            m->OnPause = pause;
            Fill(*m, b, 0xB5);
            EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(1); }), 0);
            EXPECT_EQ(ReadFill(*m, b), 0xB5);
        }
        EXPECT_GE(pauses, 1);
        closer.Close();
    }
}

// The machine stops at each change of two commits and the close after
// them (the journal's invalidation, which is never synced, and the removal
// of its name among them); the disk keeps what was flushed and, of the
// rest, nothing, everything, all but a torn last write or every second
// change. Every state opens without repair at a commit that was made
// whole, and a second open agrees: a journal brought back by a lost
// invalidation or a lost removal is never applied to a later commit.
TEST_P(JournalOwnership, APowerCutAcrossCommitsAndTheCloseLeavesAWholeCommit) {
    using K = PowerCutDisk::TKeep;
    Create(path, 0xA0, 0xB0);
    const std::vector<uint8_t> base = WholeFile(path);
    const auto work = [&](TVOZDiskPageManager& m) {
        Fill(m, a, 0xA1);
        Fill(m, b, 0xB1);
        m.ApplyChanges(1);
        Fill(m, a, 0xA2);
        Fill(m, b, 0xB2);
        m.ApplyChanges(1);
    };
    int changes = 0;
    {
        PowerCutDisk count;
        auto m = Open(path);
        count.Start({path, journal});
        m->SetFileObserver(count.Observer());
        work(*m);
        m->CloseDatabase();
        changes = count.Changes();
    }
    EXPECT_GE(changes, 12);
    int states[3] = {0, 0, 0};
    for (int cut = 0; cut <= changes && !HasFailure(); ++cut) {
        for (K keep : {K::Nothing, K::Everything, K::TornLast, K::EveryOther}) {
            SCOPED_TRACE(testing::Message() << "cut at change " << cut << ", keep " << int(keep));
            PutFile(path, base);
            std::filesystem::remove(journal);
            PowerCutDisk disk;
            {
                auto m = Open(path);
                disk.Start({path, journal});
                disk.CutAt = cut;
                m->SetFileObserver(disk.Observer());
                NativeErrorOf([&] {
                    work(*m);
                    m->CloseDatabase();
                });
                if (!disk.Dead()) keep = K::Nothing;
            }
            disk.Restore(keep);
            int seen = -1;
            for (int round = 0; round < 2; ++round) {
                auto m = Open(path);
                EXPECT_FALSE(repairNeeded);
                const int fa = ReadFill(*m, a), fb = ReadFill(*m, b);
                const int state = fa == 0xA0 && fb == 0xB0 ? 0 : fa == 0xA1 && fb == 0xB1 ? 1 : fa == 0xA2 && fb == 0xB2 ? 2 : -1;
                EXPECT_NE(state, -1) << std::hex << fa << " " << fb;
                if (round == 0) seen = state;
                EXPECT_EQ(state, seen);
                if (cut == changes) {
                    EXPECT_EQ(state, 2);
                }
            }
            if (seen >= 0) ++states[seen];
        }
    }
    EXPECT_GT(states[0], 0);
    EXPECT_GT(states[1], 0);
    EXPECT_GT(states[2], 0);
}

// The journal's batches: the head counts the first, a seal each later one,
// written once the batch's records are durable. An unsealed batch is one
// whose records never were (the journal ends before it); a sealed batch
// that misses a record is damage.
TEST(JournalBatches, ASealedBatchMustBeWholeAnUnsealedOneEndsTheJournal) {
    TempFolder dir;
    const std::string journal = dir.Path("j.voz-journal");
    TVOZDBHeader old;
    old.TotalPageCount = 10;
    old.State = 7;
    uint8_t head[TVOZDBHeader::Size] = {};
    old.Store(head);
    std::vector<uint8_t> image(kPage);
    int syncs = 0;
    std::vector<int64_t> writes;
    {
        TVOZRollbackJournal j;
        j.SetDatabaseFileName(dir.WidePath("j.voz"));
        j.OnChange = [&](const std::u16string&, const TVOZFileChange& c) {
            if (c.Kind == TVOZFileChange::Sync) ++syncs;
            if (c.Kind == TVOZFileChange::Write) writes.push_back(c.Position);
        };
        j.OpenForWriting();
        j.Begin(0x1234, 7, kPage, 380 + 10 * kPage, 0, head);
        for (int32_t no : {1, 2}) {
            std::fill(image.begin(), image.end(), uint8_t(no));
            j.AddPage(no, image.data());
        }
        j.Write();
        j.Sync();
        EXPECT_EQ(syncs, 1);
        std::fill(image.begin(), image.end(), uint8_t(5));
        j.AddPage(5, image.data());
        j.Write();
        j.Sync();
        // The records, then the seal, each made durable.
        EXPECT_EQ(syncs, 3);
        TVOZJournalContent c;
        EXPECT_EQ(j.Read(c), TVOZJournalState::Whole);
        EXPECT_EQ(c.PageNos, (std::vector<int32_t>{1, 2, 5}));
        EXPECT_EQ(c.Batches, (std::vector<size_t>{2, 1}));
        EXPECT_EQ(c.Image(2)[0], 5);
    }
    // Each batch starts at a sector of its own, past every byte before it.
    ASSERT_EQ(writes.size(), 4u);
    const int64_t record = journalrecord::HeaderSize + kPage;
    const int64_t seal = (journalhead::Size + 2 * record + journal::SectorSize - 1) / journal::SectorSize * journal::SectorSize;
    EXPECT_EQ(writes[2], seal + journal::SectorSize);
    EXPECT_EQ(writes[3], seal);
    const std::vector<uint8_t> whole = WholeFile(journal);
    const auto read = [&](const std::vector<uint8_t>& Bytes, TVOZJournalContent& c) {
        PutFile(journal, Bytes);
        TVOZRollbackJournal j;
        j.SetDatabaseFileName(dir.WidePath("j.voz"));
        EXPECT_TRUE(j.OpenExisting(false));
        return j.Read(c);
    };
    TVOZJournalContent c;
    // The seal torn or never written: the first batch alone.
    std::vector<uint8_t> bytes = whole;
    bytes[size_t(seal + journalseal::RecordCount)] ^= 1;
    EXPECT_EQ(read(bytes, c), TVOZJournalState::Whole);
    EXPECT_EQ(c.PageNos, (std::vector<int32_t>{1, 2}));
    // A sealed batch's record damaged or cut off: not whole.
    bytes = whole;
    bytes[size_t(seal + journal::SectorSize + journalrecord::Image + 7)] ^= 1;
    EXPECT_EQ(read(bytes, c), TVOZJournalState::Incomplete);
    EXPECT_TRUE(c.PageNos.empty());
    bytes = whole;
    bytes.resize(size_t(seal + journal::SectorSize + record / 2));
    EXPECT_EQ(read(bytes, c), TVOZJournalState::Incomplete);
    // The head counts more than the file holds.
    bytes = whole;
    bytes.resize(size_t(journalhead::Size + record));
    EXPECT_EQ(read(bytes, c), TVOZJournalState::Incomplete);
    // A journal of the version before: recognised, never read as one.
    bytes = whole;
    std::memcpy(bytes.data(), VOZJournalMagicV1, 8);
    rtl::StoreU32(bytes.data() + 116, CRC32(0, bytes.data(), 116));
    EXPECT_EQ(read(bytes, c), TVOZJournalState::OldVersion);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, JournalOwnership, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) {
                             return std::string(I.param ? "Encrypted" : "Plain");
                         });

}  // namespace voz_journal_ownership_test
