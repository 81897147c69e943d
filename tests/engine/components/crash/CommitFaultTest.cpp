// Commits through the database and table components on a disk that fails:
// an I/O error at any read, write, size change or flush of the database
// file or its journal during a commit, once or from then on, and a full
// disk at any write. The caller gets an engine error; the file, as a copy
// taken right then and reopened shows it, holds the last acknowledged
// commit, with no repair; the transaction keeps all its changes, so that
// the same Commit asked again once the disk is well stores all of them, or
// none; and the next commit succeeds without a repair.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "tests/engine/components/crash/CommitKillFixture.h"
#include "tests/engine/storage/FaultyDisk.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/support/EngineErrors.h"

namespace voz_commit_fault {
namespace {

using namespace voz_commit_kill;
using voztest::FaultyDisk;
using TLasting = FaultyDisk::TLasting;

// Commits before the faulted one: enough rows that it writes a dozen pages
// and more (records, BLOBs, three indexes).
constexpr uint32_t kPriorCommits = 30;
// A commit failed and so did its roll-back: the open commits nothing more.
constexpr int32_t kClosedForWriting = 20015;
using voz_test::NativeErrorOf;

// What became of one faulted commit.
struct Outcome {
    bool Raised = false;
    int32_t Code = 0;
    std::string Text;
    // The commit the file holds at the end, after the retry and the next
    // commit.
    uint32_t Final = 0;
};

// How the faulted commits went, for the failure message and the report.
struct Tally {
    int Cases = 0, Raised = 0, RetriedWhole = 0, GivenUp = 0, Closed = 0, Masked = 0, Wrong = 0, WholeAtError = 0;
    std::string Text() const {
        std::ostringstream s;
        s << Cases << " faulted commits: " << Raised << " raised (" << RetriedWhole << " stored whole by the retry, "
          << GivenUp << " ended with nothing stored, " << Closed
          << " closed the open for writing, the reopen keeping the commit whole or undoing it; " << WholeAtError
          << " held the faulted commit whole at the error, its roll-back failing too), " << Masked
          << " got past the fault, " << Wrong << " wrong";
        return s.str();
    }
};

class CommitFaults : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Password = GetParam();
        Base = Dir.Path("base.vdb");
        Work = Dir.Path("work.vdb");
        Snap = Dir.Path("snap.vdb");
        CreateCommitFile(Base, Password);
        CommitHistory(Base, Password, "CommitFaultBase", kPriorCommits, Model);
    }

    void FreshWorkFile() {
        RemoveCommitFile(Work);
        std::filesystem::copy_file(Base, Work);
    }

    // The file and whatever lies beside it, as they stand now, copied and
    // reopened: what a crash right now would leave.
    CommitReadBack ReadCopy() {
        RemoveCommitFile(Snap);
        const std::filesystem::path work(Work);
        for (const auto& entry : std::filesystem::directory_iterator(work.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(work.filename().string(), 0) == 0)
                std::filesystem::copy_file(entry.path(),
                                           Snap + name.substr(work.filename().string().size()));
        }
        return ReadCommitFile(Snap, Password);
    }

    // The steps the commit of commit kPriorCommits + 1 offers the disk.
    std::vector<FaultyDisk::TStep> StepsOfTheCommit() {
        FreshWorkFile();
        auto db = CommitDatabase(Work, Password, "CommitFaultCount");
        db->Open();
        CommitWriter writer(*db);
        writer.Change(kPriorCommits + 1, Model.After(kPriorCommits));
        FaultyDisk disk;
        writer.Pages().SetFileFault(disk.Hook());
        disk.Start();
        db->Commit();
        writer.Pages().SetFileFault(nullptr);
        PageSize = writer.Pages().PageSize();
        return disk.Steps;
    }

    // Commit kPriorCommits + 1 with its Step-th step failed so; then the
    // checks of the file at the error, the retry, one more commit, and the
    // reopen at the end.
    Outcome RunFaulted(int Step, int Error, TLasting Lasting, Tally& T) {
        Outcome out;
        FreshWorkFile();
        {
            auto db = CommitDatabase(Work, Password, "CommitFaultWriter");
            db->Open();
            auto writer = std::make_unique<CommitWriter>(*db);
            writer->Change(kPriorCommits + 1, Model.After(kPriorCommits));
            FaultyDisk disk;
            writer->Pages().SetFileFault(disk.Hook());
            disk.Start();
            disk.Arm(Step, Error, Lasting);
            try {
                db->Commit();
            } catch (const EVOZException& e) {
                out.Raised = true;
                out.Code = e.NativeError;
                out.Text = e.what();
            } catch (const std::exception& e) {
                out.Raised = true;
                out.Text = e.what();
            }
            disk.Clear();
            writer->Pages().SetFileFault(nullptr);
            ++T.Cases;
            uint32_t acknowledged = kPriorCommits;
            if (!out.Raised) {
                ++T.Masked;
                acknowledged = kPriorCommits + 1;
                EXPECT_GT(disk.Failed, 0) << "the fault was never met";
            } else {
                ++T.Raised;
                EXPECT_GT(out.Code, 0) << "not an engine error: " << out.Text;
                // Right at the error, a crash would leave the last
                // acknowledged commit.
                const CommitReadBack copy = ReadCopy();
                EXPECT_FALSE(copy.RepairNeeded) << "a copy taken at the error asks for repair";
                for (const std::string& p : copy.Problems) ADD_FAILURE() << "at the error: " << p;
                // Or, where the roll-back could not be written either (the
                // disk failing from the final header's flush on), the
                // faulted commit whole: its retry then writes the same
                // pages again.
                const CommitVerdict atError = JudgeRows(copy.Rows, kPriorCommits, Model);
                EXPECT_TRUE(atError.Commit == kPriorCommits ||
                            (atError.Commit == kPriorCommits + 1 && Lasting == TLasting::FromThenOn))
                    << "at the error: " << atError.Difference;
                if (atError.Commit == kPriorCommits + 1) ++T.WholeAtError;
                // The transaction holds all its changes to commit again, or
                // is over. Where its roll-back failed too, nothing more is
                // committed on this open (a retry never says it stored what
                // it did not); the reopen keeps the commit whole or undoes
                // it, and says which.
                if (out.Code == kClosedForWriting) {
                    if (db->InTransaction()) {
                        EXPECT_EQ(NativeErrorOf([&] { db->Commit(); }), kClosedForWriting);
                        db->Rollback();
                    }
                    writer.reset();
                    db->Close();
                    const CommitReadBack settled = ReadCommitFile(Work, Password);
                    EXPECT_FALSE(settled.RepairNeeded);
                    const CommitVerdict v = JudgeRows(settled.Rows, kPriorCommits, Model);
                    EXPECT_TRUE(v.Difference.empty()) << "at the reopen: " << v.Difference;
                    if (v.Difference.empty()) acknowledged = v.Commit;
                    db->Open();
                    writer = std::make_unique<CommitWriter>(*db);
                    ++T.Closed;
                } else if (db->InTransaction()) {
                    try {
                        db->Commit();
                        acknowledged = kPriorCommits + 1;
                        ++T.RetriedWhole;
                    } catch (const std::exception& e) {
                        ADD_FAILURE() << "the retry on a well disk raised: " << e.what();
                        if (db->InTransaction()) db->Rollback();
                    }
                } else {
                    ++T.GivenUp;
                }
            }
            // The next commit goes through without a repair.
            try {
                writer->Commit(acknowledged + 1, Model.After(acknowledged));
                ++acknowledged;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the next commit raised: " << e.what();
            }
            out.Final = acknowledged;
            db->Close();
        }
        const CommitReadBack back = ReadCommitFile(Work, Password);
        EXPECT_TRUE(back.Opened);
        EXPECT_FALSE(back.RepairNeeded) << "the reopen asks for repair";
        for (const std::string& p : back.Problems) ADD_FAILURE() << p;
        const CommitVerdict v = JudgeRows(back.Rows, out.Final, Model);
        EXPECT_EQ(v.Commit, out.Final) << v.Difference;
        if (!back.Problems.empty() || back.RepairNeeded || v.Commit != out.Final) ++T.Wrong;
        return out;
    }

    voztest::TempFolder Dir;
    std::string Password;
    std::string Base;
    std::string Work;
    std::string Snap;
    uint16_t PageSize = 0;
    CommitModel Model;
};

// The commit fails at each of its page writes in turn (an I/O error at that
// write), and Commit is asked again once the disk is well: all of the
// transaction is stored, indexes equal to the scan and every BLOB value
// whole, or the caller is told and nothing is.
TEST_P(CommitFaults, ACommitRetriedAfterAFailedPageWriteStoresAllOfItOrNothing) {
    const std::vector<FaultyDisk::TStep> steps = StepsOfTheCommit();
    Tally tally;
    int pageWrites = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const FaultyDisk::TStep& s = steps[i];
        if (s.File != Work || s.Kind != TVOZFileCall::Write || s.Count != PageSize) continue;
        if (i > 0 && steps[i - 1] == s) continue;
        ++pageWrites;
        SCOPED_TRACE("page write " + std::to_string(pageWrites) + " (step " + std::to_string(i) + ")");
        const Outcome o = RunFaulted(static_cast<int>(i), EIO, TLasting::Once, tally);
        EXPECT_TRUE(o.Raised) << "a failed page write reported as stored";
    }
    EXPECT_GE(pageWrites, 10) << "the commit should write a dozen pages and more";
    EXPECT_EQ(tally.Wrong, 0) << tally.Text();
    RecordProperty("outcome", tally.Text());
}

// Every step of the commit failed in turn: an I/O error once (the step and
// its immediate repetitions) and from then on (the disk gone until the test
// heals it), and a full disk at every write.
TEST_P(CommitFaults, AnIOErrorOrAFullDiskAtAnyStepOfACommitLosesNothingAndNeedsNoRepair) {
    const std::vector<FaultyDisk::TStep> steps = StepsOfTheCommit();
    Tally tally;
    int covered = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const FaultyDisk::TStep& s = steps[i];
        if (i > 0 && steps[i - 1] == s) continue;
        ++covered;
        struct Fault {
            int Error;
            TLasting Lasting;
        };
        std::vector<Fault> faults = {{EIO, TLasting::Once}, {EIO, TLasting::FromThenOn}};
        if (s.Kind == TVOZFileCall::Write) faults.push_back({ENOSPC, TLasting::Once});
        for (const Fault& f : faults) {
            SCOPED_TRACE("step " + std::to_string(i) + " of " + s.File + " kind " + std::to_string(s.Kind) +
                         " error " + std::to_string(f.Error) +
                         (f.Lasting == TLasting::Once ? " once" : " from then on"));
            const Outcome o = RunFaulted(static_cast<int>(i), f.Error, f.Lasting, tally);
            // A flush that failed is never taken for one that succeeded.
            if (s.Kind == TVOZFileCall::Sync && s.File == Work) {
                EXPECT_TRUE(o.Raised) << "a failed flush of the file reported as a commit";
            }
        }
    }
    EXPECT_GT(covered, 20);
    EXPECT_EQ(tally.Wrong, 0) << tally.Text();
    RecordProperty("calls", covered);
    RecordProperty("outcome", tally.Text());
    std::printf("%s: %d calls of the commit, %s\n", GetParam()[0] ? "encrypted" : "plain", covered,
                tally.Text().c_str());
}

// A bulk insert runs into a full disk, in one transaction and with every
// row its own commit: the insert that meets it fails with an engine error,
// every row acknowledged before it stays, nothing else does, and once
// there is room again the file takes the next commit with no repair.
TEST_P(CommitFaults, ABulkInsertIntoAFullDiskFailsCleanlyAndTheFileStaysUsable) {
    for (const bool transaction : {true, false}) {
        SCOPED_TRACE(transaction ? "one transaction" : "a commit per row");
        FreshWorkFile();
        std::vector<int32_t> acknowledged;
        {
            auto db = CommitDatabase(Work, Password, "CommitFaultBulk");
            db->Open();
            CommitWriter writer(*db);
            auto t = CommitTable(db->DatabaseName(), kTable);
            t->Open();
            FaultyDisk disk;
            disk.Start();
            std::error_code ec;
            disk.Room = static_cast<int64_t>(std::filesystem::file_size(Work, ec)) + (256 << 10);
            writer.Pages().SetFileFault(disk.Hook());
            if (transaction) db->StartTransaction();
            int32_t code = 0;
            std::vector<int32_t> posted;
            for (int32_t id = 100001; id < 110000 && code == 0; ++id) {
                try {
                    const CommitRow row = RowOf(id, 0);
                    t->Append();
                    t->FieldByName("ID").SetAsInteger(id);
                    t->FieldByName("CODE").SetAsString(row.Code);
                    t->FieldByName("GRP").SetAsInteger(row.Grp);
                    t->FieldByName("VAL").SetAsString(row.Val);
                    t->FieldByName("DATA").SetAsString(row.Data);
                    t->Post();
                    posted.push_back(id);
                    if (transaction && id % 100 == 0) {
                        db->Commit();
                        acknowledged = posted;
                        db->StartTransaction();
                    } else if (!transaction) {
                        acknowledged = posted;
                    }
                } catch (const EVOZException& e) {
                    code = e.NativeError;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "not an engine error: " << e.what();
                    code = -1;
                }
            }
            EXPECT_GT(code, 0) << "the disk never filled";
            EXPECT_GT(disk.Failed, 0);
            if (t->State() != db::dsBrowse) t->Cancel();
            if (db->InTransaction()) db->Rollback();
            // The file as it stands at the error.
            const CommitReadBack copy = ReadCopy();
            EXPECT_FALSE(copy.RepairNeeded);
            for (const std::string& p : copy.Problems) ADD_FAILURE() << "at the error: " << p;
            EXPECT_EQ(copy.Rows.size(), Model.After(kPriorCommits).size() + acknowledged.size());
            // Room again: the next commit goes through.
            disk.Room = -1;
            writer.Commit(kPriorCommits + 1, Model.After(kPriorCommits));
            writer.Pages().SetFileFault(nullptr);
            t->Close();
            db->Close();
        }
        const CommitReadBack back = ReadCommitFile(Work, Password);
        EXPECT_FALSE(back.RepairNeeded);
        for (const std::string& p : back.Problems) ADD_FAILURE() << p;
        TableRows expected = Model.After(kPriorCommits + 1);
        for (int32_t id : acknowledged) expected[id] = RowOf(id, 0);
        EXPECT_TRUE(back.Rows == expected) << back.Rows.size() << " rows, " << expected.size() << " expected";
        RecordProperty(transaction ? "rows before the full disk, one transaction" : "rows before the full disk",
                       static_cast<int>(acknowledged.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(EncryptedAndPlain, CommitFaults, ::testing::Values("secret", ""),
                         [](const ::testing::TestParamInfo<const char*>& I) {
                             return std::string(*I.param ? "Encrypted" : "Plain");
                         });

}  // namespace
}  // namespace voz_commit_fault
