// The indexes of one table: the abstract open index, what an index needs of
// its manager (TVOZIndexHost), and the index manager that keeps the table's
// index definitions and carries record changes into every index.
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
#include "platform/rtl/Streams.h"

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
class TVOZTableData;
class TVOZBTreeRecordIndex;
class TVOZBTreeSearchInfo;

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
    // The B-tree's own state, nil for any other: a record search asks at
    // every step, where a dynamic_cast would cost more than the step.
    virtual TVOZBTreeSearchInfo* AsBTree() { return nullptr; }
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
    // KeepEndsIn (nil: none): a cursor's position cache, handed the ends
    // found for a scan of the range that follows; TableState: the table's
    // change stamp, kept with them.
    virtual int64_t GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                              const TVOZScanSearchCondition& RangeCondition1,
                                              const TVOZScanSearchCondition& RangeCondition2,
                                              TVOZIndexPositionCache* KeepEndsIn = nullptr,
                                              int32_t TableState = 0) = 0;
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
    // The index as a B-tree, nil for any other kind: asked by the record
    // search and the scan choice at every step (see TVOZIndexSearchInfo).
    virtual TVOZBTreeRecordIndex* AsBTree() { return nullptr; }
    virtual const TVOZBTreeRecordIndex* AsBTree() const { return nullptr; }

protected:
    std::unique_ptr<TVOZIndexDef> FIndexDef;
    TVOZIndexHost* LIndexManager;
};

// The indexes of one table, the same class for every engine. It keeps the
// table's index definitions (permanent and temporary), opens an index
// object for a definition on first use and keeps it open until the index
// is closed, emptied or dropped, builds and drops indexes, makes the
// temporary indexes of searches and sorts, keeps them in step with the
// records, and carries every insert, update and delete of a record into
// every index.
//
// What it needs of a record change it takes from the engine cursor's base
// class (the session, the current and edit record buffers, the current
// record id); an index that is filled from the table's records gets an
// enumerator that walks the table data's record manager in physical order.
// It never calls up into a concrete engine or cursor.
//
// A temporary index belongs to one session (its definition's SessionID)
// and remembers in its TableState the record manager's table state that
// its entries reflect; a permanent index's TableState counts the changes
// made to it.
//
// No lock of its own: every caller holds the database's lock.
class TVOZBaseIndexManager : public TVOZIndexHost {
public:
    // Empty definitions, nothing open. The page manager of permanent
    // indexes is the table data's; temporary indexes live in
    // TempPageManager (the table's own for the memory and temporary
    // engines; the table's own when nil).
    TVOZBaseIndexManager(TVOZTableData* aTableData, TVOZPageManager* TempPageManager);
    // The same, with the pages of temporary indexes asked of
    // TemporaryPages whenever one wants them: the disk engine makes its
    // temporary page manager only for a table that comes to have a
    // temporary index, not at every open.
    using TTemporaryPages = std::function<TVOZPageManager*()>;
    TVOZBaseIndexManager(TVOZTableData* aTableData, TTemporaryPages TemporaryPages);
    TVOZBaseIndexManager(const TVOZBaseIndexManager&) = delete;
    TVOZBaseIndexManager& operator=(const TVOZBaseIndexManager&) = delete;
    // Closes every open index.
    ~TVOZBaseIndexManager() override;

    // ---- virtual operations, in slot order ----
    // The definitions are read (open indexes are closed first).
    virtual void LoadMetadata(rtl::TStream& Stream);
    // As LoadMetadata, the definitions copied from a list loaded before
    // from the same stream (a parse kept between opens).
    void LoadMetadataFrom(const TVOZIndexDefs& Loaded);
    virtual void SaveMetadata(rtl::TStream& Stream);
    // The definitions take a copy of aIndexDefs (open indexes are closed
    // first).
    virtual void CreateIndexDefs(const TVOZIndexDefs& aIndexDefs);

    // ---- the index host ----
    // FTemporaryPageManager for a temporary index, FPageManager otherwise.
    TVOZPageManager* GetPageManager(const TVOZIndex& Index) override;
    // The table's fields and its records by id, through the table data.
    TVOZKeyRecordSource* GetKeyRecordSource() override;

    // ---- definitions ----
    // The table's index definitions, permanent and temporary (owned).
    TVOZIndexDefs& IndexDefs() { return *FIndexDefs; }
    // Whether an index, and which (its id, -1 for none), fits the field
    // names with the given orders ("ASC" / "DESC") and case options
    // ("CASE" / "NO_CASE"); a temporary index counts only for its session.
    bool IsIndexExists(const std::vector<std::string>& FieldNames, const std::vector<std::string>& AscDescList,
                       const std::vector<std::string>& CaseSensitivityList, int32_t SessionID,
                       const TVOZFieldDefs* FieldDefs);
    int32_t FindIndex(const std::vector<std::string>& FieldNames, const std::vector<std::string>& AscDescList,
                      const std::vector<std::string>& CaseSensitivityList, int32_t SessionID,
                      const TVOZFieldDefs* FieldDefs);
    // Every column of every definition whose field name equals FieldName,
    // ignoring letter case, takes NewFieldName.
    void RenameField(const std::string& FieldName, const std::string& NewFieldName);

    // ---- making and dropping indexes ----
    // A new temporary index of the cursor's session over the columns,
    // named "TEMPORARY_INDEX_" and a new GUID; its id.
    int32_t CreateTemporaryIndex(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                                 const std::vector<std::string>& AscDescList,
                                 const std::vector<std::string>& CaseSensitivityList);
    // An index that fits the columns for the cursor's session (IsCreated
    // false), else a new temporary one (IsCreated true); its id.
    int32_t FindOrCreateIndex(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                              const std::vector<std::string>& AscDescList,
                              const std::vector<std::string>& CaseSensitivityList, bool& IsCreated);
    // IndexDef takes a new object id of the database and the root page of
    // the new index; a copy is kept and the index is built, filled from the
    // table's records when a cursor is given (under its session, else the
    // system session's). A build that fails leaves no definition (and frees
    // what it had made of the tree). The new id.
    int32_t CreateIndex(TVOZCursor* Cursor, TVOZIndexDef& IndexDef);
    // Builds every index of the definitions already held, in order (right
    // after a table's creation).
    void CreateIndexesByIndexDefs(TVOZCursor* Cursor);
    // The index's storage goes, then its definition; 20018 for an id no
    // definition bears.
    void DropIndex(int32_t SessionID, int32_t IndexID);
    void DropAllIndexes(int32_t SessionID);
    // Drops the temporary indexes of that session, in order.
    void DropTemporaryIndexes(int32_t SessionID);
    // Every entry of the index goes; 20018 for an unknown id.
    void EmptyIndex(int32_t SessionID, int32_t IndexID);
    void EmptyAllIndexes(int32_t SessionID);

    // ---- open indexes ----
    // The open index of that id, or nil.
    TVOZIndex* FindOpenIndex(int32_t IndexID);
    // The open index of that id, opened on first use; 20018 for an id no
    // definition bears.
    TVOZIndex* OpenIndex(int32_t IndexID);
    // Frees the index object when it is open; nothing else happens.
    void CloseIndex(int32_t IndexID);
    void CloseAllIndexes();

    // ---- records ----
    // Moves along index NavigationInfo.IndexID as NavigationInfo asks. From
    // a record (neither first nor last position) the record is first
    // reread by its id into NavigationInfo's buffer; when it is gone the
    // index answers from where the record would be.
    void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo,
                         TVOZIndexPositionCache* IndexPositionCache, int32_t TableState);
    // The entries of the cursor's current record (CurrentRecordBuffer,
    // CurrentRecordID) go into every index.
    void InsertRecord(TVOZCursor* Cursor);
    // Called twice per update: with true before the record manager stores
    // the new values (the old entries, of the cursor's EditRecordBuffer,
    // go) and with false after (the new ones, of its CurrentRecordBuffer,
    // come).
    void UpdateRecord(TVOZCursor* Cursor, bool BeforeNewRecordIsStored);
    // The cursor's current record is reread by its id into its current
    // record buffer; when it is gone (another cursor deleted it) nothing is
    // done, otherwise its entries leave every index.
    void DeleteRecord(TVOZCursor* Cursor);
    // Rebuilds, once each, the temporary indexes whose table state is not
    // the record manager's; IsChanged tells whether any was rebuilt. Does
    // nothing while a rebuild is already under way.
    void SynchronizeTemporaryIndexes(TVOZCursor* Cursor, bool& IsChanged);

    TVOZTableData* TableData() const { return LTableData; }
    int32_t OpenIndexCount() const { return static_cast<int32_t>(FOpenIndexList.size()); }

protected:
    // The index object of a definition: the B-tree record index, the one
    // kind there is. Tests stand in their own.
    virtual std::unique_ptr<TVOZIndex> NewIndex();

private:
    class TTableRecordSource;

    // Every change of the definitions moves the table's definitions stamp
    // (TVOZTableData::DefinitionsChanged).
    void DefinitionsChanged();
    TVOZIndex* InternalOpenIndex(int32_t IndexID);
    // Builds the index of the stored definition Def from IndexDef (which
    // may be Def itself); a failed build deletes Def.
    void InternalCreateIndex(TVOZCursor* Cursor, TVOZIndexDef& IndexDef, TVOZIndexDef* Def);
    // Deletes the definition at that address, if it is still held.
    void DeleteDefinition(const TVOZIndexDef* Def);
    // Calls the visitor for every record of the table, in physical order,
    // read under the session.
    TVOZRecordEnumerator RecordsOf(int32_t SessionID);
    // The record manager's table state, 0 without a record manager.
    int32_t RecordManagerTableState() const;

    TVOZTableData* LTableData;
    std::unique_ptr<TVOZIndexDefs> FIndexDefs;
    std::vector<std::unique_ptr<TVOZIndex>> FOpenIndexList;
    TVOZPageManager* LPageManager;
    TVOZPageManager* LTemporaryPageManager;
    TTemporaryPages FTemporaryPages;
    bool FSynchronizingTemporaryIndexes = false;
    std::unique_ptr<TTableRecordSource> FKeyRecordSource;
};

}  // namespace voz
