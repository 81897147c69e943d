// The shared table locks a plan holds while it executes, and opening and
// closing the leaves' tables. Inner operators recurse into their children.
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZAOTempTables.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

// Failures of an open that waiting may cure: another session holds the
// table or the database.
bool IsLockFailure(int32_t Code) {
    return (Code >= 20208 && Code <= 20220) || Code == 20228 || (Code >= 20230 && Code <= 20232) ||
           Code == 20236 || Code == 20242 || Code == 20271 || Code == 20289;
}

}  // namespace

bool TVOZAO::LockTables() {
    bool ok = true;
    if (FLeftAO) ok = FLeftAO->LockTables();
    if (ok && FRightAO) ok = FRightAO->LockTables();
    return ok;
}

bool TVOZAO::UnlockTables() {
    bool ok = true;
    if (FLeftAO) ok = FLeftAO->UnlockTables();
    if (ok && FRightAO) ok = FRightAO->UnlockTables();
    return ok;
}

bool TVOZAO::OpenTables() {
    bool ok = true;
    if (FLeftAO) ok = FLeftAO->OpenTables();
    if (ok && FRightAO) ok = FRightAO->OpenTables();
    return ok;
}

bool TVOZAO::CloseTables() {
    bool ok = true;
    if (FLeftAO) ok = FLeftAO->CloseTables();
    if (ok && FRightAO) ok = FRightAO->CloseTables();
    return ok;
}

bool TVOZAOTable::LockTables() {
    TVOZTable* table = BaseTable();
    if (!table || !table->Active() || !table->Handle()) return false;
    const TVOZSelectLockRetries& retries = SelectLockRetries();
    FIsLocked = table->Handle()->LockTable(ltS, retries.LeafTryCount, retries.LeafDelayMS, true);
    return FIsLocked;
}

bool TVOZAOTable::UnlockTables() {
    if (!FIsLocked) return true;
    TVOZTable* table = BaseTable();
    if (!table || !table->Active() || !table->Handle()) return false;
    const bool released = table->Handle()->UnlockTable(ltS, true);
    FIsLocked = !released;
    return released;
}

bool TVOZAOTable::OpenTables() {
    TVOZTable* table = BaseTable();
    if (!table) return false;
    try {
        table->Open();
        return true;
    } catch (const EVOZException& e) {
        try {
            table->Close();
        } catch (...) {
        }
        // Only a table held by another session is worth the planner's
        // waiting; any other failure tells its own reason.
        if (IsLockFailure(e.NativeError)) return false;
        throw;
    }
}

bool TVOZAOTable::CloseTables() {
    TVOZTable* table = BaseTable();
    if (!table) return false;
    try {
        if (FIsLocked && table->Active() && table->Handle()) {
            table->Handle()->UnlockTable(ltS, true);
            FIsLocked = false;
        }
        table->Close();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace voz
