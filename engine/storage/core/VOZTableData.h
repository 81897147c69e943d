// One open table, shared by every cursor on it: the abstract table data
// that the disk, memory and temporary engines fill in, with the parts of
// its operations that all engines share.
//
// A table data object owns the table's field, index, constraint and record
// managers, which the engine's factory operations create (the engine makes
// the manager, then calls the common part here to fill it). The record
// search (GetRecordBuffer, Locate, FindKey, record numbers and counts) and
// the BLOB clearing operations of the record buffers are the record
// search's; the bitmap numbering is the engine's.
//
// The table's lock is its database's lock (Lock / Unlock). The common
// parts that do not take it themselves (AddIndex, DeleteIndex,
// RenameField, RenameTable, DeleteTable) are called under it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZTypes.h"

namespace voz {

class TVOZBaseConstraintManager;
class TVOZBaseFieldManager;
class TVOZBaseIndexManager;
class TVOZBaseRecordManager;
class TVOZBaseSession;
class TVOZConstraintDefs;
class TVOZCursor;
class TVOZDatabaseData;
class TVOZExpression;
class TVOZFieldDefs;
class TVOZIndexDef;
class TVOZIndexDefs;
class TVOZMetaObjectDefs;
class TVOZPageManager;
class TVOZStream;

class TVOZTableData {
public:
    // No manager yet; the engine's constructor sets the page manager.
    explicit TVOZTableData(TVOZDatabaseData* DatabaseData);
    TVOZTableData(const TVOZTableData&) = delete;
    TVOZTableData& operator=(const TVOZTableData&) = delete;
    // Frees the field, index, constraint and record managers, in that order.
    virtual ~TVOZTableData();

    // ---- virtual operations, in slot order ----
    virtual void CreateRecordManager() = 0;
    // Common parts: the engine first makes the manager, then calls these.
    // Each gives the caller's definitions new object ids first.
    virtual void CreateFieldManager(TVOZFieldDefs& FieldDefs);
    virtual void CreateIndexManager(TVOZIndexDefs& IndexDefs);
    // 30058 for a foreign key or a constraint of no known type (after the
    // ids were drawn); every definition is tied to this table's name.
    virtual void CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs);
    // The cursor's record layout: the offset of the first field value and
    // the record size.
    virtual void InitCursor(TVOZCursor* Cursor);
    // Outside a transaction, the page manager applies / cancels the
    // session's changes; inside one the database's Commit / Rollback do.
    virtual void ApplyChanges(int32_t SessionID, bool InTransaction);
    virtual void CancelChanges(int32_t SessionID, bool InTransaction);
    virtual void CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                             TVOZConstraintDefs& ConstraintDefs) = 0;
    // Common part: unless DesignMode, 20017 while any cursor has the table
    // open.
    virtual void DeleteTable(TVOZCursor* Cursor, bool DesignMode);
    // Common part: the autoincrement values restart, every index is
    // emptied (as the cursor's session, else the system session).
    virtual void EmptyTable(TVOZCursor* Cursor);
    // 10150 while any cursor has the table open.
    virtual void RenameTable(const std::string& NewTableName, TVOZCursor* Cursor);
    virtual void OpenTable(TVOZCursor* Cursor);
    virtual void CloseTable(TVOZCursor* Cursor);
    // 30343 for a field not there, 30344 for a new name already there; the
    // index columns follow.
    virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName);
    // Common part: the index is built with the cursor's position kept; a
    // permanent index of a permanent cursor brings its constraint.
    virtual void AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor);
    // Common part: a permanent index of a permanent cursor takes its
    // constraint with it; then the index is dropped.
    virtual void DeleteIndex(int32_t IndexID, TVOZCursor* Cursor);
    virtual int64_t GetBitmapRecordCount(int32_t SessionID) = 0;
    virtual int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) = 0;
    virtual TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t RecordNo) = 0;
    // Record search and BLOB caches of record buffers. Tables that keep no
    // BLOB data in record buffers have nothing to clear.
    virtual void ClearBlobsCacheInRecordBuffer(uint8_t* Buffer);
    virtual TVOZGetRecordResult GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode) = 0;
    virtual bool Locate(TVOZCursor* Cursor, TVOZExpression* SearchExpression) = 0;
    virtual bool FindKey(TVOZCursor* Cursor, TVOZSearchCondition SearchCondition) = 0;
    virtual void WriteBLOBFieldToRecordBuffer(TVOZCursor* Cursor, int32_t FieldNo, TVOZStream* BLOBStream) = 0;
    virtual void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo);
    virtual void ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) = 0;
    virtual TVOZStream* InternalCreateBlobStream(TVOZCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                                 TVOZBLOBOpenMode OpenMode) = 0;
    virtual void GetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                   TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
    virtual void SetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                   TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
    virtual void FreeDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                    TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
    virtual bool InsertRecord(TVOZCursor*& Cursor) = 0;
    virtual bool DeleteRecord(TVOZCursor* Cursor) = 0;
    virtual bool UpdateRecord(TVOZCursor* Cursor) = 0;
    virtual void SetRecNo(TVOZCursor* Cursor, int64_t RecNo) = 0;
    virtual int64_t GetRecNo(TVOZCursor* Cursor) = 0;
    virtual void InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) = 0;
    virtual int64_t InternalGetRecNo(TVOZCursor* Cursor) = 0;
    virtual int64_t InternalGetRecordCount(TVOZCursor* Cursor) = 0;
    // The base knows no autoincrement values: 0.
    virtual int64_t LastAutoincValue(int32_t FieldNo, TVOZBaseSession* Session);
    // RebuildTemporaryIndexes(SessionID).
    virtual void Rollback(int32_t SessionID);

    // ---- plain operations ----
    void Lock();
    void Unlock();
    // Every definition of Defs, in order, takes a new object id.
    void FillDefsByObjectId(TVOZMetaObjectDefs& Defs);
    // The memory record size of the table's fields; 10131 for a table
    // without fields unless the engine runs in a form designer.
    int32_t GetRecordBufferSize();
    // Under the lock: the index manager's EmptyIndex.
    void EmptyIndex(int32_t IndexID, int32_t SessionID);
    // DeleteIndex of the first index until none is left.
    void DeleteAllIndexes(TVOZCursor* Cursor);
    void EmptyAllIndexes(int32_t SessionID);
    // The name of an index over the columns, a new temporary one when none
    // fits (IsCreated). Outside a transaction the changes are applied, or
    // cancelled on failure; 10324 when the index found has no definition.
    std::string FindOrCreateIndex(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AscDescList,
                                  const std::vector<std::string>& CaseSensitivityList, bool& IsCreated);
    // Under the lock: whether an index fits the columns for the cursor's
    // session.
    bool IndexExists(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                     const std::vector<std::string>& AscDescList,
                     const std::vector<std::string>& CaseSensitivityList);
    // The cursor's current record against its key range, by its index.
    bool IsRecordInRange(TVOZCursor* Cursor);
    // Range, filter expression, SQL filter and the component's record
    // filter, in that order, on the cursor's current record buffer.
    bool IsRecordVisible(TVOZCursor* Cursor);
    // The index manager brings the temporary indexes of every cursor of the
    // session up to date.
    void RebuildTemporaryIndexes(int32_t SessionID);
    // Whether the record would duplicate a key of index IndexID: never in
    // an empty table; otherwise the index's CanInsertRecord (ToInsert) or
    // CanUpdateRecord answer, negated.
    bool IsUniqueConstraintFailed(int32_t SessionID, int32_t IndexID, const uint8_t* NewRecordBuffer,
                                  const uint8_t* OldRecordBuffer, bool ToInsert,
                                  const TVOZPageItemID& CurrentRecordID);

    // ---- fields ----
    bool IsRepairing() const { return FIsRepairing; }
    void SetIsRepairing(bool v) { FIsRepairing = v; }
    TVOZPageManager* PageManager() const { return FPageManager; }
    void SetPageManager(TVOZPageManager* v) { FPageManager = v; }
    TVOZDatabaseData* DatabaseData() const { return FDatabaseData; }
    const std::string& TableName() const { return FTableName; }
    void SetTableName(const std::string& v) { FTableName = v; }
    const TVOZCompression& BLOBCompression() const { return FBLOBCompression; }
    void SetBLOBCompression(const TVOZCompression& v) { FBLOBCompression = v; }
    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }
    TVOZBaseFieldManager* FieldManager() const { return FFieldManager.get(); }
    TVOZBaseConstraintManager* ConstraintManager() const { return FConstraintManager.get(); }
    TVOZBaseIndexManager* IndexManager() const { return FIndexManager.get(); }
    TVOZBaseRecordManager* RecordManager() const { return FRecordManager.get(); }
    int32_t CursorCount() const { return static_cast<int32_t>(FCursorList.size()); }
    TVOZCursor* Cursor(int32_t Index) const { return FCursorList.at(static_cast<size_t>(Index)); }
    bool DisableTempFiles() const { return FDisableTempFiles; }
    void SetDisableTempFiles(bool v) { FDisableTempFiles = v; }

protected:
    // Creating a table as the memory and temporary engines do it, after the
    // engine refused an empty field list with its own code: the table takes
    // the cursor's name; the field, index, constraint and record managers
    // are made in that order (the record manager needs the record size, the
    // constraints resolve names against fields and indexes); the cursor
    // takes the layout; every index is built; outside a transaction the
    // session's changes are applied.
    void CreateTableByDefinitions(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                                  TVOZConstraintDefs& ConstraintDefs);
    // The session id under which a cursor works: its session's, or the
    // system session's without a cursor or session.
    static int32_t SessionIDOf(const TVOZCursor* Cursor);

    // Never entered: the table's lock is its database's.
    std::mutex FCSect;
    bool FIsRepairing = false;
    // Where the table's index pages (for the disk engine all its pages)
    // live; not owned here.
    TVOZPageManager* FPageManager = nullptr;
    TVOZDatabaseData* FDatabaseData;
    std::string FTableName;
    TVOZCompression FBLOBCompression;
    bool FActive = false;
    std::unique_ptr<TVOZBaseFieldManager> FFieldManager;
    std::unique_ptr<TVOZBaseConstraintManager> FConstraintManager;
    std::unique_ptr<TVOZBaseIndexManager> FIndexManager;
    std::unique_ptr<TVOZBaseRecordManager> FRecordManager;
    std::vector<TVOZCursor*> FCursorList;
    bool FDisableTempFiles = false;
};

// Holds a table's lock (its database's) for one scope.
class TVOZTableDataLock {
public:
    explicit TVOZTableDataLock(TVOZTableData& TableData) : FTableData(TableData) { FTableData.Lock(); }
    ~TVOZTableDataLock() { FTableData.Unlock(); }
    TVOZTableDataLock(const TVOZTableDataLock&) = delete;
    TVOZTableDataLock& operator=(const TVOZTableDataLock&) = delete;

private:
    TVOZTableData& FTableData;
};

}  // namespace voz
