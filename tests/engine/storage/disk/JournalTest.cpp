// The rollback journal: a commit is all or nothing across a crash of the
// process or of the machine, at every one of its steps, in single-user and
// multi-user mode, plain and encrypted.
//
// The commit under test changes pages a and b, frees page c and fills a new
// page d. Its file is compared byte for byte: after any cut it must be the
// file as it stood just before the commit (the old state) or the file a
// commit that was never cut leaves (the new state), and it must open
// without asking for repair. The old state's pages that the commit adds
// (d) are the one exception: nothing committed links to them, the journal
// keeps no image of them, and a roll-back may leave the commit's bytes
// there; the roll-back at an open also gives them back, so the free-space
// maps and the header's last used page are compared by what they say, not
// byte for byte. Every run starts from the same seeded random
// numbers, so that both states are the same bytes in every run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "../FileBytes.h"
#include "../PowerCutDisk.h"
#include "../TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Random.h"
#include "tests/support/EngineErrors.h"
#include "tests/engine/storage/FilledPages.h"

namespace voz_journal_test {
namespace {

using namespace voz;
using namespace voz_filled_pages;
using voz_test::NativeErrorOf;
using voztest::HeaderOnDisk;
using voztest::PowerCutDisk;
using voztest::ReadBytes;
using voztest::RunInChild;
using voztest::TempFolder;

constexpr uint16_t kJournalPageSize = 1024;
constexpr int32_t kNeedsWritableOpen = 20239;
constexpr int32_t kJournalCannotBeMade = 20207;
constexpr int32_t kRepairNeededRefusal = 20251;
constexpr int32_t kClosedForWriting = 20015;

std::vector<uint8_t> WholeFile(const std::string& path) { return ReadBytes(path, 0, 1 << 24); }

struct Outcome {
    bool Old = false;
    bool New = false;
};

class JournalTest : public ::testing::Test {
public:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        journal = path + "-journal";
    }

    TVOZPassword Password() const { return encrypted ? TVOZPassword("journal", craRijndael_128) : TVOZPassword(); }

    std::unique_ptr<TVOZDiskPageManager> Open(bool MultiUser = false, bool ReadOnly = false) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = ReadOnly, multi = MultiUser;
        repairNeeded = false;
        m->OpenDatabase(wpath, Password(), readOnly, repairNeeded, false, multi);
        return m;
    }

    static void ChangeFilled(TVOZDiskPageManager& m, int32_t Session, int32_t PageNo, uint8_t Fill) {
        TVOZPageHandle p = m.GetPage(Session, PageNo, ptTableRecord, true);
        std::memset(p->PageData(), Fill, m.PageDataSize());
        p->SetIsDirty(true);
    }

    // A new file with a, b and c (and a page after them, so that freeing
    // c does not always cut the file), the same bytes every time: made once
    // per kind, then copied.
    void CreateFile() {
        std::filesystem::remove(path);
        std::filesystem::remove(journal);
        std::vector<uint8_t>& made = encrypted ? madeEncrypted : madePlain;
        if (made.empty()) {
            randomGuard.reset();
            random = std::make_unique<rtl::SeededRandom>(35);
            randomGuard = std::make_unique<rtl::ScopedRandom>(*random);
            TVOZDiskPageManager m;
            m.CreateAndOpenDatabase(wpath, Password(), kJournalPageSize, 8);
            a = AddFilled(m, SYSTEM_SESSION_ID, 0xA0);
            b = AddFilled(m, SYSTEM_SESSION_ID, 0xB0);
            c = AddFilled(m, SYSTEM_SESSION_ID, 0xC0);
            AddFilled(m, SYSTEM_SESSION_ID, 0xE0);
            m.ApplyChanges(SYSTEM_SESSION_ID);
            m.CloseDatabase();
            made = WholeFile(path);
        } else {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(made.data()), std::streamsize(made.size()));
        }
        // The commit under test draws the same numbers in every run.
        randomGuard.reset();
        random = std::make_unique<rtl::SeededRandom>(36);
        randomGuard = std::make_unique<rtl::ScopedRandom>(*random);
    }

    // The commit's changes, made in session 1; d is allocated (the maps
    // are written) now, before the commit.
    void Prepare(TVOZDiskPageManager& m) {
        ChangeFilled(m, 1, a, 0xA1);
        ChangeFilled(m, 1, b, 0xB1);
        m.RemovePage(1, c);
        d = AddFilled(m, 1, 0xD1);
        firstPage = m.OffsetToFirstPage();
        newPages = {d};
        mapPages = {m.FreeSpaceManager()->PfsPageNoForPageNo(d), m.FreeSpaceManager()->EamPageNoForPageNo(d)};
    }

    // The file's bytes with those of the pages the commit adds, of their
    // map pages and of the header's last used page zeroed.
    std::vector<uint8_t> OutsideNewPages(std::vector<uint8_t> Image) const {
        if (Image.size() >= size_t(dbheader::LastUsedPageNo + 4))
            std::fill_n(Image.begin() + dbheader::LastUsedPageNo, 4, 0);
        std::vector<int32_t> zeroed = newPages;
        zeroed.insert(zeroed.end(), mapPages.begin(), mapPages.end());
        for (int32_t no : zeroed) {
            const size_t at = static_cast<size_t>(firstPage + int64_t(no) * kJournalPageSize);
            if (at >= Image.size()) continue;
            std::fill(Image.begin() + static_cast<std::ptrdiff_t>(at),
                      Image.begin() + static_cast<std::ptrdiff_t>(std::min(Image.size(), at + kJournalPageSize)), 0);
        }
        return Image;
    }
    bool IsOldState(const std::vector<uint8_t>& Image) const {
        return OutsideNewPages(Image) == OutsideNewPages(oldImage);
    }

    // The old and the new state's bytes, from a run that is not cut.
    void Reference() {
        CreateFile();
        auto m = Open();
        Prepare(*m);
        oldImage = WholeFile(path);
        steps = 0;
        m->OnWriteStep = [&](TVOZWriteStep) { ++steps; };
        m->ApplyChanges(1);
        newImage = WholeFile(path);
        m->OnWriteStep = nullptr;
        ASSERT_NE(oldImage, newImage);
    }

    // The file must be one of the two states and open without asking for
    // repair, its pages readable and its maps agreeing.
    Outcome Check() {
        Outcome o;
        auto m = Open();
        EXPECT_FALSE(repairNeeded);
        const std::vector<uint8_t> now = WholeFile(path);
        o.Old = IsOldState(now);
        o.New = now == newImage;
        EXPECT_TRUE(o.Old || o.New) << "the file is neither the old nor the new state";
        EXPECT_EQ(ReadFill(*m, a), o.Old ? 0xA0 : 0xA1);
        EXPECT_EQ(ReadFill(*m, b), o.Old ? 0xB0 : 0xB1);
        EXPECT_EQ(m->FreeSpaceManager()->GetPageUsageFromPFS(c), o.Old);
        // The new page is in use with the commit, given back without it.
        EXPECT_EQ(m->FreeSpaceManager()->GetPageUsageFromPFS(d), o.New);
        EXPECT_EQ(m->FreeSpaceManager()->GetPageUsageFromPFS(a), true);
        if (o.Old) {
            EXPECT_EQ(ReadFill(*m, c), 0xC0);
        }
        if (o.New) {
            EXPECT_EQ(ReadFill(*m, d), 0xD1);
        }
        EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
        return o;
    }

    TempFolder dir;
    std::string path, journal;
    std::u16string wpath;
    bool encrypted = false;
    bool repairNeeded = false;
    int32_t a = -1, b = -1, c = -1, d = -1;
    std::vector<int32_t> newPages, mapPages;
    int64_t firstPage = 0;
    int steps = 0;
    std::vector<uint8_t> oldImage, newImage, madePlain, madeEncrypted;
    std::unique_ptr<rtl::SeededRandom> random;
    std::unique_ptr<rtl::ScopedRandom> randomGuard;
};

// The process stops at each step of the commit (journal steps included):
// nothing after it reaches the files. The next open rolls back or keeps
// the commit whole.
TEST_F(JournalTest, ACommitStoppedAtEveryStepIsWholeOrUndoneAtTheNextOpen) {
    for (bool enc : {false, true}) {
        encrypted = enc;
        Reference();
        int olds = 0, news = 0;
        for (int cut = 0; cut < steps && !HasFailure(); ++cut) {
            SCOPED_TRACE(testing::Message() << (enc ? "encrypted" : "plain") << ", stopped at step " << cut);
            CreateFile();
            {
                PowerCutDisk dead;
                auto m = Open();
                Prepare(*m);
                dead.Start({path, journal});
                m->SetFileObserver(dead.Observer());
                int step = 0;
                m->OnWriteStep = [&](TVOZWriteStep) {
                    if (step++ == cut) {
                        dead.CutAt = dead.Changes();
                        throw EVOZException(1, "the process died");
                    }
                };
                NativeErrorOf([&] { m->ApplyChanges(1); });
            }
            const Outcome o = Check();
            (o.Old ? olds : news)++;
        }
        EXPECT_GT(olds, 3);
        EXPECT_GE(news, 1);
    }
}

// The machine stops at each change the commit makes to the files; the disk
// keeps what was flushed and, of the rest, nothing, everything, all but a
// torn last write, or every second change.
// The cut comes anywhere in the commit or in the close after it (which
// invalidates nothing more but removes the journal's name, unsynced): a
// lost invalidation, a removal undone, a journal left stale beside the new
// state, all open as one of the two states.
TEST_F(JournalTest, APowerCutAtEveryChangeLeavesTheOldOrTheNewState) {
    using K = PowerCutDisk::TKeep;
    int states = 0;
    for (bool enc : {false, true}) {
        encrypted = enc;
        Reference();
        int changes = 0;
        {
            CreateFile();
            PowerCutDisk count;
            {
                auto m = Open();
                Prepare(*m);
                count.Start({path, journal});
                m->SetFileObserver(count.Observer());
                m->ApplyChanges(1);
            }
            changes = count.Changes();
        }
        EXPECT_GE(changes, 7);
        for (int cut = 0; cut <= changes && !HasFailure(); ++cut) {
            // Encryption changes the bytes, not the steps: one way of losing
            // them is enough there.
            const std::vector<K> keeps =
                enc ? std::vector<K>{K::TornLast} : std::vector<K>{K::Nothing, K::Everything, K::TornLast, K::EveryOther};
            for (K keep : keeps) {
                SCOPED_TRACE(testing::Message() << (enc ? "encrypted" : "plain") << ", cut at change " << cut
                                                << ", keep " << int(keep));
                CreateFile();
                PowerCutDisk disk;
                int32_t code = -1;
                {
                    auto m = Open();
                    Prepare(*m);
                    disk.Start({path, journal});
                    disk.CutAt = cut;
                    m->SetFileObserver(disk.Observer());
                    code = NativeErrorOf([&] { m->ApplyChanges(1); });
                }
                // A commit that returned is durable, whatever was not flushed.
                if (!disk.Dead()) keep = K::Nothing;
                disk.Restore(keep);
                ++states;
                const Outcome o = Check();
                if (code == 0) {
                    EXPECT_TRUE(o.New);
                }
            }
        }
    }
    RecordProperty("states", states);
}

// A commit's journal is written and made durable once, before the first
// page is written in place, however many pages the commit fills: a sync
// per new page made a bulk insert wait on the disk thousands of times. It
// holds every page the commit overwrites and none that it added (a bulk
// insert read and copied thousands of them), so that a roll-back leaves
// the file as it was, byte for byte, but for the added pages nothing
// reaches.
TEST_F(JournalTest, ACommitOfManyNewPagesSyncsItsJournalOnce) {
    for (bool enc : {false, true}) {
        SCOPED_TRACE(enc ? "encrypted" : "plain");
        encrypted = enc;
        CreateFile();
        std::vector<int32_t> added;
        std::vector<uint8_t> before;
        {
            auto m = Open();
            Prepare(*m);
            for (int i = 0; i < 40; ++i) added.push_back(AddFilled(*m, 1, static_cast<uint8_t>(0x10 + i)));
            newPages.insert(newPages.end(), added.begin(), added.end());
            before = WholeFile(path);
            std::vector<TVOZWriteStep> journalSteps;
            std::vector<int32_t> journaled;
            m->OnWriteStep = [&](TVOZWriteStep s) {
                if (s == TVOZWriteStep::JournalSync) journaled = m->Journal().Content().PageNos;
                if (s == TVOZWriteStep::JournalWrite || s == TVOZWriteStep::JournalSync) journalSteps.push_back(s);
                // Stopped once every page is in place, before the final header.
                if (s == TVOZWriteStep::FlushPages) throw EVOZException(1, "the process died");
            };
            EXPECT_NE(NativeErrorOf([&] { m->ApplyChanges(1); }), 0);
            EXPECT_EQ(journalSteps, (std::vector<TVOZWriteStep>{TVOZWriteStep::JournalWrite, TVOZWriteStep::JournalSync}));
            std::sort(journaled.begin(), journaled.end());
            for (int32_t no : {a, b, c}) EXPECT_TRUE(std::binary_search(journaled.begin(), journaled.end(), no)) << no;
            for (int32_t no : newPages)
                EXPECT_FALSE(std::binary_search(journaled.begin(), journaled.end(), no)) << no;
        }
        // Rolled back at once: the file as it was before the commit.
        EXPECT_EQ(OutsideNewPages(WholeFile(path)), OutsideNewPages(before));
        auto m = Open();
        EXPECT_FALSE(repairNeeded);
        EXPECT_EQ(OutsideNewPages(WholeFile(path)), OutsideNewPages(before));
        EXPECT_EQ(ReadFill(*m, a), 0xA0);
        EXPECT_TRUE(m->FreeSpaceManager()->GetPageUsageFromPFS(c));
    }
}

// A change of the commit that fails in a live process (an I/O error) makes
// the commit roll back at once from its journal: the file is the old one
// again, with no mark and no sound journal, and the same change then
// commits.
TEST_F(JournalTest, ACommitThatFailsIsRolledBackAtOnce) {
    Reference();
    for (int cut = 0; cut < steps && !HasFailure(); ++cut) {
        SCOPED_TRACE(testing::Message() << "failed at step " << cut);
        CreateFile();
        auto m = Open();
        Prepare(*m);
        int step = 0;
        m->OnWriteStep = [&](TVOZWriteStep) {
            if (step++ == cut) throw EVOZException(1, "disk full");
        };
        const int32_t code = NativeErrorOf([&] { m->ApplyChanges(1); });
        m->OnWriteStep = nullptr;
        if (code == 0) {
            // Only the journal's invalidation came after the commit was durable.
            EXPECT_EQ(WholeFile(path), newImage);
            continue;
        }
        EXPECT_TRUE(IsOldState(WholeFile(path)));
        EXPECT_EQ(m->LockDBHeaderCount(), 0);
        m->CancelChanges(1);
        Prepare(*m);
        m->ApplyChanges(1);
        EXPECT_EQ(ReadFill(*m, a), 0xA1);
        EXPECT_FALSE(m->FreeSpaceManager()->GetPageUsageFromPFS(c));
        m.reset();
        Open();
        EXPECT_FALSE(repairNeeded);
    }
}

// When the roll-back fails as well (the disk fails from the cut on), the
// file keeps its journal and the write state 1; whoever takes the header
// lock next (this manager or another open) rolls it back and gives the new
// page back. The session's transaction is over (its changes are not there
// to commit again) and the open that failed commits nothing more.
TEST_F(JournalTest, AFailedRollBackIsRetriedByTheNextToTakeTheHeaderLock) {
    Reference();
    for (bool sameManager : {true, false}) {
        SCOPED_TRACE(sameManager ? "the same manager" : "a new open");
        CreateFile();
        auto m = Open();
        Prepare(*m);
        bool failing = false;
        m->OnWriteStep = [&](TVOZWriteStep s) {
            if (s == TVOZWriteStep::Page) failing = true;
            if (failing) throw EVOZException(1, "the disk is gone");
        };
        EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(1); }), kClosedForWriting);
        m->OnWriteStep = nullptr;
        EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesStarted);
        EXPECT_TRUE(std::filesystem::exists(journal));
        EXPECT_FALSE(m->HasChangesToApply(1));
        m->CancelChanges(1);
        if (sameManager) {
            const int32_t count = m->GetPageCount();
            EXPECT_EQ(count, HeaderOnDisk(path).TotalPageCount);
            EXPECT_EQ(HeaderOnDisk(path).WriteChangesState, WriteChangesFinished);
            EXPECT_EQ(ReadFill(*m, a), 0xA0);
            EXPECT_FALSE(m->FreeSpaceManager()->GetPageUsageFromPFS(d));
            ChangeFilled(*m, 2, b, 0xB2);
            EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(2); }), kClosedForWriting);
            EXPECT_EQ(NativeErrorOf([&] { m->AddPage(2, ptTableRecord); }), kClosedForWriting);
            m->CancelChanges(2);
            m.reset();
            auto again = Open();
            ChangeFilled(*again, 2, b, 0xB2);
            again->ApplyChanges(2);
            EXPECT_EQ(ReadFill(*again, b), 0xB2);
        } else {
            m.reset();
            auto other = Open();
            EXPECT_FALSE(repairNeeded);
            EXPECT_EQ(ReadFill(*other, a), 0xA0);
            EXPECT_EQ(ReadFill(*other, b), 0xB0);
            EXPECT_FALSE(other->FreeSpaceManager()->GetPageUsageFromPFS(d));
        }
    }
}

// Multi-user: a writer process dies at each step of its commit; the other
// process, open all along, goes on committing without a repair and without
// 20251, and the dead writer's commit is whole or gone.
TEST_F(JournalTest, AMultiUserSurvivorRollsBackADeadWritersCommitAndGoesOn) {
    Reference();
    for (int cut = 0; cut < steps && !HasFailure(); ++cut) {
        SCOPED_TRACE(testing::Message() << "writer died at step " << cut);
        CreateFile();
        auto survivor = Open(true);
        EXPECT_EQ(ReadFill(*survivor, a), 0xA0);
        const int status = RunInChild([&] {
            auto writer = Open(true);
            Prepare(*writer);
            int step = 0;
            writer->OnWriteStep = [&](TVOZWriteStep) {
                if (step++ == cut) _exit(42);
            };
            writer->ApplyChanges(1);
            return 0;
        });
        EXPECT_EQ(status, 42);
        ChangeFilled(*survivor, 3, b, 0xB3);
        EXPECT_EQ(NativeErrorOf([&] { survivor->ApplyChanges(3); }), 0);
        const int fillA = ReadFill(*survivor, a);
        EXPECT_TRUE(fillA == 0xA0 || fillA == 0xA1) << fillA;
        EXPECT_EQ(ReadFill(*survivor, b), 0xB3);
        EXPECT_EQ(survivor->FreeSpaceManager()->GetPageUsageFromPFS(c), fillA == 0xA0);
        survivor.reset();
        auto m = Open(true);
        EXPECT_FALSE(repairNeeded);
        EXPECT_EQ(ReadFill(*m, a), fillA);
        EXPECT_EQ(ReadFill(*m, b), 0xB3);
    }
}

// A writer dies holding the journal before its commit wrote anything: the
// page it was given is marked used in the maps and nobody's. The next open,
// single-user or not, gives it back, and the file is the old one.
TEST_F(JournalTest, TheNextOpenGivesBackThePagesOfAWriterThatDiedBeforeItsCommit) {
    for (const bool multiUser : {false, true}) {
        SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
        CreateFile();
        // The child's status is the page it was given, plus 100.
        const int status = RunInChild([&] {
            auto writer = Open(true);
            Prepare(*writer);
            if (!writer->FreeSpaceManager()->GetPageUsageFromPFS(d) || d < 0 || d > 150) return 1;
            _exit(100 + d);
        });
        ASSERT_GE(status, 100);
        d = status - 100;
        ASSERT_TRUE(std::filesystem::exists(journal));
        auto m = Open(multiUser);
        EXPECT_FALSE(repairNeeded);
        EXPECT_FALSE(m->FreeSpaceManager()->GetPageUsageFromPFS(d)) << "page " << d << " is still marked used";
        EXPECT_EQ(ReadFill(*m, a), 0xA0);
        EXPECT_EQ(ReadFill(*m, c), 0xC0);
    }
}

// A file with a commit to roll back cannot be rolled back without write
// access: the open says so and reads nothing; a writable open then rolls it
// back.
TEST_F(JournalTest, AReadOnlyOpenOfAFileWithACommitToRollBackIsRefused) {
    Reference();
    CreateFile();
    {
        PowerCutDisk dead;
        auto m = Open();
        Prepare(*m);
        dead.Start({path, journal});
        m->SetFileObserver(dead.Observer());
        m->OnWriteStep = [&](TVOZWriteStep s) {
            if (s == TVOZWriteStep::FlushPages) dead.CutAt = dead.Changes();
        };
        EXPECT_NE(NativeErrorOf([&] { m->ApplyChanges(1); }), 0);
    }
    const std::vector<uint8_t> cut = WholeFile(path);
    ASSERT_NE(cut, oldImage);
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { Open(false, true); }, &message), kNeedsWritableOpen);
    EXPECT_NE(message.find("write access"), std::string::npos) << message;
    // A file without write permission opens read-only, and is refused alike.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(NativeErrorOf([&] { Open(); }), kNeedsWritableOpen);
    EXPECT_EQ(NativeErrorOf([&] { Open(true); }), kNeedsWritableOpen);
    EXPECT_EQ(WholeFile(path), cut);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Check();
    EXPECT_NO_THROW(Open(false, true));
}

// A journal that cannot be made refuses the first page a process is given
// (the journal is held from then on), before anything is written; once it
// can be made, the same changes go through.
TEST_F(JournalTest, AJournalThatCannotBeMadeRefusesTheFirstNewPageBeforeAnythingIsWritten) {
    struct Case {
        const char* why;
        std::function<void(JournalTest&)> block, unblock;
    };
    const Case cases[] = {
        {"the journal's name is taken by a folder",
         [](JournalTest& t) { std::filesystem::create_directory(t.journal); },
         [](JournalTest& t) { std::filesystem::remove(t.journal); }},
        {"the folder cannot be written",
         [](JournalTest& t) {
             std::filesystem::permissions(t.dir.Path(""), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
         },
         [](JournalTest& t) { std::filesystem::permissions(t.dir.Path(""), std::filesystem::perms::owner_all); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // The superuser writes into any folder.
        if (std::string(k.why) == "the folder cannot be written" && geteuid() == 0) continue;
        CreateFile();
        const std::vector<uint8_t> before = WholeFile(path);
        auto m = Open();
        k.block(*this);
        std::string message;
        EXPECT_EQ(NativeErrorOf([&] { Prepare(*m); }, &message), kJournalCannotBeMade);
        EXPECT_NE(message.find("-journal"), std::string::npos) << message;
        EXPECT_EQ(WholeFile(path), before);
        EXPECT_EQ(m->LockDBHeaderCount(), 0);
        k.unblock(*this);
        m->CancelChanges(1);
        Prepare(*m);
        m->ApplyChanges(1);
        m.reset();
        auto again = Open();
        EXPECT_EQ(ReadFill(*again, a), 0xA1);
        EXPECT_EQ(ReadFill(*again, d), 0xD1);
        EXPECT_FALSE(again->FreeSpaceManager()->GetPageUsageFromPFS(c));
    }
}

// A file asking for repair with no journal to explain it (damage) refuses
// commits as before; a stale journal (its commit finished) is never
// applied, nor is a torn one.
TEST_F(JournalTest, OnlyASoundJournalOfTheCutCommitIsApplied) {
    Reference();
    const std::vector<uint8_t> committed = newImage;
    // A journal whose commit finished: the header's State is one above it.
    CreateFile();
    std::vector<uint8_t> staleJournal;
    {
        auto m = Open();
        Prepare(*m);
        m->OnWriteStep = [&](TVOZWriteStep s) {
            if (s == TVOZWriteStep::JournalInvalidate) staleJournal = WholeFile(journal);
        };
        m->ApplyChanges(1);
    }
    ASSERT_FALSE(staleJournal.empty());
    {
        std::ofstream out(journal, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(staleJournal.data()), std::streamsize(staleJournal.size()));
    }
    EXPECT_EQ(WholeFile(path), committed);
    Open();
    EXPECT_FALSE(repairNeeded);
    EXPECT_EQ(WholeFile(path), committed);

    // The same journal with its head torn: not applied, and the file's
    // mark (a write state 1 put there by hand) stays the mark.
    staleJournal[20] ^= 0xFF;
    {
        std::ofstream out(journal, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(staleJournal.data()), std::streamsize(staleJournal.size()));
    }
    voztest::WriteBytes(path, 42, {WriteChangesStarted});
    auto m = Open();
    EXPECT_TRUE(repairNeeded);
    ChangeFilled(*m, 1, a, 0xA5);
    EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(1); }), kRepairNeededRefusal);
}

}  // namespace
}  // namespace voz_journal_test
