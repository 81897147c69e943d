// The indexes of one table: the abstract open index and the index manager
// that keeps the table's index definitions and carries record changes into
// every index.
//
// An index never reaches up to the cursors or the record search: what it
// needs of a change (the session, the record's buffers and its id) is passed
// down to it, and an index that is built from the table's records is handed
// an enumerator of them. Its pages and the table's records it reaches
// through its host (the index manager): the page manager that keeps its
// tree and the key record source that names the table's fields and reads a
// record by id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypes.h"

namespace voz {

class TVOZCursor;
class TVOZFieldDefs;
class TVOZIndexDef;
class TVOZIndexDefs;
class TVOZIndexPositionCache;
class TVOZKeyPath;
class TVOZKeyRecordSource;
class TVOZPageManager;
class TVOZRecordBitmap;
class TVOZScanSearchCondition;
class TVOZIndex;

// One record of the table, handed to an index that is being filled.
using TVOZRecordVisitor = std::function<void(const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID)>;
// Calls the visitor once for every record of the table.
using TVOZRecordEnumerator = std::function<void(const TVOZRecordVisitor& Visitor)>;

// What an open index needs of the manager that opened it.
class TVOZIndexHost {
public:
    virtual ~TVOZIndexHost() = default;
    // The page manager that keeps the index's pages (the temporary one for
    // a temporary index).
    virtual TVOZPageManager* GetPageManager(const TVOZIndex& Index) = 0;
    // The table's fields and its records by id.
    virtual TVOZKeyRecordSource* GetKeyRecordSource() = 0;
};

// The state of one range scan of an index (FindRecord), owned by the scan.
class TVOZIndexSearchInfo {
public:
    virtual ~TVOZIndexSearchInfo() = default;
};

// An open index. The one kind there is, the B-tree record index, fills in
// every operation.
class TVOZIndex {
public:
    explicit TVOZIndex(TVOZIndexHost* IndexManager);
    TVOZIndex(const TVOZIndex&) = delete;
    TVOZIndex& operator=(const TVOZIndex&) = delete;
    virtual ~TVOZIndex();

    // Base: the index takes its own copy of aIndexDef (unless it is that
    // copy already). The tree is then made, its root page number written
    // into aIndexDef, and filled from Records when they are given.
    virtual void CreateIndex(int32_t SessionID, TVOZIndexDef& aIndexDef, const TVOZRecordEnumerator* Records);
    virtual void DropIndex(int32_t SessionID) = 0;
    virtual void EmptyIndex(int32_t SessionID) = 0;
    // Base: the index takes its own copy of aIndexDef.
    virtual void OpenIndex(const TVOZIndexDef& aIndexDef);
    // Drops the index's storage and builds it anew from Records.
    virtual void RebuildTemporaryIndex(int32_t SessionID, const TVOZRecordEnumerator& Records) = 0;
    virtual void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo,
                                 TVOZIndexPositionCache* IndexPositionCache, int32_t TableState) = 0;
    virtual void GetClosestRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo,
                                        TVOZIndexPositionCache* IndexPositionCache, int32_t TableState) = 0;
    virtual std::unique_ptr<TVOZKeyPath> CreateIndexPosition() = 0;
    virtual void FreeIndexPosition(std::unique_ptr<TVOZKeyPath>& IndexPosition) = 0;
    virtual bool GetIndexPosition(int32_t SessionID, const TVOZPageItemID& RecordID, const uint8_t* RecordBuffer,
                                  TVOZKeyPath& IndexPosition) = 0;
    virtual int32_t CompareRecordPositionsInIndex(const TVOZKeyPath* RecordPosition1,
                                                  const TVOZKeyPath* RecordPosition2) = 0;
    virtual int64_t GetRecNoByRecordID(int32_t SessionID, const TVOZPageItemID& RecordID,
                                       const uint8_t* RecordBuffer) = 0;
    virtual TVOZPageItemID GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) = 0;
    virtual void ApplyDistinctToRecordBitmap(int32_t SessionID, TVOZRecordBitmap* Bitmap,
                                             int32_t DistinctFieldCount) = 0;
    virtual std::unique_ptr<TVOZIndexSearchInfo> CreateSearchInfo() = 0;
    virtual void FreeSearchInfo(std::unique_ptr<TVOZIndexSearchInfo>& SearchInfo) = 0;
    virtual bool FindRecord(int32_t SessionID, bool Restart, bool GoForward,
                            const TVOZScanSearchCondition* StartScanCondition,
                            const TVOZScanSearchCondition* EndScanCondition, const uint8_t* RecordBuffer,
                            TVOZPageItemID& RecordID, TVOZIndexSearchInfo* SearchInfo) = 0;
    // Compares two memory-form record buffers on the first IndexFieldCount
    // columns of the index: negative, 0 or positive.
    virtual int32_t CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                                int32_t IndexFieldCount) = 0;
    virtual int32_t CompareConditions(const TVOZScanSearchCondition& Condition1,
                                      const TVOZScanSearchCondition& Condition2) = 0;
    virtual int64_t GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                              const TVOZScanSearchCondition& RangeCondition1,
                                              const TVOZScanSearchCondition& RangeCondition2) = 0;
    virtual bool CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) = 0;
    virtual bool CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer,
                                 const uint8_t* NewRecordBuffer) = 0;
    // The entry of the record RecordID, whose values RecordBuffer holds.
    virtual void InsertRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) = 0;
    virtual void DeleteRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) = 0;
    // Called twice per update: before the new values are stored (the old
    // entry goes) and after (the new one comes).
    virtual void UpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer, const uint8_t* NewRecordBuffer,
                              const TVOZPageItemID& RecordID, bool BeforeNewRecordIsStored) = 0;
    virtual int32_t GetMaxEntriesPerPage() = 0;
    virtual void GetRecordIDByIndexPosition(int32_t SessionID, const TVOZKeyPath& IndexPos,
                                            TVOZPageItemID& RecordID) = 0;

    const TVOZIndexDef* IndexDef() const { return FIndexDef.get(); }
    TVOZIndexHost* IndexManager() const { return LIndexManager; }

protected:
    std::unique_ptr<TVOZIndexDef> FIndexDef;
    TVOZIndexHost* LIndexManager;
};

class TVOZBaseIndexManager {
public:
    TVOZBaseIndexManager() = default;
    TVOZBaseIndexManager(const TVOZBaseIndexManager&) = delete;
    TVOZBaseIndexManager& operator=(const TVOZBaseIndexManager&) = delete;
    virtual ~TVOZBaseIndexManager() = default;

    // The table's index definitions, permanent and temporary (owned).
    virtual TVOZIndexDefs& IndexDefs() = 0;
    // The definitions take a copy of aIndexDefs.
    virtual void CreateIndexDefs(const TVOZIndexDefs& aIndexDefs) = 0;
    // Every index of the definitions already held is built (right after a
    // table's creation).
    virtual void CreateIndexesByIndexDefs(TVOZCursor* Cursor) = 0;
    // Gives IndexDef a new object id, keeps a copy and builds the index;
    // the new id.
    virtual int32_t CreateIndex(TVOZCursor* Cursor, TVOZIndexDef& IndexDef) = 0;
    virtual void DropIndex(int32_t SessionID, int32_t IndexID) = 0;
    virtual void EmptyIndex(int32_t SessionID, int32_t IndexID) = 0;
    virtual void EmptyAllIndexes(int32_t SessionID) = 0;
    // The open index of that id (opened on first use); 20018 for an id no
    // definition bears.
    virtual TVOZIndex* OpenIndex(int32_t IndexID) = 0;
    // Every column whose field name is FieldName (ignoring case) takes
    // NewFieldName.
    virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName) = 0;
    // An index that fits the columns, else a new temporary index; its id.
    virtual int32_t FindOrCreateIndex(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                                      const std::vector<std::string>& AscDescList,
                                      const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) = 0;
    virtual bool IsIndexExists(const std::vector<std::string>& FieldNames, const std::vector<std::string>& AscDescList,
                               const std::vector<std::string>& CaseSensitivityList, int32_t SessionID,
                               const TVOZFieldDefs* FieldDefs) = 0;
    // Rebuilds the cursor's session's temporary indexes that the records
    // have outrun; IsChanged tells whether any was rebuilt.
    virtual void SynchronizeTemporaryIndexes(TVOZCursor* Cursor, bool& IsChanged) = 0;
};

}  // namespace voz
