// The indexes of one table: the abstract open index and the index manager
// that keeps the table's index definitions and carries record changes into
// every index.
//
// Only what the table engine core calls is declared here yet; the index
// manager and the B-tree record index fill in the rest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voz {

class TVOZCursor;
class TVOZFieldDefs;
class TVOZIndexDef;
class TVOZIndexDefs;

class TVOZIndex {
public:
    TVOZIndex() = default;
    TVOZIndex(const TVOZIndex&) = delete;
    TVOZIndex& operator=(const TVOZIndex&) = delete;
    virtual ~TVOZIndex() = default;

    // Compares two memory-form record buffers on the first IndexFieldCount
    // columns of the index: negative, 0 or positive.
    virtual int32_t CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                                int32_t IndexFieldCount) = 0;
    // False when inserting the record (memory form) would duplicate a key
    // of a unique or primary index; true for any other index.
    virtual bool CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) = 0;
    // The same for replacing the old record by the new one: true when the
    // key does not change.
    virtual bool CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer,
                                 const uint8_t* NewRecordBuffer) = 0;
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
