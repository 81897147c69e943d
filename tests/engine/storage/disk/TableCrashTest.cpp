// A writer process killed with SIGKILL at random moments while it inserts
// and updates rows with BLOB values through the disk database and the disk
// table. The writer tells the test what it is about to change, then, once
// the commit returned, that the change is done. After each kill the file
// opens (a file that asks for repair is repaired the way the database
// repairs one: counters and record page index first, then every readable
// row copied into a new file) and must hold every acknowledged row with its
// last acknowledged PHOTO; the one change in flight may be there or not.
// Commits write their pages in place, so a commit cut short can leave the
// row of its change naming PHOTO pages it never wrote: the repair keeps
// that one row as it reads or leaves it out, and every other row is exact.
// The record page index, both indexes and the free-space map agree with
// the rows found.
//
// The seed is fixed and printed with every failure; the moments of the
// kills still depend on the machine, so the test asserts the property, not
// how often each outcome happens.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DiskDatabaseFixture.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZDiskTable.h"
#include "engine/storage/btree/VOZBTreeRecordIndex.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "tests/support/OtherProcess.h"

namespace voz_tablecrash_test {
namespace {

using namespace voz;
using voz_diskdb_test::TestSession;
using voz_test::FakeCursor;

constexpr uint32_t kSeed = 20261213;
constexpr int kKills = 200;
// Small pages: values span several of them and the trees split early.
constexpr int32_t kPageSize = 1024;
// Past this many rows the writer only updates.
constexpr int32_t kRows = 60;
constexpr int32_t kNameField = 1, kPhotoField = 2;

std::string Name(int32_t Id, uint32_t Version) {
    char text[32];
    std::snprintf(text, sizeof text, "r%04dv%07u", Id, Version);
    return text;
}

// The PHOTO of a row at a version: NULL, a few bytes, about a page or
// several pages; repetitive (it shrinks under ZLIB) or noise.
std::vector<uint8_t> Photo(int32_t Id, uint32_t Version) {
    std::mt19937 random(static_cast<uint32_t>(Id) * 7919u + Version * 104729u);
    const uint32_t kind = random() % 8;
    size_t size = 0;
    if (kind == 0)
        size = 0;
    else if (kind <= 2)
        size = 1 + random() % 200;
    else if (kind <= 4)
        size = 600 + random() % 1200;
    else
        size = 2000 + random() % 7000;
    std::vector<uint8_t> bytes(size);
    const bool noise = random() % 2 == 0;
    for (size_t i = 0; i < size; ++i)
        bytes[i] = noise ? static_cast<uint8_t>(random()) : static_cast<uint8_t>("PHOTO-"[i % 6] + Id % 7 + Version % 5);
    return bytes;
}

// What the writer says through its pipe. A write of this size to a pipe is
// whole or not at all.
enum MessageKind : uint32_t { mkIntent = 1, mkDone = 2, mkFailed = 3 };
struct Message {
    uint32_t Kind = 0;
    int32_t Id = 0;
    uint32_t Version = 0;
    int32_t PageNo = 0;  // the record id of a done change; the code of a failure
    int32_t ItemNo = 0;
};

struct Row {
    uint32_t Version = 0;
    TVOZPageItemID RecordID;
    // The PHOTO a repair kept in place of the version's (see CheckRows).
    std::optional<std::vector<uint8_t>> Photo;
};
using Rows = std::map<int32_t, Row>;

// One open of the file: its database data, a single-user session, a cursor
// on table T (ID Integer, NAME String 20, PHOTO BLOB under ZLIB) and the
// table. Everything goes in reverse order when it goes.
class OpenFile {
public:
    explicit OpenFile(const std::u16string& Path) : session(db, false) {
        db.SetDatabaseName(Path);
        session.SetConnected(true);
    }
    ~OpenFile() {
        if (table) {
            table->ClearBlobsCacheInRecordBuffer(record.data());
            table->CloseTable(cursor.get());
            table->FreeIfNoCursorsConnected();
        }
        session.SetConnected(false);
    }

    static std::unique_ptr<FakeCursor> NewCursor(TVOZBaseSession& Session) {
        auto c = std::make_unique<FakeCursor>();
        c->SetTableName("T");
        c->SetSession(&Session);
        c->AddField("ID", aftInteger);
        c->AddField("NAME", aftString, 20);
        TVOZFieldDef* photo = c->AddField("PHOTO", aftBlob);
        photo->SetBLOBCompressionAlgorithm(acaZLIB);
        photo->SetBLOBCompressionMode(6);
        c->Layout();
        return c;
    }

    // Table T with a unique primary index on ID and an index on NAME.
    void CreateTable() {
        auto c = NewCursor(session);
        auto* t = static_cast<TVOZDiskTableData*>(db.CreateTableData(c.get()));
        TVOZFieldDefs fields;
        fields.Assign(*c->FieldDefs());
        TVOZIndexDefs indexes;
        TVOZIndexDef* pk = indexes.AddCreated();
        pk->SetName("PK_T");
        pk->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
        pk->SetUnique(true);
        pk->SetPrimary(true);
        TVOZIndexDef* byName = indexes.AddCreated();
        byName->SetName("T_NAME");
        byName->AssignByNames({"NAME"}, {"ASC"}, {"CASE"});
        TVOZConstraintDefs constraints;
        t->CreateTable(c.get(), fields, indexes, constraints);
        db.FreeTableData(t);
    }

    // Repairing: the counters and the record page index are checked and
    // rebuilt as the table opens, in a file that asks for repair.
    void OpenTable(bool Repairing = false) {
        if (Repairing) db.DiskPageManager()->SetRepairMode(true);
        cursor = NewCursor(session);
        cursor->SetIsRepairing(Repairing);
        table = static_cast<TVOZDiskTableData*>(db.FindOrCreateTableData(cursor.get()));
        table->OpenTable(cursor.get());
        table->InitCursor(cursor.get());
        record.assign(static_cast<size_t>(cursor->RecordSize()) + 64, 0);
        edit.assign(record.size(), 0);
        cursor->SetCurrentRecordBuffer(record.data());
        cursor->SetEditRecordBuffer(edit.data());
    }

    const TVOZFieldDefs& Defs() const { return table->FieldManager()->FieldDefs(); }
    int32_t SessionID() const { return session.SessionID(); }

    void SetName(const std::string& Text) {
        char text[64] = {};
        std::memcpy(text, Text.data(), std::min<size_t>(Text.size(), 20));
        SetFieldData(kNameField, Defs(), text, record.data());
    }
    void SetPhoto(bool Inserting, const std::vector<uint8_t>& Bytes) {
        if (Inserting && Bytes.empty()) {
            SetFieldData(kPhotoField, Defs(), nullptr, record.data());
            return;
        }
        std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), Inserting, kPhotoField, bomWrite));
        if (!Bytes.empty()) s->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        // As the cursor's stream marks a value emptied through it.
        s->SetModified(true);
        table->WriteBLOBFieldToRecordBuffer(cursor.get(), kPhotoField, s.get());
    }

    void Insert(int32_t Id, uint32_t Version) {
        std::memset(record.data(), 0, record.size());
        SetFieldData(0, Defs(), &Id, record.data());
        SetName(Name(Id, Version));
        SetPhoto(true, Photo(Id, Version));
        TVOZCursor* c = cursor.get();
        if (!table->InsertRecord(c)) throw rtl::Exception("insert refused");
        table->ClearBlobsCacheInRecordBuffer(record.data());
    }
    void Update(const TVOZPageItemID& RecordID, int32_t Id, uint32_t Version) {
        cursor->CurrentRecordID = RecordID;
        cursor->FirstPosition = cursor->LastPosition = false;
        if (table->GetRecordBuffer(cursor.get(), grmCurrent) != grrOK) throw rtl::Exception("record not found");
        if (IdInBuffer() != Id) throw rtl::Exception("another record at the id");
        std::memcpy(edit.data(), record.data(), record.size());
        SetName(Name(Id, Version));
        SetPhoto(false, Photo(Id, Version));
        if (!table->UpdateRecord(cursor.get())) throw rtl::Exception("update refused");
        table->ClearBlobsCacheInRecordBuffer(record.data());
    }

    int32_t IdInBuffer() {
        int32_t id = 0;
        GetFieldData(0, Defs(), &id, record.data());
        return id;
    }
    std::string NameInBuffer() {
        char text[64] = {};
        GetFieldData(kNameField, Defs(), text, record.data());
        return std::string(text, strnlen(text, 20));
    }
    std::vector<uint8_t> PhotoInBuffer() {
        std::unique_ptr<TVOZStream> s(table->InternalCreateBlobStream(cursor.get(), false, kPhotoField, bomRead));
        std::vector<uint8_t> bytes(static_cast<size_t>(s->Size()));
        if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        return bytes;
    }
    // The stored id of the PHOTO in the buffer (page 0 or -1: none).
    TVOZPageItemID PhotoID() {
        TVOZPageItemID id;
        TVOZDiskBLOBCache* cache = nullptr;
        table->BlobManager()->GetBlobInfo(record.data(), kPhotoField, id, cache);
        return id;
    }

    TVOZDiskDatabaseData db;
    TestSession session;
    std::unique_ptr<FakeCursor> cursor;
    TVOZDiskTableData* table = nullptr;
    std::vector<uint8_t> record, edit;
};

// A row as read back, with the pages its PHOTO starts on.
struct FoundRow {
    int32_t Id = 0;
    std::string Name;
    std::vector<uint8_t> Photo;
    TVOZPageItemID RecordID;
    TVOZPageItemID PhotoID;
};

// Every record in physical order. A repair may find the one record whose
// change was cut short pointing to a PHOTO whose pages were never written:
// the repair's copy leaves that record out (Dropped gets its id), as it
// skips every damaged part.
std::vector<FoundRow> ReadAll(OpenFile& f, int32_t MayBeDamaged = 0, int32_t* Dropped = nullptr) {
    std::vector<FoundRow> rows;
    TVOZCursor* c = f.cursor.get();
    c->FirstPosition = true;
    c->LastPosition = false;
    while (f.table->GetRecordBuffer(c, grmNext) == grrOK) {
        FoundRow r;
        r.Id = f.IdInBuffer();
        r.Name = f.NameInBuffer();
        r.RecordID = c->CurrentRecordID;
        r.PhotoID = f.PhotoID();
        try {
            r.Photo = f.PhotoInBuffer();
        } catch (const EVOZException& e) {
            f.table->ClearBlobsCacheInRecordBuffer(f.record.data());
            if (r.Id != MayBeDamaged || !Dropped) throw;
            *Dropped = r.Id;
            continue;
        }
        f.table->ClearBlobsCacheInRecordBuffer(f.record.data());
        rows.push_back(std::move(r));
    }
    return rows;
}

uint32_t VersionOf(const FoundRow& r) {
    int32_t id = 0;
    uint32_t version = 0;
    if (std::sscanf(r.Name.c_str(), "r%dv%u", &id, &version) != 2 || id != r.Id) return 0;
    return version;
}

// The rows found against what the writer acknowledged (Acked) and the one
// change it had announced but not acknowledged (Pending, Id 0 for none).
// Gives the rows the file holds now.
//
// After a repair (Repaired), the row of the change cut short is as the cut
// commit left it: a NAME of either version, and a PHOTO of either version
// or of whatever the PHOTO pages held that the commit had not yet written.
// The repair keeps what it can read (the next checks expect those bytes) or
// leaves the row out (Dropped). Every other row must be exact.
struct RowsCheck {
    Rows Now;
    int Torn = 0;  // rows in flight that a repair kept with a PHOTO of neither version
};
RowsCheck CheckRows(const std::vector<FoundRow>& Found, const Rows& Acked, const Message& Pending,
                    bool Repaired = false, int32_t Dropped = 0) {
    RowsCheck result;
    Rows& now = result.Now;
    for (const FoundRow& r : Found) {
        const uint32_t version = VersionOf(r);
        auto acked = Acked.find(r.Id);
        const bool wasAcked = acked != Acked.end() && version == acked->second.Version;
        const bool inFlight = Pending.Id == r.Id && Pending.Version == version;
        Row row{version, r.RecordID, {}};
        EXPECT_EQ(r.Name, Name(r.Id, version)) << "a NAME that no change wrote";
        EXPECT_TRUE(wasAcked || inFlight) << "row " << r.Id << " holds version " << version << ", acknowledged "
                                          << (acked != Acked.end() ? acked->second.Version : 0) << ", in flight "
                                          << Pending.Id << "/" << Pending.Version;
        const std::vector<uint8_t> expected =
            wasAcked && acked->second.Photo ? *acked->second.Photo : Photo(r.Id, version);
        if (Repaired && Pending.Id == r.Id) {
            if (r.Photo != expected) {
                row.Photo = r.Photo;
                ++result.Torn;
            }
        } else {
            EXPECT_TRUE(r.Photo == expected) << "row " << r.Id << " version " << version << ": a PHOTO of "
                                             << r.Photo.size() << " bytes, not the " << expected.size()
                                             << " its version has; in flight " << Pending.Id << "/"
                                             << Pending.Version;
            if (wasAcked) row.Photo = acked->second.Photo;
        }
        EXPECT_TRUE(now.emplace(r.Id, row).second) << "row " << r.Id << " twice";
    }
    for (const auto& [id, row] : Acked) {
        if (id == Dropped) continue;
        EXPECT_TRUE(now.count(id)) << "acknowledged row " << id << " version " << row.Version << " is gone";
    }
    return result;
}

// Every page the rows, their PHOTOs and the indexes stand on is in use by
// the free-space map. Pages in use that nothing reaches (a change cut short
// before its commit) are not counted against it.
class PagesReached {
public:
    void Add(int32_t PageNo) { pages.insert(PageNo); }
    void ExpectAllInUse(TVOZDiskPageManager& Pages) {
        for (int32_t no : pages) {
            EXPECT_LT(no, Pages.GetPageCount()) << "page " << no << " past the end of the file";
            if (no < Pages.GetPageCount()) {
                EXPECT_TRUE(Pages.FreeSpaceManager()->GetPageUsageFromPFS(no)) << "page " << no << " is in use but free";
            }
        }
    }

private:
    std::set<int32_t> pages;
};

// Each index of T passes its integrity check and lists every row once, in
// its order.
void CheckIndexes(OpenFile& f, const std::vector<FoundRow>& Found, PagesReached& Reached) {
    std::map<std::pair<int32_t, int32_t>, const FoundRow*> byRecord;
    for (const FoundRow& r : Found) byRecord[{r.RecordID.PageNo, r.RecordID.PageItemNo}] = &r;
    TVOZBaseIndexManager* indexes = f.table->IndexManager();
    ASSERT_EQ(indexes->IndexDefs().GetCount(), 2);
    for (int32_t i = 0; i < indexes->IndexDefs().GetCount(); ++i) {
        TVOZIndexDef* def = indexes->IndexDefs().GetIndexDef(i);
        SCOPED_TRACE(def->Name());
        auto* index = dynamic_cast<TVOZBTreeRecordIndex*>(indexes->OpenIndex(def->ObjectID()));
        ASSERT_NE(index, nullptr);
        {
            TVOZBTreePage views(f.table->PageManager(), index->KeyRef());
            TVOZBTreePageHold root(views);
            views.GetIndexPage(f.SessionID(), def->RootPageNo(), root.Ptr());
            TVOZKeyPath path;
            root->CheckIntegrity(f.SessionID(), path);
        }
        Reached.Add(def->RootPageNo());
        std::vector<const FoundRow*> listed;
        TVOZKeyPath at;
        if (index->GetFirstPosition(f.SessionID(), at)) {
            do {
                for (int32_t level = 0; level < at.Count; ++level) Reached.Add(at.Items[static_cast<size_t>(level)].PageNo);
                TVOZPageItemID id;
                index->GetRecordID(f.SessionID(), at, id);
                auto it = byRecord.find({id.PageNo, id.PageItemNo});
                ASSERT_NE(it, byRecord.end()) << "an entry for no record: " << id.PageNo << "/" << id.PageItemNo;
                listed.push_back(it->second);
            } while (index->GetNextPosition(f.SessionID(), at));
        }
        ASSERT_EQ(listed.size(), Found.size());
        std::set<const FoundRow*> once(listed.begin(), listed.end());
        EXPECT_EQ(once.size(), Found.size()) << "a record listed twice";
        for (size_t k = 1; k < listed.size(); ++k) {
            if (def->Name() == "PK_T") {
                EXPECT_LT(listed[k - 1]->Id, listed[k]->Id);
            } else {
                EXPECT_LE(listed[k - 1]->Name, listed[k]->Name);
            }
        }
    }
}

class TableCrashTest : public ::testing::Test {
protected:
    void SetUp() override { CreateFile(path); }

    void CreateFile(const std::u16string& Path) {
        TVOZDiskDatabaseData creator;
        creator.SetDatabaseName(Path);
        creator.SetPageSize(kPageSize);
        creator.SetPageCountInExtent(8);
        creator.CreateDatabase();
        OpenFile f(Path);
        f.CreateTable();
    }

    // Forks a writer that starts from the rows the file holds, announces
    // each change, makes it (committed on its own) and reports it done.
    pid_t StartWriter(uint32_t Seed, int& ReadFd) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        const pid_t pid = voztest::ForkOtherProcess();
        if (pid != 0) {
            close(fds[1]);
            ReadFd = fds[0];
            return pid;
        }
        close(fds[0]);
        std::mt19937 random(Seed);
        auto say = [&](const Message& m) {
            if (write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(2);
        };
        try {
            OpenFile f(path);
            f.OpenTable();
            // Short pauses between the steps of each commit, so that kills
            // land in every one of them.
            f.db.DiskPageManager()->OnWriteStep = [&](TVOZWriteStep) {
                if (random() % 4 == 0) usleep(random() % 400);
            };
            Rows rows = model;
            int32_t nextId = rows.empty() ? 1 : rows.rbegin()->first + 1;
            for (;;) {
                const bool insert = rows.empty() || (static_cast<int32_t>(rows.size()) < kRows && random() % 3 != 0);
                Message m;
                m.Kind = mkIntent;
                if (insert) {
                    m.Id = nextId++;
                    m.Version = 1;
                } else {
                    auto it = rows.begin();
                    std::advance(it, random() % rows.size());
                    m.Id = it->first;
                    m.Version = it->second.Version + 1;
                }
                say(m);
                if (insert) {
                    f.Insert(m.Id, m.Version);
                    rows[m.Id] = Row{m.Version, f.cursor->CurrentRecordID, {}};
                } else {
                    f.Update(rows[m.Id].RecordID, m.Id, m.Version);
                    rows[m.Id].Version = m.Version;
                }
                m.Kind = mkDone;
                m.PageNo = rows[m.Id].RecordID.PageNo;
                m.ItemNo = rows[m.Id].RecordID.PageItemNo;
                say(m);
                // Time between changes, so that kills land outside commits
                // as well.
                if (random() % 2 == 0) usleep(random() % 3000);
            }
        } catch (const EVOZException& e) {
            std::fprintf(stderr, "writer: %d %s\n", e.NativeError, e.what());
            say(Message{mkFailed, 0, 0, e.NativeError, 0});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writer: %s\n", e.what());
            say(Message{mkFailed, 0, 0, -1, 0});
        }
        _exit(3);
    }

    // Everything the dead writer said, in order: the acknowledged changes
    // go into Acked; the change announced last and not acknowledged is
    // Pending.
    static void Drain(int Fd, Rows& Acked, Message& Pending, int& Done, int32_t& Failure) {
        Pending = Message{};
        Message m;
        size_t have = 0;
        for (;;) {
            const ssize_t n = read(Fd, reinterpret_cast<char*>(&m) + have, sizeof m - have);
            if (n <= 0) break;
            have += static_cast<size_t>(n);
            if (have < sizeof m) continue;
            have = 0;
            if (m.Kind == mkIntent) {
                Pending = m;
            } else if (m.Kind == mkDone) {
                Acked[m.Id] = Row{m.Version, TVOZPageItemID{m.PageNo, static_cast<uint16_t>(m.ItemNo)}, {}};
                Pending = Message{};
                ++Done;
            } else {
                Failure = m.PageNo == 0 ? -1 : m.PageNo;
            }
        }
    }

    // The checks of a file that opened without asking for repair.
    void CheckFile(const Message& Pending) {
        SCOPED_TRACE("check");
        OpenFile f(path);
        ASSERT_FALSE(f.session.RepairNeeded());
        f.OpenTable();
        const std::vector<FoundRow> found = ReadAll(f);
        model = CheckRows(found, model, Pending).Now;
        EXPECT_EQ(f.table->InternalGetRecordCount(f.cursor.get()), static_cast<int64_t>(found.size()));
        EXPECT_NO_THROW(f.table->ValidateRecordPageIndex(f.cursor.get()));
        PagesReached reached;
        CheckIndexes(f, found, reached);
        for (const FoundRow& r : found) {
            reached.Add(r.RecordID.PageNo);
            if (r.PhotoID.PageNo > 0) reached.Add(r.PhotoID.PageNo);
        }
        reached.ExpectAllInUse(*f.db.DiskPageManager());
    }

    // The repair of a file whose commit was cut short: the table's counters
    // and record page index are repaired as it opens, then every row is
    // read and copied into a new file, which takes the old one's place.
    void Repair(const Message& Pending) {
        SCOPED_TRACE("repair");
        const std::u16string newPath = dir.WidePath("repaired.voz");
        CreateFile(newPath);
        std::vector<FoundRow> found;
        int32_t dropped = 0;
        {
            OpenFile f(path);
            ASSERT_TRUE(f.session.RepairNeeded());
            f.OpenTable(/*Repairing=*/true);
            EXPECT_NO_THROW(f.table->ValidateRecordPageIndex(f.cursor.get()));
            found = ReadAll(f, Pending.Id, &dropped);
        }
        const RowsCheck check = CheckRows(found, model, Pending, true, dropped);
        model = check.Now;
        torn += check.Torn;
        if (dropped != 0) ++drops;
        {
            OpenFile to(newPath);
            to.OpenTable();
            to.session.StartTransaction();
            for (const FoundRow& r : found) {
                std::memset(to.record.data(), 0, to.record.size());
                SetFieldData(0, to.Defs(), &r.Id, to.record.data());
                to.SetName(r.Name);
                to.SetPhoto(true, r.Photo);
                TVOZCursor* c = to.cursor.get();
                ASSERT_TRUE(to.table->InsertRecord(c));
                to.table->ClearBlobsCacheInRecordBuffer(to.record.data());
                model[r.Id].RecordID = c->CurrentRecordID;
            }
            to.session.Commit(false);
        }
        std::filesystem::rename(dir.Path("repaired.voz"), dir.Path("db.voz"));
    }

    voztest::TempFolder dir;
    std::u16string path = dir.WidePath("db.voz");
    Rows model;  // the rows the file holds, as far as the test knows
    int drops = 0;  // rows in flight that a repair left out
    int torn = 0;   // rows in flight that a repair kept with a PHOTO of neither version
};

TEST_F(TableCrashTest, WriterKilledAtRandomLosesNoAcknowledgedRow) {
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed);
    int repairs = 0, done = 0;
    for (int round = 0; round < kKills && !HasFailure(); ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        int fd = -1;
        const pid_t pid = StartWriter(random(), fd);
        usleep(2000 + random() % 30000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        Message pending;
        int32_t failure = 0;
        Drain(fd, model, pending, done, failure);
        close(fd);
        ASSERT_EQ(failure, 0) << "the writer failed";

        bool repairNeeded = false;
        {
            OpenFile f(path);
            repairNeeded = f.session.RepairNeeded();
        }
        if (repairNeeded) {
            ++repairs;
            Repair(pending);
            if (HasFailure()) break;
            CheckFile(Message{});
        } else {
            CheckFile(pending);
        }
    }
    RecordProperty("repairs", repairs);
    RecordProperty("changes", done);
    RecordProperty("rows", static_cast<int>(model.size()));
    RecordProperty("drops", drops);
    RecordProperty("torn", torn);
}

}  // namespace
}  // namespace voz_tablecrash_test
