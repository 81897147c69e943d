/*
 * Implements the shared database object's common operations. Sessions and table data objects are
 * kept in lists guarded by the database's re-entrant lock, and most methods hold that lock for
 * their whole body, so a method calling another (FindOrCreateTableData calling FindTableData,
 * TableExists calling GetTablesList) takes it twice on one thread. Commit and Rollback pass the
 * session id to the page manager when one is set; Rollback also lets each open table undo its own
 * state. Destruction frees tables, then the page manager, then tells OnDestroy.
 */
#include "engine/storage/core/VOZDatabaseData.h"

#include <algorithm>

#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/session/VOZBaseSession.h"
#include "platform/rtl/Cp1256SameCase.h"
#include "platform/rtl/Sleep.h"

namespace voz {

TVOZDatabaseData::TVOZDatabaseData() = default;

TVOZDatabaseData::~TVOZDatabaseData() {
    // Tables first, in list order: they still use the page manager.
    while (!FTableDataList.empty()) {
        // The front entry leaves the list before its unique_ptr dies at the end of the loop body,
        // so a table's destructor never finds itself in FTableDataList.
        std::unique_ptr<TVOZTableData> doomed = std::move(FTableDataList.front());
        FTableDataList.erase(FTableDataList.begin());
    }
    FPageManager.reset();
    // OnDestroy runs after every owned member is freed; an empty function is skipped.
    if (OnDestroy) OnDestroy(this);
}

void TVOZDatabaseData::PauseUnlocked(uint32_t ms) {
    // The guard gives back every released level even if Sleep throws; anything read under the lock
    // before the pause may have changed after it, since other threads can take the lock meanwhile.
    TVOZDatabaseDataReleasedForWait released(*this);
    rtl::Sleep(ms);
}

void TVOZDatabaseData::SetPageManager(std::unique_ptr<TVOZPageManager> v) { FPageManager = std::move(v); }

void TVOZDatabaseData::ConnectSession(TVOZBaseSession* Session) {
    TVOZDatabaseDataLock lock(*this);
    FSessionList.push_back(Session);
    // Each session is given id 0 here, whatever sessions are already connected.
    Session->SetSessionID(0);
}

void TVOZDatabaseData::DisconnectSession(TVOZBaseSession* Session) {
    TVOZDatabaseDataLock lock(*this);
    auto it = std::find(FSessionList.begin(), FSessionList.end(), Session);
    // A session not in the list is ignored; only its first entry goes if it was added twice.
    if (it != FSessionList.end()) FSessionList.erase(it);
}

bool TVOZDatabaseData::FreeIfNoSessionsConnected() {
    {
        TVOZDatabaseDataLock lock(*this);
        // The lock is dropped at the end of this block, before delete, because FCSect is a member
        // that the delete destroys.
        if (!FSessionList.empty()) return false;
    }
    // The object frees itself: the list of open databases only refers to
    // it, and hears of the end through OnDestroy.
    delete this;
    return true;
}

void TVOZDatabaseData::GetTablesList(std::vector<std::string>& List) {
    TVOZDatabaseDataLock lock(*this);
    // Appends without clearing List, so names already in it stay.
    for (const auto& table : FTableDataList) List.push_back(table->TableName());
}

void TVOZDatabaseData::CreateDatabase() {}

TVOZTableData* TVOZDatabaseData::FindTableData(TVOZCursor* Cursor) {
    TVOZDatabaseDataLock lock(*this);
    const std::string& wanted = Cursor->TableName();
    for (const auto& table : FTableDataList)
        if (rtl::Cp1256SameUpperCase(table->TableName(), wanted)) return table.get();
    return nullptr;
}

TVOZTableData* TVOZDatabaseData::FindOrCreateTableData(TVOZCursor* Cursor) {
    TVOZDatabaseDataLock lock(*this);
    TVOZTableData* table = FindTableData(Cursor);
    // Lookup and creation happen under one hold of the lock, so two threads asking for the same
    // new table cannot both create it.
    return table ? table : CreateTableData(Cursor);
}

void TVOZDatabaseData::Commit(int32_t SessionID, bool) {
    TVOZDatabaseDataLock lock(*this);
    // The flush argument is ignored here, and the tables are not told of the commit.
    if (FPageManager) FPageManager->ApplyChanges(SessionID);
}

void TVOZDatabaseData::Rollback(int32_t SessionID) {
    TVOZDatabaseDataLock lock(*this);
    if (FPageManager) FPageManager->CancelChanges(SessionID);
    // Page changes are cancelled before each table rolls back its own state.
    for (const auto& table : FTableDataList) table->Rollback(SessionID);
}

void TVOZDatabaseData::FlushBuffers() {}

bool TVOZDatabaseData::TableExists(const std::string& TableName) {
    TVOZDatabaseDataLock lock(*this);
    std::vector<std::string> list;
    GetTablesList(list);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& name) { return rtl::Cp1256SameUpperCase(name, TableName); });
}

TVOZTableData* TVOZDatabaseData::AddTableData(std::unique_ptr<TVOZTableData> TableData) {
    TVOZDatabaseDataLock lock(*this);
    FTableDataList.push_back(std::move(TableData));
    return FTableDataList.back().get();
}

void TVOZDatabaseData::FreeTableData(TVOZTableData* TableData) {
    TVOZDatabaseDataLock lock(*this);
    auto it = std::find_if(FTableDataList.begin(), FTableDataList.end(),
                           [&](const auto& table) { return table.get() == TableData; });
    // A pointer not owned here is ignored.
    if (it == FTableDataList.end()) return;
    // Out of the list before it is destroyed, so that nothing its
    // destruction calls finds it there half gone.
    std::unique_ptr<TVOZTableData> doomed = std::move(*it);
    FTableDataList.erase(it);
}

}  // namespace voz
