// The table component: the engine data set that opens one stored table by
// name. It supplies what the data set leaves open: how its cursor is made
// (which table, which flags), which index orders the rows, and which rows
// are visible (key search, ranges and the master-detail link, in files of
// their own). It keeps the table's structure in the three forms the data
// set holds: the framework's field and index definitions, the advanced
// definitions and the engine's.
//
// Index choice: IndexName names an index; IndexFieldNames names its fields
// (semicolon-separated) and the framework's FindIndexForFields picks the
// index: the one whose fields are exactly the list (case ignored), else the
// first whose fields begin with it; none raises the framework's "No index
// for fields" error and leaves the previous index.
//
// Files: VOZTable.cpp (life, properties, definitions, the cursor),
// VOZTableIndex.cpp (index choice), VOZTableDefs.cpp (the definitions
// before a create), VOZTableSql.cpp (the operations for the SQL engine);
// keys, ranges and the master-detail link, and the table maintenance, in
// the marked blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/table/VOZIndexListsDue.h"
#include "engine/components/table/VOZSqlScript.h"
#include "engine/foundation/VOZErrors.h"
#include "platform/db/MasterDataLink.h"
#include "platform/db/Params.h"
#include "platform/ui/hooks/WaitWindow.h"

namespace voz {

class TVOZLocalCursor;

class TVOZTable : public TVOZDataSet {
public:
    explicit TVOZTable(TVOZComponentOwner* AOwner = nullptr);
    ~TVOZTable() override;

    // ---- properties (TableName, Temporary, InMemory, DatabaseName and
    // SessionName change only while the table is closed)
    const std::string& TableName() const { return FTableName; }
    void SetTableName(const std::string& Value);
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value) { FExclusive = Value; }
    bool Temporary() const { return FTemporary; }
    // True also names the database "TEMP".
    void SetTemporary(bool Value);
    bool DisableTempFiles() const { return FDisableTempFiles; }
    void SetDisableTempFiles(bool Value) { FDisableTempFiles = Value; }
    bool IsRepairing() const { return FIsRepairing; }
    void SetIsRepairing(bool Value) { FIsRepairing = Value; }
    // Whether the database has the table: false for an empty DatabaseName,
    // a missing table, and any failure (the database cannot be opened).
    bool Exists() { return GetTableExists(); }
    bool GetTableExists();
    TVOZAdvFieldDefs& RestructureFieldDefs() { return *FRestructureFieldDefs; }
    TVOZAdvIndexDefs& RestructureIndexDefs() { return *FRestructureIndexDefs; }

    // ---- index choice
    // Both borrowed from the component, which a plan asks several times a
    // run only to compare: good until the index is set again (a caller
    // that keeps a name across a switch copies it).
    const std::string& IndexName() const { return FFieldsIndex ? FNoIndexName : FIndexName; }
    void SetIndexName(const std::string& Value) { SetIndex(Value, false); }
    const std::string& IndexFieldNames() const { return FFieldsIndex ? FIndexName : FNoIndexName; }
    void SetIndexFieldNames(const std::string& Value) { SetIndex(Value, !Value.empty()); }
    // The engine index name for an index name or a field list (see the top).
    std::string GetIndexParams(const std::string& IndexName, bool FieldsIndex);

    // ---- definitions
    // The framework's index definitions from the cursor (a temporary one
    // while closed), when they are out of date.
    void UpdateIndexDefs();
    // "Missing TableName property" for a name of blanks.
    void CheckBlankTableName();
    // Before a create: GUID columns take 38 characters; advanced defaults,
    // minimums and maximums become values of the column's type (an empty
    // text no value, a default such as NOW stays its text), sizes only on
    // text and byte columns; the checks (30499 a field without a name,
    // 30453 a text or byte column without a size, 20257 a compressed BLOB
    // without a level of 1 to 9); index columns on other than text or byte
    // columns keyed with 20 leading bytes.
    void AutoCorrectFieldDefs();
    void AutoCorrectAdvFieldDefs();
    void CheckAdvFieldDefs();
    void AutoCorrectAdvIndexDefs();

    // ---- for the SQL engine
    std::string FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AscDescList,
                                  const std::vector<std::string>& CaseSensitivityList, bool& IsCreated);
    bool IndexExists(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                     const std::vector<std::string>& CaseSensitivityList);
    // The cursor's UniqueIndexInReverse: an index that, read backwards,
    // orders the rows as the lists ask, or "". Candidate: whether the
    // table's definitions alone name such an index, whatever its keys.
    std::string UniqueIndexInReverse(const std::vector<std::string>& FieldNamesList,
                                     const std::vector<std::string>& AscDescList,
                                     const std::vector<std::string>& CaseSensitivityList);
    std::string UniqueIndexInReverse(const std::vector<std::string>& FieldNamesList,
                                     const std::vector<std::string>& AscDescList,
                                     const std::vector<std::string>& CaseSensitivityList, bool& Candidate);
    // An open table shows the rows in the order of the named index read
    // backwards, from the first row; IndexName() names the index. Any later
    // choice of index reads forwards again.
    void SetReversedIndexName(const std::string& Value);
    void ApplyDistinct(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                       const std::vector<std::string>& CaseSensitivityList);
    void ApplyDistinct(TVOZTable& DataSet);
    int64_t LastAutoincValue(int32_t FieldIndex);
    int64_t LastAutoincValue(const std::string& FieldName);
    bool IsRecordLocked();

    // A new cursor on the table, opened (also for a temporary cursor while
    // the table is closed); a failure frees it.
    std::unique_ptr<TVOZLocalCursor> GetHandle();

    void DataEvent(db::TDataEvent Event, db::TDataEventInfo Info = {}) override;

    // ---- the provider interface
    const std::string& PSGetTableName() const { return FTableName; }
    // A non-empty text names the table.
    void PSSetCommandText(const std::string& Text);
    // The fields of the first primary or unique index whose fields the data
    // set has (a data set without fields takes the first); else every
    // field, joined by ";".
    std::string PSGetKeyFields();
    // The index definitions with any of the options Types (every one for
    // none), in a list of the caller's.
    std::unique_ptr<db::TIndexDefs> PSGetIndexDefs(db::TIndexOptions Types);
    // The order the table shows: the index IndexName names, or the one
    // IndexFieldNames finds, when the data set has all its fields; else the
    // first primary index, else the first unique one, whose fields it has.
    // A copy, alone in a list of the caller's; nullptr when none fits.
    std::unique_ptr<db::TIndexDefs> PSGetDefaultOrder();
    // With parameters: the table opens and shows the range whose start and
    // end are the parameters' values (a named parameter's for the field of
    // its name, an unnamed one's for the index field at its position).
    // Without: an open table's range is cancelled.
    void PSSetParams(const db::TParams& Params);

    // ======== Keys, ranges and the master-detail link ========
    // (VOZTableKeys.cpp, VOZTableRange.cpp, VOZTableMasterLink.cpp; the
    // cursor-side steps in VOZKeyBuffer.h)
    //
    // Keys are edited in the data set's key buffers in the set-key state
    // (field writes then go into the buffer being edited): SetKey / EditKey
    // the search key, SetRangeStart .. EditRangeEnd the range being edited;
    // the Set forms clear the buffer first. Post keeps the edited key, Cancel
    // restores it. FindKey, FindNearest, SetRange and the master link set
    // their keys within the call. Values: one per leading index column.
    void SetKey();
    void EditKey();
    bool FindKey(const std::vector<rtl::Variant>& KeyValues);
    void FindNearest(const std::vector<rtl::Variant>& KeyValues);
    // True, and the table on the record, when the search key is found;
    // nothing moves otherwise.
    bool GotoKey();
    // The first record at or after the search key (after it when the key
    // is exclusive), else the last record.
    void GotoNearest();
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void SetRange(const std::vector<rtl::Variant>& StartValues, const std::vector<rtl::Variant>& EndValues);
    // Puts the edited range in force; the table moves to its first record
    // when the range changed. Editing the range afterwards changes nothing
    // until ApplyRange runs again.
    void ApplyRange();
    void CancelRange();
    // The Exclusive and FieldCount bytes of the key being edited (set-key
    // state only).
    bool KeyExclusive();
    void SetKeyExclusive(bool Value);
    int32_t KeyFieldCount();
    void SetKeyFieldCount(int32_t Value);
    void Post() override;
    void Cancel() override;
    // Not as a detail of a master link: its new records take the master's
    // values.
    bool InsertUnobservedPossible() override;

    // The field objects of the current index's columns, in index order.
    db::TField* IndexFields(int32_t Index) { return GetIndexField(Index); }
    db::TField* GetIndexField(int32_t Index);
    void SetIndexField(int32_t Index, db::TField* Value);

    // The master-detail link: the detail shows the records whose leading
    // index columns equal the master's MasterFields.
    db::TDataSource* MasterSource() { return GetDataSource(); }
    void SetMasterSource(db::TDataSource* Value) { SetDataSource(Value); }
    db::TDataSource* GetDataSource() override;
    void SetDataSource(db::TDataSource* Value);
    std::string GetMasterFields() const;
    void SetMasterFields(const std::string& Value);
    // At open and after an index switch: the link's range, when the link is
    // active with fields.
    void CheckMasterRange();

protected:
    // A new detail record starts with the master's values.
    void DoOnNewRecord() override;
    void SetKeyBuffer(TVOZKeyIndex KeyIndex, bool Clear);
    void PostKeyBuffer(bool Commit);
    void SetKeyFields(TVOZKeyIndex KeyIndex, const std::vector<rtl::Variant>& Values);
    void CheckSetKeyMode();
    uint8_t* GetKeyBuffer(TVOZKeyIndex KeyIndex) const { return KeyBuffer(KeyIndex); }
    bool SetCursorRange();
    void SetLinkRanges(const std::vector<db::TField*>& MasterFields);
    void UpdateRange();
    void MasterChanged();
    void MasterDisabled();
    // The link's notifications reach this table.
    void ConnectMasterLink();

public:
    // ======== end of the block of keys, ranges and the master-detail link ========

    // ======== Export to SQL and batch move =
    // (VOZExportToSql.cpp, VOZBatchMove.cpp; the script's pieces in
    // VOZSqlScript.h)
    //
    // ExportToSQL writes the table as an SQL script in UTF-8 with CR LF line
    // ends: DROP TABLE and CREATE TABLE with the indexes (Structure,
    // AddDropTable), one INSERT per record (Data), then a final CR LF. The
    // table must be closed; it is opened for the export and closed again,
    // also on failure. Values are taken by column name.
    TVOZExportToSqlOptions& ExportToSqlOptions() { return FExportToSqlOptions; }
    void SetExportToSqlOptions(const TVOZExportToSqlOptions& Value) { FExportToSqlOptions.Assign(Value); }
    void ExportToSQL(rtl::TStream& Stream);
    // Creates or empties the file; no other open of ours may hold it.
    void ExportToSQL(const std::string& FileName);
    std::u16string ExportToSQL();

    // Merges the source's records into this table by MoveType, matching
    // them through DstTableIndexNameToIdentifyEqualRecords (else the primary
    // index, else an index on the shared columns, made for the move when
    // none exists). The result counts the source records that could not be
    // moved (a refused insert or update, a key the index cannot hold); a
    // handler's Continue false stops the move early.
    int64_t BatchMove(TVOZDataSet& SourceTableOrQuery, TVOZBatchMoveType MoveType,
                      const std::string& DstTableIndexNameToIdentifyEqualRecords = "");
    // One line per record that could not be moved, each ended by CR LF.
    const std::string& BatchMoveLog() const { return FBatchMoveLog; }
    // Progress: BeforeBatchMove, OnBatchMoveProgress and AfterBatchMove of
    // the maintenance block, with the source as Sender.

private:
    TVOZExportToSqlOptions FExportToSqlOptions;
    std::string FBatchMoveLog;

public:
    // ======== end of the block of export to SQL and batch move ========

    // ======== Table maintenance ========
    // (VOZTableMaintenance.cpp: create, delete, empty, rename, fields and
    // indexes; VOZTableRestructure.cpp; VOZTableCopy.cpp: copy, import,
    // export and the progress handlers; the record copy is the data set's
    // InternalCopyRecords)
    //
    // Every operation that changes a stored table is refused inside a
    // transaction of the table's database (EVOZException "Cannot perform
    // '%s' operation on a database in transaction", a code per operation):
    // the engine's rollback does not undo them. A copy or import that
    // replaces a table builds the new one under a temporary name and drops
    // the old one only once the new one is complete.
    using TVOZDataSetNotifyEvent = std::function<void(db::TDataSet& Sender)>;
    using TVOZProgressEvent = std::function<void(db::TDataSet& Sender, int32_t PercentDone, bool& Continue)>;

    // Creates the stored table from the advanced definitions when there
    // are any, else from the framework's (a table of that name is replaced).
    void CreateTable();
    void DeleteTable();
    void EmptyTable();
    void RenameTable(const std::string& NewTableName);
    void RenameField(const std::string& FieldName, const std::string& NewFieldName);
    void AddIndex(const std::string& Name, const std::string& Fields, db::TIndexOptions Options,
                  const std::string& DescFields = "", const std::string& CaseInsFields = "");
    void DeleteIndex(const std::string& Name);
    void DeleteAllIndexes();
    // Rebuilds the table from RestructureFieldDefs / RestructureIndexDefs,
    // values kept by column identity; false (old table intact) when the
    // copy failed or was stopped.
    bool RestructureTable(std::string& Log);
    bool RestructureTable();
    // Copies structure and records into NewTableName of this database (an
    // empty file name), of the in-memory database ("MEMORY") or of another
    // database file. True when the copy ran to its end.
    bool CopyTable(const std::string& NewTableName, std::string& Log, bool& Continue,
                   const std::string& DestDatabaseFileName, const std::string& DestDatabasePassword,
                   bool IgnoreErrors, bool OverwriteExistingTable, bool CopyIndexes, int32_t MinProgress,
                   int32_t MaxProgress);
    void CopyTable(const std::string& NewTableName, const std::string& DestDatabaseFileName = "",
                   const std::string& DestDatabasePassword = "");
    // Replaces this closed table by a copy of SourceTable; true when
    // nothing was logged.
    bool ImportTable(db::TDataSet& SourceTable, std::string& Log, const db::TIndexDefs* aIndexDefs);
    bool ImportTable(db::TDataSet& SourceTable);
    // Copies this table into DestinationTable, whose stored table
    // CreateTablePointer makes; true when nothing was logged.
    bool ExportTable(db::TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer,
                     std::string& Log);
    bool ExportTable(db::TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer);
    // Opens the table once with the engine checking and rebuilding its
    // counters and record page index.
    void ValidateAndRepairMostUpdatedAndRecordPageIndex();

    TVOZDataSetNotifyEvent BeforeCopy, AfterCopy, BeforeImport, AfterImport, BeforeExport, AfterExport,
        BeforeRestructure, AfterRestructure, BeforeBatchMove, AfterBatchMove;
    TVOZProgressEvent OnCopyProgress, OnImportProgress, OnExportProgress, OnRestructureProgress,
        OnBatchMoveProgress;

    // The handlers: the event when assigned, else the wait window (none in
    // silent mode or for a temporary table).
    void InternalBeforeCopy(db::TDataSet& Sender);
    void InternalOnCopyProgress(db::TDataSet& Sender, int32_t PercentDone, bool& Continue);
    void InternalAfterCopy(db::TDataSet& Sender);
    void InternalBeforeImport(db::TDataSet& Sender);
    void InternalOnImportProgress(db::TDataSet& Sender, int32_t PercentDone, bool& Continue);
    void InternalAfterImport(db::TDataSet& Sender);
    void InternalBeforeExport(db::TDataSet& Sender);
    void InternalOnExportProgress(db::TDataSet& Sender, int32_t PercentDone, bool& Continue);
    void InternalAfterExport(db::TDataSet& Sender);
    void InternalBeforeRestructure(db::TDataSet& Sender);
    void InternalOnRestructureProgress(db::TDataSet& Sender, int32_t PercentDone, bool& Continue);
    void InternalAfterRestructure(db::TDataSet& Sender);
    void InternalBeforeBatchMove(db::TDataSet& Sender);
    void InternalOnBatchMoveProgress(db::TDataSet& Sender, int32_t PercentDone, bool& Continue);
    void InternalAfterBatchMove(db::TDataSet& Sender);
    // The wait window of the operation under way, or nil.
    ui::TWaitWindow* frmWait() const { return FfrmWait.get(); }

protected:
    // A cursor of its own for create, delete, empty and rename.
    std::unique_ptr<TVOZLocalCursor> MakeMaintenanceCursor(bool WithTempFilesRule);
    // The index lists read again from the engine after a change of the
    // table's shape.
    void ReadIndexListsAgain();
    // Raises the refusal with Code when the database is in a transaction.
    void CheckNotInTransaction(const TVOZNativeError& Code, const char* Operation);
    void WaitBefore(const TVOZDataSetNotifyEvent& Event, db::TDataSet& Sender, const char* Text);
    void WaitProgress(const TVOZProgressEvent& Event, db::TDataSet& Sender, int32_t PercentDone, bool& Continue);
    void WaitAfter(const TVOZDataSetNotifyEvent& Event, db::TDataSet& Sender);
    std::unique_ptr<ui::TWaitWindow> FfrmWait;
    // The record copy's messages name the table; an import names the table
    // it replaces, not the one it builds aside.
    std::string TableNameForMessages() const override { return FImportingAs.empty() ? FTableName : FImportingAs; }
    std::string FImportingAs;

public:
    // ======== end of the block of table maintenance ========

protected:
    TVOZCursor* CreateHandle() override;
    void PrepareCursor() override;
    void InitFieldDefs() override;

    // Switches the index (posting a pending edit first), unless Value and
    // FieldsIndex are what the table has already.
    void SetIndex(const std::string& Value, bool FieldsIndex);

    std::string FTableName;
    bool FExclusive = false;
    bool FTemporary = false;
    std::string FIndexName;
    bool FFieldsIndex = false;
    // What the getter of the kind of name not set answers.
    inline static const std::string FNoIndexName{};
    std::unique_ptr<db::TMasterDataLink> FMasterLink;
    bool FDisableTempFiles = false;
    bool FIsRepairing = false;

private:
    // The framework's, advanced and restructure index definitions from the
    // cursor's (the updater of the framework's index definitions).
    void ReadIndexDefs();
    // What the lists an open left due are made from.
    TVOZIndexListsDue FIndexListsDue;
};

}  // namespace voz
