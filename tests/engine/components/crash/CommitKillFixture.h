// Commits through the database and table components, as the program saves,
// by processes that are killed with SIGKILL; and what a reopen of the file
// must then hold. Shared by the crash tests of the suite and the long run
// of random kills (tests/e2e/run-commit-kills.sh), so it uses no test
// framework: the checks return what they found wrong.
//
// Table C: ID Integer (primary index PK_C), CODE String 24 (unique index
// UX_CODE), GRP Integer (index IX_GRP), VAL String 40, DATA BLOB of a few
// hundred bytes. Commit k is a fixed function of k and the rows before it:
// two rows inserted (ids 2k-1 and 2k), two updated (every column, the BLOB
// with a new value of another size) and, once the table has a few rows,
// one deleted. So the rows after any commit are known, and a file must
// hold exactly those of one commit: the last one acknowledged, or the one
// the kill cut short, whole.
//
// A writer reports every commit that returned by writing its number (four
// bytes) to a pipe; kCommitRefused reports a commit that raised, which ends
// the writer.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/storage/disk/VOZDiskDatabaseData.h"
#include "engine/storage/disk/VOZDiskPageManager.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/db/DBConsts.h"

namespace voz_commit_kill {

using namespace voz;

inline constexpr uint32_t kCommitRefused = 0xFFFFFFFF;
inline constexpr const char* kTable = "C";

struct CommitRow {
    std::string Code;
    int32_t Grp = 0;
    std::string Val;
    std::string Data;
    bool operator==(const CommitRow&) const = default;
};
using TableRows = std::map<int32_t, CommitRow>;

// The BLOB value commit Commit gives row Id: 200 to 699 bytes, all 256
// byte values, different for every (row, commit).
inline std::string BlobOf(int32_t Id, uint32_t Commit) {
    const size_t size = 200 + (static_cast<uint32_t>(Id) * 131u + Commit * 37u) % 500u;
    std::string out(size, '\0');
    uint32_t x = static_cast<uint32_t>(Id) * 2654435761u ^ Commit * 40503u;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

inline CommitRow RowOf(int32_t Id, uint32_t Commit) {
    return {"c" + std::to_string(Id) + "." + std::to_string(Commit),
            static_cast<int32_t>((static_cast<uint32_t>(Id) * 7u + Commit) % 5u),
            "v" + std::to_string(Id) + "@" + std::to_string(Commit), BlobOf(Id, Commit)};
}

struct CommitChange {
    enum Kind { Insert, Update, Delete } What;
    int32_t Id;
};

// The changes of commit Commit on the rows Before, in their order.
inline std::vector<CommitChange> ChangesOf(uint32_t Commit, const TableRows& Before) {
    std::vector<int32_t> ids;
    ids.reserve(Before.size());
    for (const auto& [id, row] : Before) ids.push_back(id);
    // Up to three distinct rows drawn from the commit's own seed.
    std::mt19937 random(Commit * 7919u + 1u);
    std::vector<int32_t> picked;
    while (picked.size() < std::min<size_t>(3, ids.size())) {
        const int32_t id = ids[random() % ids.size()];
        if (std::find(picked.begin(), picked.end(), id) == picked.end()) picked.push_back(id);
    }
    const int32_t first = static_cast<int32_t>(2 * Commit - 1);
    std::vector<CommitChange> out;
    if (picked.size() >= 1) out.push_back({CommitChange::Update, picked[0]});
    out.push_back({CommitChange::Insert, first});
    if (ids.size() >= 6) out.push_back({CommitChange::Delete, picked[2]});
    if (picked.size() >= 2) out.push_back({CommitChange::Update, picked[1]});
    out.push_back({CommitChange::Insert, first + 1});
    return out;
}

inline void ApplyCommit(uint32_t Commit, TableRows& Rows) {
    for (const CommitChange& c : ChangesOf(Commit, Rows)) {
        if (c.What == CommitChange::Delete) Rows.erase(c.Id);
        else Rows[c.Id] = RowOf(c.Id, Commit);
    }
}

// The rows after commits 1 .. Commit. A run asks for rising commits, or
// for the one before the last it asked for: those come without replaying
// every commit from the first.
class CommitModel {
public:
    const TableRows& After(uint32_t Commit) {
        if (Commit == FCommit) return FRows;
        if (Commit + 1 == FCommit && FHasPrevious) return FPrevious;
        if (Commit < FCommit) {
            FCommit = 0;
            FRows.clear();
        }
        while (FCommit < Commit) {
            if (FCommit + 1 == Commit) FPrevious = FRows;
            ApplyCommit(++FCommit, FRows);
        }
        FHasPrevious = FCommit > 0;
        return FRows;
    }

private:
    uint32_t FCommit = 0;
    TableRows FRows;
    TableRows FPrevious;
    bool FHasPrevious = false;
};

// A silent database component on the file: an open never repairs, and a
// file that asks for repair shows as Handle()->RepairNeeded().
inline std::unique_ptr<TVOZDatabase> CommitDatabase(const std::string& Path, const std::string& Password,
                                                    const std::string& Name, bool MultiUser = false) {
    auto db = std::make_unique<TVOZDatabase>();
    db->SetDatabaseName(Name);
    db->SetDatabaseFileName(Path);
    db->SetPassword(Password);
    db->SetSilentMode(true);
    db->SetMultiUser(MultiUser);
    return db;
}

inline std::unique_ptr<TVOZTable> CommitTable(const std::string& DatabaseName, const std::string& TableName,
                                              const std::string& IndexName = "") {
    auto t = std::make_unique<TVOZTable>();
    t->SetDatabaseName(DatabaseName);
    t->SetTableName(TableName);
    if (!IndexName.empty()) t->SetIndexName(IndexName);
    return t;
}

// A new database file with table C, empty.
inline void CreateCommitFile(const std::string& Path, const std::string& Password) {
    auto db = CommitDatabase(Path, Password, "CommitKillCreate");
    db->CreateDatabase();
    db->Open();
    auto t = CommitTable(db->DatabaseName(), kTable);
    t->FieldDefs().Add("ID", db::ftInteger, 0, true);
    t->FieldDefs().Add("CODE", db::ftString, 24, true);
    t->FieldDefs().Add("GRP", db::ftInteger, 0, false);
    t->FieldDefs().Add("VAL", db::ftString, 40, false);
    t->FieldDefs().Add("DATA", db::ftBlob, 0, false);
    t->IndexDefs().Add("PK_C", "ID", db::ixPrimary);
    t->IndexDefs().Add("UX_CODE", "CODE", db::ixUnique);
    t->IndexDefs().Add("IX_GRP", "GRP", 0);
    t->CreateTable();
    db->Close();
}

// The commits of one process on an open database component.
class CommitWriter {
public:
    explicit CommitWriter(TVOZDatabase& Db) : FDb(Db), FTable(CommitTable(Db.DatabaseName(), kTable)) {
        FTable->Open();
    }

    // The page storage under the component: its write steps are the seam
    // where a writer stops itself.
    TVOZDiskPageManager& Pages() {
        auto* data = dynamic_cast<TVOZDiskDatabaseData*>(FDb.Handle()->DatabaseData());
        if (!data || !data->DiskPageManager()) std::abort();
        return *data->DiskPageManager();
    }

    // Commit Commit on the rows Before (the model's), in one transaction.
    void Commit(uint32_t Commit, const TableRows& Before) {
        Change(Commit, Before);
        FDb.Commit();
    }

    // The changes of commit Commit on the rows Before, in a transaction
    // left open for the caller to commit; rolled back when one fails.
    void Change(uint32_t Commit, const TableRows& Before) {
        FDb.StartTransaction();
        try {
            for (const CommitChange& c : ChangesOf(Commit, Before)) {
                if (c.What != CommitChange::Insert && !FTable->Locate("ID", db::Variant(c.Id), 0))
                    throw std::runtime_error("row " + std::to_string(c.Id) + " is missing");
                if (c.What == CommitChange::Delete) {
                    FTable->Delete();
                    continue;
                }
                if (c.What == CommitChange::Insert) {
                    FTable->Append();
                    FTable->FieldByName("ID").SetAsInteger(c.Id);
                } else {
                    FTable->Edit();
                }
                const CommitRow row = RowOf(c.Id, Commit);
                FTable->FieldByName("CODE").SetAsString(row.Code);
                FTable->FieldByName("GRP").SetAsInteger(row.Grp);
                FTable->FieldByName("VAL").SetAsString(row.Val);
                FTable->FieldByName("DATA").SetAsString(row.Data);
                FTable->Post();
            }
        } catch (...) {
            FDb.Rollback();
            throw;
        }
    }

private:
    TVOZDatabase& FDb;
    std::unique_ptr<TVOZTable> FTable;
};

// Commits 1 to Commits of Model into the file at Path, each acknowledged:
// the history a test's cut or kill then builds on.
inline void CommitHistory(const std::string& Path, const std::string& Password, const char* Name, uint32_t Commits,
                          CommitModel& Model) {
    auto db = CommitDatabase(Path, Password, Name);
    db->Open();
    CommitWriter writer(*db);
    for (uint32_t k = 1; k <= Commits; ++k) writer.Commit(k, Model.After(k - 1));
}

// What a reopen of the file found.
struct CommitReadBack {
    bool Opened = false;
    bool RepairNeeded = false;
    TableRows Rows;
    std::vector<std::string> Problems;  // indexes unlike the scan, rows read twice, errors
};

// The table read in physical order, then through each index: every index
// must hold exactly the scan's rows, in its key's order.
inline CommitReadBack ReadCommitFile(const std::string& Path, const std::string& Password,
                                     bool MultiUser = false) {
    CommitReadBack out;
    auto db = CommitDatabase(Path, Password, "CommitKillRead", MultiUser);
    try {
        db->Open();
        out.Opened = true;
        out.RepairNeeded = db->Handle()->RepairNeeded();
        const auto read = [&](const std::string& Index) {
            std::vector<std::pair<int32_t, CommitRow>> rows;
            auto t = CommitTable(db->DatabaseName(), kTable, Index);
            t->Open();
            for (t->First(); !t->Eof(); t->Next()) {
                db::TField& data = t->FieldByName("DATA");
                rows.push_back({t->FieldByName("ID").AsInteger(),
                                {t->FieldByName("CODE").AsString(), t->FieldByName("GRP").AsInteger(),
                                 t->FieldByName("VAL").AsString(), data.IsNull() ? "<null>" : data.AsString()}});
            }
            t->Close();
            return rows;
        };
        for (auto& [id, row] : read(""))
            if (!out.Rows.emplace(id, row).second) out.Problems.push_back("row " + std::to_string(id) + " twice");
        struct Order {
            const char* Index;
            std::function<bool(const std::pair<int32_t, CommitRow>&, const std::pair<int32_t, CommitRow>&)> Before;
        };
        const Order orders[] = {
            {"PK_C", [](const auto& a, const auto& b) { return a.first < b.first; }},
            {"UX_CODE", [](const auto& a, const auto& b) { return a.second.Code < b.second.Code; }},
            {"IX_GRP", [](const auto& a, const auto& b) { return a.second.Grp < b.second.Grp; }},
        };
        for (const Order& o : orders) {
            const auto rows = read(o.Index);
            TableRows seen;
            for (const auto& [id, row] : rows) seen.emplace(id, row);
            if (rows.size() != out.Rows.size() || seen != out.Rows)
                out.Problems.push_back(std::string(o.Index) + " holds " + std::to_string(rows.size()) +
                                       " rows unlike the scan's " + std::to_string(out.Rows.size()));
            if (!std::is_sorted(rows.begin(), rows.end(), o.Before))
                out.Problems.push_back(std::string(o.Index) + " out of order");
        }
        db->Close();
    } catch (const std::exception& e) {
        out.Problems.push_back(std::string("read: ") + e.what());
    }
    return out;
}

// The pages the free-space maps mark used (map pages left out), as an open
// of the file finds them: after a crash, exactly those a file that never
// crashed holds, none of the dead writer's that nothing uses.
inline std::vector<int32_t> UsedPages(const std::string& Path, const std::string& Password) {
    auto db = CommitDatabase(Path, Password, "CommitKillMaps");
    db->Open();
    auto* data = dynamic_cast<TVOZDiskDatabaseData*>(db->Handle()->DatabaseData());
    if (!data || !data->DiskPageManager()) std::abort();
    TVOZDatabaseFreeSpaceManager& maps = *data->DiskPageManager()->FreeSpaceManager();
    std::vector<int32_t> used;
    for (int32_t n = 0; n < maps.TotalPageCount(); ++n)
        if (!maps.IsPagePfsOrEam(n) && maps.GetPageUsageFromPFS(n)) used.push_back(n);
    db->Close();
    return used;
}

// Which commit the rows are: Acknowledged, Acknowledged + 1 (the killed
// one, whole), or neither (0xFFFFFFFF), with a description of the first
// difference from the acknowledged rows.
struct CommitVerdict {
    uint32_t Commit = 0xFFFFFFFF;
    std::string Difference;
};

inline CommitVerdict JudgeRows(const TableRows& Rows, uint32_t Acknowledged, CommitModel& Model) {
    const TableRows acknowledged = Model.After(Acknowledged);
    const TableRows& killed = Model.After(Acknowledged + 1);
    if (Rows == acknowledged) return {Acknowledged, ""};
    if (Rows == killed) return {Acknowledged + 1, ""};
    const auto at = [](const TableRows& In, int32_t Id) { return In.count(Id) ? &In.at(Id) : nullptr; };
    for (const auto& [id, row] : acknowledged) {
        const CommitRow* found = at(Rows, id);
        const CommitRow* next = at(killed, id);
        if (!found && next) return {0xFFFFFFFF, "acknowledged row " + std::to_string(id) + " lost"};
        if (found && found->Data == "<null>") return {0xFFFFFFFF, "row " + std::to_string(id) + "'s BLOB NULL"};
        if (found && !(*found == row) && !(next && *found == *next))
            return {0xFFFFFFFF, "row " + std::to_string(id) + " of neither commit"};
    }
    for (const auto& [id, row] : Rows)
        if (!acknowledged.count(id) && !killed.count(id))
            return {0xFFFFFFFF, "row " + std::to_string(id) + " of no commit"};
    return {0xFFFFFFFF, "part of commit " + std::to_string(Acknowledged + 1)};
}

// Table S of the multi-user runs: rows 1 .. n that another process
// commits one at a time, each with a BLOB value.
inline void CreateSurvivorTable(const std::string& Path, const std::string& Password) {
    auto db = CommitDatabase(Path, Password, "CommitKillCreate");
    db->Open();
    auto t = CommitTable(db->DatabaseName(), "S");
    t->FieldDefs().Add("ID", db::ftInteger, 0, true);
    t->FieldDefs().Add("DATA", db::ftBlob, 0, false);
    t->IndexDefs().Add("PK_S", "ID", db::ixPrimary);
    t->CreateTable();
    db->Close();
}

// Drops the file and whatever the engine keeps beside it.
inline void RemoveCommitFile(const std::string& Path) {
    const std::filesystem::path p(Path);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path(), ec))
        if (entry.path().filename().string().rfind(p.filename().string(), 0) == 0)
            std::filesystem::remove(entry.path(), ec);
}

}  // namespace voz_commit_kill
