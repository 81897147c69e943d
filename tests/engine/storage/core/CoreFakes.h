// Small stand-ins for the table engine core's tests: a cursor and a session
// that only hold data, managers that record what the core asks of them,
// and an engine's database and table data made of those.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBaseEngine.h"
#include "../MemoryPages.h"
#include "engine/storage/VOZPage.h"

namespace voz_test {

using namespace voz;

// A cursor whose layout is set as the concrete cursor's InternalInitFieldDefs
// sets it; every table operation is inert.
class FakeCursor : public TVOZCursor {
public:
    // Appends a table field of the column type and declared size.
    TVOZFieldDef* AddField(const std::string& Name, TVOZAdvancedFieldType Type, int32_t Size = 0) {
        // The cursor's field list is switched to the fake's own first, so it sees the fields being
        // added. Sizes are derived from the type before any layout.
        FFieldDefs = FOwnFields;
        TVOZFieldDef* def = FOwnFields->AddCreated();
        def->SetName(Name);
        def->SetFieldDefDataType(Type, Size);
        def->RecalcInternalSizes();
        return def;
    }
    // The documented record layout over the fields added; every field
    // visible in table order.
    void Layout() {
        FFieldDefs = FOwnFields;
        FOwnFields->RecalcFieldOffsets();
        const int32_t n = FFieldDefs->GetCount();
        // With no fields, every offset is 0 and the record holds only the bookmark.
        FFieldValuesOffset = n > 0 ? FFieldDefs->GetDef(0)->MemoryOffset() : 0;
        // The bookmark follows the last field's data. Record size, buffer size and the
        // calculated-field offset all end after the bookmark, so there is no room for calculated
        // fields. The key state follows. For example, a last field at offset 20 with 4 bytes puts
        // the bookmark at 24.
        FBookmarkOffset =
            n > 0 ? FFieldDefs->GetDef(n - 1)->MemoryOffset() + FFieldDefs->GetDef(n - 1)->MemoryDataSize() : 0;
        FRecordSize = FRecordBufferSize = FCalculatedFieldsOffset = FBookmarkOffset + BookmarkSize;
        FKeyOffset = FBookmarkOffset;
        FKeyBufferSize = FKeyOffset + KeyStateSize;
        // Each visible field is a copy that refers back to table field i, so visible and table
        // order match.
        auto visible = std::make_shared<TVOZFieldDefs>();
        for (int32_t i = 0; i < n; ++i) {
            TVOZFieldDef* v = visible->AddCreated();
            v->Assign(*FFieldDefs->GetDef(i));
            v->SetFieldNoReference(i);
        }
        FVisibleFieldDefs = std::move(visible);
    }
    // The cursor's index list as one of its own, to be filled in place.
    TVOZIndexDefs& OwnIndexDefs() {
        // Points the cursor at the fake's own index list, if it is not already, before handing
        // that list out to be filled.
        if (FIndexDefs != FOwnIndexes) FIndexDefs = FOwnIndexes;
        return *FOwnIndexes;
    }

    void CreateTable(TVOZFieldDefs&, TVOZIndexDefs&, TVOZConstraintDefs&, bool) override {}
    void DeleteTable() override {}
    void EmptyTable() override {}
    void RenameTable(const std::string&) override {}
    void InternalInitFieldDefs() override { Layout(); }
    void OpenTableByFieldDefs(TVOZFieldDefs*, TVOZIndexDefs*, TVOZConstraintDefs*) override {}
    void CloseTable() override {}
    void LockTableData() override {}
    void UnlockTableData() override {}
    bool LockTable(TVOZLockType, int32_t, int32_t, bool) override { return true; }
    bool UnlockTable(TVOZLockType, bool) override { return true; }
    void AddIndex(TVOZIndexDef&) override {}
    void DeleteIndex(const std::string&) override {}
    void DeleteAllIndexes() override {}
    std::string FindOrCreateIndex(const std::vector<std::string>&, const std::vector<std::string>&,
                                  const std::vector<std::string>&, bool&) override {
        return {};
    }
    bool IndexExists(const std::vector<std::string>&, const std::vector<std::string>&,
                     const std::vector<std::string>&) override {
        return false;
    }
    void CopyFieldValue(int32_t, bool, int32_t, TVOZCursor*) override {}
    // Records the call and the first byte it found.
    void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) override {
        initRecordCalls.push_back({RecordBuffer, InsertMode});
    }
    int64_t GetRecordCount() override { return 0; }
    TVOZGetRecordResult GetRecordBuffer(TVOZGetRecordMode) override { return grrEOF; }
    void SetRecNo(int64_t) override {}
    int64_t GetRecNo() override { return 0; }
    int32_t CompareRecordsOrder(const TVOZPageItemID&, const TVOZPageItemID&) override { return 0; }
    void InternalFirst() override {}
    void InternalLast() override {}
    void InternalInsert() override {}
    void InternalEdit() override {}
    void InternalCancel(bool) override {}
    void InternalPost(bool) override {}
    void InternalDelete() override {}
    bool IsRecordLocked() override { return false; }
    void ApplyDistinct(const std::vector<std::string>&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {}
    void ActivateFilters(const std::u16string&, bool, bool) override {}
    void DeactivateFilters() override {}
    bool Locate(const std::string&, const rtl::Variant&, bool, bool) override { return false; }
    bool FindKey(TVOZSearchCondition) override { return false; }
    bool IsAnyRecordMatchCondition(const std::string&, TVOZDataOperator, const TVOZVariant&) override {
        return false;
    }
    TVOZStream* InternalCreateBlobStream(bool, bool, int32_t, TVOZBLOBOpenMode, bool) override { return nullptr; }
    void InternalCloseBLOB(int32_t) override {}
    void ClearBLOBStreams(bool) override {}
    int64_t LastAutoincValue(int32_t) override { return 0; }
    void BeginBatchUpdate() override {}
    void EndBatchUpdate() override {}
    void CancelBatchUpdate() override {}
    // Every constraint check passes.
    bool CheckConstraints(bool) override { return true; }

    struct InitRecordCall {
        uint8_t* Buffer;
        bool InsertMode;
    };
    // Filled by InternalInitRecord in the order of the calls.
    std::vector<InitRecordCall> initRecordCalls;

private:
    // The lists the fake fills in place; the cursor reads them through its
    // shared pointers to const.
    std::shared_ptr<TVOZFieldDefs> FOwnFields = std::make_shared<TVOZFieldDefs>();
    std::shared_ptr<TVOZIndexDefs> FOwnIndexes = std::make_shared<TVOZIndexDefs>();
};

class FakeSession : public TVOZBaseSession {
public:
    bool GetConnected() override { return connected; }
    void SetConnected(bool Value) override { connected = Value; }
    bool GetSuppressDBHeaderErrors() override { return false; }
    void SetSuppressDBHeaderErrors(bool) override {}
    void CreateDatabase() override {}
    void DeleteDatabase() override {}
    void RenameDatabase(const std::string&) override {}
    void GetTablesList(std::vector<std::string>&) override {}
    bool TableExists(const std::string&) override { return false; }
    // StartTransaction sets the session's transaction flag; Commit and Rollback clear it.
    void StartTransaction() override { FInTransaction = true; }
    void Commit(bool) override { FInTransaction = false; }
    void Rollback() override { FInTransaction = false; }
    void FlushBuffers() override {}

    bool connected = false;
};

// A bitmap that only counts its clearings; its numbering is never asked.
struct NoBitmapNumbering : TVOZRecordBitmapTable {
    int32_t GetRecordManagerTableState() override { return 0; }
    // Record numbers come back as -1 and record ids as empty, so no numbering is ever found.
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID&) override { return -1; }
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t) override { return {}; }
    int64_t GetBitmapRecNoByIndexPosition(int32_t, const TVOZKeyPath&) override { return -1; }
    void GetIndexPositionByBitmapRecNo(int32_t, TVOZKeyPath&, int64_t) override {}
};
// One shared instance serves every FakeRecordBitmap.
inline NoBitmapNumbering NoNumbering;

class FakeRecordBitmap : public TVOZRecordBitmap {
public:
    FakeRecordBitmap() : TVOZRecordBitmap(&NoNumbering) {}
    // Only counts; the base Clear is not run.
    void Clear() override { ++clears; }
    int clears = 0;
};

// Every call the core makes, in order, as text.
using CallLog = std::vector<std::string>;

class FakeFieldManager : public TVOZBaseFieldManager {
public:
    // Only a reference to the log is kept, so the log must outlive the manager.
    explicit FakeFieldManager(CallLog& Log) : log(Log) {}
    TVOZFieldDefs& FieldDefs() override { return defs; }
    void RecalcFieldOffsets() override {
        log.push_back("RecalcFieldOffsets");
        // Logged before the fake's own list is recalculated.
        defs.RecalcFieldOffsets();
    }
    void InitLastAutoIncValues() override { log.push_back("InitLastAutoIncValues"); }

    TVOZFieldDefs defs;
    CallLog& log;
};

class FakeConstraintManager : public TVOZBaseConstraintManager {
public:
    explicit FakeConstraintManager(CallLog& Log) : log(Log) {}
    TVOZConstraintDefs& ConstraintDefs() override { return defs; }
    // These only log; nothing is linked, named, added or deleted.
    void LinkObjectIds() override { log.push_back("LinkObjectIds"); }
    void FillConstraintAutoNames() override { log.push_back("FillConstraintAutoNames"); }
    void AddConstraintFromIndex(const TVOZIndexDef& IndexDef) override {
        log.push_back("AddConstraintFromIndex " + IndexDef.Name());
    }
    void DeleteConstraintForIndexID(int32_t IndexID) override {
        log.push_back("DeleteConstraintForIndexID " + std::to_string(IndexID));
    }

    TVOZConstraintDefs defs;
    CallLog& log;
};

// The real index manager whose indexes are B-tree record indexes that log
// their builds, opens, drops and empties ("CreateIndex <name>", "OpenIndex
// <id>", "DropIndex <session> <id>", "EmptyIndex <session> <id>"). A build
// may run a hook first (a build that walked the table through the cursor
// would move it) and fail on demand; the indexes may order record buffers
// by one unsigned byte instead of their columns.
class FakeIndexManager : public TVOZBaseIndexManager {
public:
    // TableData is dereferenced here for its page manager, so it must not be null.
    FakeIndexManager(TVOZTableData* TableData, CallLog& Log)
        : TVOZBaseIndexManager(TableData, TableData->PageManager()), log(Log) {}
    void CreateIndexDefs(const TVOZIndexDefs& aIndexDefs) override {
        log.push_back("CreateIndexDefs");
        TVOZBaseIndexManager::CreateIndexDefs(aIndexDefs);
    }

    std::function<void()> onBuild;
    bool failCreate = false;
    // Any value of 0 or more makes its indexes order records by that one byte.
    int32_t compareByteAt = -1;  // -1: the index's own columns
    CallLog& log;

protected:
    std::unique_ptr<TVOZIndex> NewIndex() override;
};

class LoggingIndex : public TVOZBTreeRecordIndex {
public:
    explicit LoggingIndex(FakeIndexManager& Manager) : TVOZBTreeRecordIndex(&Manager), manager(Manager) {}
    void CreateIndex(int32_t SessionID, TVOZIndexDef& aIndexDef, const TVOZRecordEnumerator* Records) override {
        manager.log.push_back("CreateIndex " + aIndexDef.Name());
        // Logging, then the hook, then the failure check, all before the real build. A hook's
        // effects stay even when the build then fails, and a failing build builds nothing.
        if (manager.onBuild) manager.onBuild();
        if (manager.failCreate) throw rtl::Exception("index build failed");
        TVOZBTreeRecordIndex::CreateIndex(SessionID, aIndexDef, Records);
    }
    void OpenIndex(const TVOZIndexDef& aIndexDef) override {
        manager.log.push_back("OpenIndex " + std::to_string(aIndexDef.ObjectID()));
        TVOZBTreeRecordIndex::OpenIndex(aIndexDef);
    }
    void DropIndex(int32_t SessionID) override {
        manager.log.push_back("DropIndex " + std::to_string(SessionID) + " " + std::to_string(IndexDef()->ObjectID()));
        TVOZBTreeRecordIndex::DropIndex(SessionID);
    }
    void EmptyIndex(int32_t SessionID) override {
        manager.log.push_back("EmptyIndex " + std::to_string(SessionID) + " " +
                              std::to_string(IndexDef()->ObjectID()));
        TVOZBTreeRecordIndex::EmptyIndex(SessionID);
    }
    int32_t CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2, int32_t Count) override {
        // In byte mode Count is ignored and the bytes are subtracted as unsigned values: 3 against
        // 7 gives -4.
        if (manager.compareByteAt < 0) return TVOZBTreeRecordIndex::CompareRecordBuffersByIndex(Buffer1, Buffer2, Count);
        return static_cast<int32_t>(Buffer1[manager.compareByteAt]) - static_cast<int32_t>(Buffer2[manager.compareByteAt]);
    }
    FakeIndexManager& manager;
};

// Defined here because it needs LoggingIndex complete.
inline std::unique_ptr<TVOZIndex> FakeIndexManager::NewIndex() { return std::make_unique<LoggingIndex>(*this); }

// A table whose engine parts are inert; its managers are the fakes above,
// made by the factory operations as an engine makes its own.
class FakeTableData : public TVOZTableData {
public:
    FakeTableData(TVOZDatabaseData* DatabaseData, CallLog& Log) : TVOZTableData(DatabaseData), log(Log) {}
    // Logs the table name on destruction, so tests can see when the table data is freed.
    ~FakeTableData() override { log.push_back("~FakeTableData " + FTableName); }

    void CreateRecordManager() override { log.push_back("CreateRecordManager"); }
    void CreateFieldManager(TVOZFieldDefs& FieldDefs) override {
        // The fake is set in place before the base operation runs with it.
        FFieldManager = std::make_unique<FakeFieldManager>(log);
        TVOZTableData::CreateFieldManager(FieldDefs);
    }
    void CreateIndexManager(TVOZIndexDefs& IndexDefs) override {
        FIndexManager = std::make_unique<FakeIndexManager>(this, log);
        TVOZTableData::CreateIndexManager(IndexDefs);
    }
    void CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) override {
        FConstraintManager = std::make_unique<FakeConstraintManager>(log);
        TVOZTableData::CreateConstraintManager(ConstraintDefs);
    }
    // As the memory and temporary engines create theirs.
    void CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                     TVOZConstraintDefs& ConstraintDefs) override {
        // Builds the table straight from the definitions passed in.
        CreateTableByDefinitions(Cursor, FieldDefs, IndexDefs, ConstraintDefs);
    }
    int64_t GetBitmapRecordCount(int32_t) override { return 0; }
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID&) override { return 0; }
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t) override { return {}; }
    TVOZGetRecordResult GetRecordBuffer(TVOZCursor*, TVOZGetRecordMode) override { return grrEOF; }
    bool Locate(TVOZCursor*, TVOZExpression*) override { return false; }
    bool FindKey(TVOZCursor*, TVOZSearchCondition) override { return false; }
    void WriteBLOBFieldToRecordBuffer(TVOZCursor*, int32_t, TVOZStream*) override {}
    void ClearBLOBFieldsInRecordBuffer(uint8_t*) override {}
    TVOZStream* InternalCreateBlobStream(TVOZCursor*, bool, int32_t, TVOZBLOBOpenMode) override { return nullptr; }
    void GetDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
    void SetDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
    void FreeDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&,
                            uint8_t*&) override {}
    bool InsertRecord(TVOZCursor*&) override { return false; }
    bool DeleteRecord(TVOZCursor*) override { return false; }
    bool UpdateRecord(TVOZCursor*) override { return false; }
    void SetRecNo(TVOZCursor*, int64_t) override {}
    int64_t GetRecNo(TVOZCursor*) override { return 0; }
    void InternalSetRecNo(TVOZCursor*, int64_t) override {}
    int64_t InternalGetRecNo(TVOZCursor*) override { return 0; }
    int64_t InternalGetRecordCount(TVOZCursor*) override { return 0; }

    // Null until the matching Create operation has run; once it has run, the cast matches the fake
    // put in place there.
    FakeFieldManager* fields() const { return static_cast<FakeFieldManager*>(FFieldManager.get()); }
    FakeIndexManager* indexes() const { return static_cast<FakeIndexManager*>(FIndexManager.get()); }
    FakeConstraintManager* constraints() const { return static_cast<FakeConstraintManager*>(FConstraintManager.get()); }

    CallLog& log;
};

class FakeDatabaseData : public TVOZDatabaseData {
public:
    explicit FakeDatabaseData(CallLog& Log) : log(Log) {}
    TVOZTableData* CreateTableData(TVOZCursor* Cursor) override {
        // Logs the cursor's table name and names the new table after it. AddTableData takes
        // ownership and returns the stored table.
        log.push_back("CreateTableData " + Cursor->TableName());
        auto table = std::make_unique<FakeTableData>(this, log);
        table->SetTableName(Cursor->TableName());
        return AddTableData(std::move(table));
    }
    // Ids start at 1 and rise by one per call, so the next id is always lastObjectId + 1.
    int32_t GetNewObjectId() override { return ++lastObjectId; }

    int32_t lastObjectId = 0;
    CallLog& log;
};

// Page images in a map; commits are counted.
class MemoryPageManager : public voztest::MemoryPages {
public:
    void ApplyChanges(int32_t SessionID) override {
        // The session is recorded before the base applies its changes, so applied lists sessions
        // in call order.
        applied.push_back(SessionID);
        TVOZPageManager::ApplyChanges(SessionID);
    }
    // Whether the session has changed pages not yet applied or cancelled.
    bool HasDirtyPages(int32_t SessionID) const {
        // A session with no page list counts as clean.
        const TVOZSortedPageList* pages = SessionDirtyPages(SessionID);
        return pages && pages->Count() > 0;
    }

    std::vector<int32_t> applied;
};

}  // namespace voz_test
