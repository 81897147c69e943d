// The engine's data set: the framework's data set (platform/db/DataSet.h)
// driving one engine cursor (TVOZCursor). The framework keeps the states,
// the buffer ring, navigation commands, fields and links; this class fills
// in what the framework leaves to a concrete data set: reaching a database
// by name through a session, making and freeing the cursor, describing the
// fields, record buffers, fetching, record numbers and bookmarks. The table
// and query components derive from it and supply the cursor.
//
// Record buffer: one block laid out exactly like the cursor's record buffer,
// so that the cursor reads and writes straight into the framework's buffers
// (n fields):
//
//   0                   null flags, ceil(n / 8) bytes, bit i mod 8 of byte
//                       i div 8 set when field i is NULL
//   bitmap size         the field values in field order, no alignment, each
//                       in the engine's in-memory form (dates as day numbers
//                       with 0001-01-01 = 1, times as ms since midnight)
//   BookmarkOffset      TVOZPageItemID of the record (page Int32, item Word)
//   BookmarkOffset + 6  bookmark flag: 0 current, 1 BOF, 2 EOF, 3 inserted
//   BookmarkOffset + 7  calculated and lookup fields (the framework's
//                       calculated area: per field a has-value byte, then
//                       the value)
//
// GetRecordSize() is the bitmap and the values (the cursor's record size
// less 7). A bookmark is 7 bytes long; its content is the 6-byte record id,
// the seventh byte is never written.
//
// Use flags (FDBFlags, dbfOpened .. dbfRepair): the database component is
// held while any flag is set and released when the last one is cleared.
//
// Every operation that needs a cursor or a buffer and finds none raises
// EVOZException "Nil pointer occured" with a code of its own.
//
// Files: VOZDataSet.cpp (life, database binding, use flags, open and
// close), VOZDataSetBuffers.cpp (record buffers, fetching, navigation,
// record numbers, bookmarks, key buffers, index information); the filters,
// searches, editing, field values and BLOB streams live in files of their
// own (see the marked block below).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/dataset/VOZBlankKey.h"
#include "engine/components/dataset/VOZCopyCounts.h"
#include "engine/components/dataset/VOZFieldReads.h"
#include "engine/components/session/VOZSession.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBase.h"
#include "platform/db/DBError.h"
#include "platform/db/DataSet.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/Params.h"

namespace voz {

class TVOZCursor;
class TVOZOpenKeep;
class TVOZAdvFieldDefs;
class TVOZAdvIndexDefs;
class TVOZVariant;
class TVOZExpression;
class TVOZStream;

// Use flags of a data set, by number; a set of 0 .. 15.
enum TVOZDBFlag : uint8_t {
    dbfOpened = 0,
    dbfPrepared = 1,
    dbfExecSQL = 2,
    dbfTable = 3,
    dbfFieldList = 4,
    dbfIndexList = 5,
    dbfStoredProc = 6,
    dbfExecProc = 7,
    dbfProcDesc = 8,
    dbfDatabase = 9,
    dbfProvider = 10,
    dbfRepair = 11,
};
using TVOZDBFlags = uint16_t;
constexpr TVOZDBFlags DBFlagBit(int32_t Flag) { return static_cast<TVOZDBFlags>(1u << Flag); }

// The six key buffers: lookup, range start and end, current range start
// and end, save.
enum TVOZKeyIndex : uint8_t { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
inline constexpr int32_t KeyBufferCount = 6;

// The data set's bookmark size: the record id and the flag byte.
inline constexpr int32_t VOZBookmarkSize = 7;

class TVOZDataSet : public db::TDataSet, public TVOZDatabaseDataSet, public TVOZSessionNamedComponent {
public:
    // Owner: the component (form, data module) that owns the data set, or
    // none; its database components are found first when it shares them.
    explicit TVOZDataSet(TVOZComponentOwner* AOwner = nullptr);
    // Closes the data set (a descendant closes it first in its own
    // destructor, while its overrides still exist).
    ~TVOZDataSet() override;

    TVOZComponentOwner* Owner() const { return LOwner; }

    // ---- properties
    // The engine version 7.5 with two decimals and a point, and a blank.
    std::string CurrentVersion() const { return "7.50 "; }
    TVOZCursor* Handle() const { return FHandle; }
    TVOZDatabase* Database() const { return FDatabase; }
    // The session of the held database, else the session named
    // SessionName, else the default session.
    TVOZSession* DBSession() const { return GetDBSession(); }
    TVOZSession* GetDBSession() const;
    const std::string& DatabaseName() const { return FDatabaseName; }
    // The data set must be closed and hold no database.
    void SetDatabaseName(const std::string& Value);
    const std::string& SessionName() const override { return FSessionName; }
    void SetSessionName(const std::string& Value) override;
    // An automatically named session joined the owner: its name is taken
    // (the data set is closed then, as the owner is being set up).
    void AutoSessionInserted(TVOZSession& ASession) override;
    bool InMemory() const { return FInMemory; }
    // True also names the database "MEMORY"; the data set must be closed.
    void SetInMemory(bool Value);
    // Whether the data set may change records: what was asked for, or what
    // the engine decided at the last open (a file another process holds).
    bool ReadOnly() const { return FReadOnly; }
    // What was asked for; each open starts from it again.
    void SetReadOnly(bool Value) { FReadOnly = FReadOnlyRequested = Value; }
    bool ReadOnlyRequested() const { return FReadOnlyRequested; }
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool Value) { FStoreDefs = Value; }
    db::TIndexDefs& IndexDefs() { return FIndexDefs; }
    void SetIndexDefs(const db::TIndexDefs& Value) { FIndexDefs.Assign(Value); }
    bool FieldDefsStored() { return FStoreDefs && FieldDefs().Count() > 0; }
    bool IndexDefsStored() { return FStoreDefs && FIndexDefs.Count() > 0; }
    TVOZAdvFieldDefs& AdvFieldDefs() { return *FAdvFieldDefs; }
    TVOZAdvIndexDefs& AdvIndexDefs() { return *FAdvIndexDefs; }
    // The engine's copy of the cursor's visible columns as the last open
    // described them (empty while closed); made when first asked for.
    TVOZFieldDefs& VOZFieldDefs();
    TVOZIndexDefs& VOZIndexDefs() { return *FVOZIndexDefs; }
    TVOZConstraintDefs& VOZConstraintDefs() { return *FVOZConstraintDefs; }
    int32_t KeySize() const { return FKeySize; }
    TVOZDBFlags DBFlags() const { return FDBFlags; }
    bool IgnoreDesignMode() const { return FIgnoreDesignMode; }
    void SetIgnoreDesignMode(bool Value) { FIgnoreDesignMode = Value; }

    // ---- database binding
    // The database of DatabaseName through the session named SessionName
    // (20002 for a name no session has); the session counts the reference.
    TVOZDatabase* OpenDatabase();
    // The database's session releases it.
    void CloseDatabase(TVOZDatabase* Database);
    // A database component found only in the default session moves to the
    // session named SessionName.
    void CheckDBSessionName();

    // ---- new virtual operations
    // Closes the data set and lets go of every use flag; the database
    // component closes its data sets so.
    void Disconnect() override;
    // Drops every use flag and the database without touching it (the
    // database is going and the data set kept a flag after Disconnect).
    void ForgetDatabase() override;
    // Holds the database while any flag is set (see the top of this file).
    virtual void SetDBFlag(int32_t Flag, bool Value);
    // The cursor of a descendant, which it hands over with AdoptHandle (or
    // points FHandle at an external cursor); nil here.
    virtual TVOZCursor* CreateHandle();
    // Frees an own cursor; forgets the cursor and the external cursor.
    virtual void DestroyHandle();
    // Called at the end of InternalOpen for descendants to adjust the cursor.
    virtual void PrepareCursor() {}

    // ---- record numbers, bookmarks, index information
    void SetRecNo(int64_t Value) override;
    bool BookmarkValid(const db::TBookmark& Bookmark) override;
    int32_t CompareBookmarks(const db::TBookmark& Bookmark1, const db::TBookmark& Bookmark2) override;
    bool GetCurrentRecord(db::TRecordBuffer Buffer) override;
    // Reads the records the data set shows, from its first on, in the order
    // and with the errors that First and Next meet them, straight from the
    // cursor into a buffer of its own: no buffer of the data set moves, no
    // event fires, no field value is made. Visit gets each record (laid out
    // as the cursor's record buffer) and its id, and answers whether to go
    // on; it must neither change the table nor move the data set (records
    // are read a few ahead of it, and lent where the cursor keeps them).
    // The data set and its cursor stand where they stood. False, and
    // nothing read, unless the data set is open and browsing.
    using TVOZRecordVisit = std::function<bool(const uint8_t* Record, const TVOZPageItemID& RecordID)>;
    bool ScanRecords(const TVOZRecordVisit& Visit);
    // The bookmark GetBookmark gives while the data set stands on the
    // record of that id.
    db::TBookmark BookmarkOfRecord(const TVOZPageItemID& RecordID) const;
    bool GetIsIndexField(db::TField* Field) override;
    bool IsDistinctApplied();
    // Ends a range, moves the framework's position, switches the cursor's
    // index and reads the index information again.
    void SwitchToIndex(const std::string& IndexName);
    int32_t IndexFieldCount() const { return FIndexFieldCount; }
    const std::vector<uint16_t>& IndexFieldMap() const { return FIndexFieldMap; }

    void SetActive(bool Value) override;

    // The cursor presents the named fields in list order, a field with an
    // alias under the alias (the cursor's ApplyProjection; its refusals
    // 10321, 10322 and 10323 leave everything as it was); the data set is closed and
    // opened again over the same cursor, so that its fields are those the
    // projection shows, and stands before its first record. 10320 without a
    // cursor. A failed reopen opens the data set again as it was before
    // and raises.
    void ApplyProjection(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AliasList);

    // ---- the provider interface
    bool PSIsSQLBased() const { return true; }
    bool PSIsSQLSupported() const { return true; }
    std::string PSGetQuoteChar() const { return "`"; }
    // The cursor's engine session is in a transaction (false without one).
    bool PSInTransaction() const;
    // A transaction of the database, held with dbfProvider until it ends.
    void PSStartTransaction();
    // Commit (flushing the file buffers) or roll back; dbfProvider is let
    // go whatever happens.
    void PSEndTransaction(bool Commit);
    // An open data set is closed and opened again.
    void PSReset();
    // Runs SQL, a statement that returns no rows, on this data set's
    // database, session and memory setting, with a copy of Params (none
    // for nullptr), and answers the rows it changed. The SQL engine, which
    // this layer cannot see, installs the runner (SetExecuteStatementHook);
    // without it the statement is refused (30419).
    int64_t PSExecuteStatement(const std::u16string& SQL, const db::TParams* Params);
    using TVOZExecuteStatementHook =
        std::function<int64_t(TVOZDataSet& Origin, const std::u16string& SQL, const db::TParams* Params)>;
    // Installs the runner and answers the one it replaces; the SQL
    // engine's start-up installs it and its shut-down puts the old one
    // back.
    static TVOZExecuteStatementHook SetExecuteStatementHook(TVOZExecuteStatementHook Hook);
    // A provider's change of one record: false without an OnUpdateRecord
    // handler; else the handler decides, the action preset to fail, and
    // true means it applied the change itself.
    bool PSUpdateRecord(db::TUpdateKind UpdateKind, db::TDataSet& Delta);
    using TVOZUpdateRecordEvent =
        std::function<void(db::TDataSet& DataSet, db::TUpdateKind UpdateKind, db::TUpdateAction& UpdateAction)>;
    const TVOZUpdateRecordEvent& OnUpdateRecord() const { return FOnUpdateRecord; }
    void SetOnUpdateRecord(TVOZUpdateRecordEvent Value) { FOnUpdateRecord = std::move(Value); }
    // The data set adds no attributes of its own to what a provider sends.
    std::vector<std::pair<std::string, db::Variant>> PSGetAttributes() const { return {}; }
    // The error to report for a change that failed with E, after Prev (the
    // update error of the change before, or nullptr): E's text and code (an
    // engine error's native code, else 0) and Prev's code.
    db::EUpdateError PSGetUpdateException(const std::exception& E, const db::EUpdateError* Prev) const;

    // ======== Filters, searches, editing, field values, BLOB streams ========
    // (VOZDataSetFilter.cpp, VOZDataSetLocate.cpp, VOZDataSetEdit.cpp,
    // VOZDataSetFieldValues.cpp, VOZDataSetBlobs.cpp, VOZBlobStream.cpp)
    // ---- filters. A Filter text needs the SQL engine's expression
    // services: without them it raises 30200 instead of filtering nothing.
    // Filtered and an OnFilterRecord handler assigned.
    bool IsOnFilterRecordApplied() const;
    // The Filter text to the cursor (an empty one drops its filter) and the
    // record-filter callback while OnFilterRecord is assigned (10269).
    void ActivateFilters();
    // Drops the cursor's filter and callback (10270).
    void DeactivateFilters();
    // Stores text and options; re-applies an active filter and moves to the
    // first record. A text the engine refuses raises and leaves the filter
    // that was in force.
    void SetFilterData(const std::string& Text, db::TFilterOptions Options);
    void SetFiltered(bool Value) override;
    void SetFilterOptions(db::TFilterOptions Value) override;
    void SetOnFilterRecord(db::TFilterRecordEvent Value) override;
    // The cursor has a current index (10381).
    bool IsIndexApplied() const;
    // The SQL engine's pushed-down WHERE condition, borrowed (10300).
    void SetSQLFilter(TVOZExpression* FilterExpr, void* ParentQueryAO, TVOZCursor* ParentCursor);
    // ---- searches
    // 10271 on a closed data set; NULL key values find NULL fields.
    bool Locate(const std::string& KeyFields, const db::Variant& KeyValues, db::TLocateOptions Options) override;
    // NULL when no record matches; the position does not change.
    db::Variant Lookup(const std::string& KeyFields, const db::Variant& KeyValues,
                       const std::string& ResultFields) override;
    // The names of the database components of the data set's session, in
    // the session's order (not sorted, unlike the session's own list).
    void GetDatabaseNameList(std::vector<std::string>& List) const;
    // ---- editing
    void InitRecord(db::TRecordBuffer Buffer) override;
    // Filling a table row after row (a query's result): each row goes
    // straight to the cursor, without the scroll and the re-read of the
    // records around it that an Insert and a Post make per row. BeginFill
    // puts the data set into insert mode on a blank record (Insert);
    // PostFill stores the record as Post does and starts the next blank
    // one; DropFill throws the record's values away for a blank one;
    // EndFill drops the last blank record, returns to browse mode and
    // stands on the first row. Between them only the active record's field
    // values are set (SetFieldValue, CopyFieldValue, BLOB streams).
    void BeginFill();
    void PostFill();
    void DropFill();
    void EndFill();
    // Inserting aside: records a statement adds one at a time (an INSERT
    // of the SQL engine, run again and again) are each built in a record
    // buffer of the data set's apart from its ring of buffers and stored
    // straight through the cursor. InsertUnobserved starts insert state on a
    // blank new record as Insert makes it (NULLs and the columns' defaults);
    // the fields are set as ever, and Post and Cancel store or drop the
    // record as always, with the same checks and errors (read-only fields,
    // each field's conversions and ranges, required fields, the cursor's
    // refusals). Left out is only what a watcher of the data set would see:
    // no event fires, and the buffers are neither moved for the new record
    // nor read again after it (CursorPosChanged is all; CatchUpUnobserved reads
    // them again as Post would have). So it is for a data set none watches:
    // InsertUnobservedPossible tells (open and browsing, changeable, no event
    // handler an insert, post or cancel would run, no data source, no
    // calculated field or field handler, no BLOB field).
    virtual bool InsertUnobservedPossible();
    void InsertUnobserved();
    // Reads the buffers again around the cursor's record, as Post and
    // Cancel do, after records were stored or dropped aside since the last
    // time; nothing otherwise. Due before the data set's records are used
    // again (its position, its buffers) after inserting unobserved: a read
    // of the active buffer before it is asserted against in debug builds.
    void CatchUpUnobserved();
    // A field of the record being inserted aside takes Buffer, its value in
    // the field's native form (as SetFieldData takes it), straight into
    // the record: what SetFieldData does for such a record, without the
    // field's and the data set's generic steps. False, and nothing done,
    // where those steps would do more (no row aside, a field of another
    // data set or kind, read-only or with a handler): the caller sets the
    // field as ever then.
    bool SetAsideFieldData(db::TField& Field, const void* Buffer);
    void Post() override;
    // Every check for browse mode (navigation, editing, searches) first
    // catches up with records stored unobserved. Sent at every step of a
    // scan, where nothing is due: a test, and the framework's handling as
    // a jump (here, so that a descendant's handling jumps there too).
    void DataEvent(db::TDataEvent Event, db::TDataEventInfo Info = {}) override {
        if (Event == db::deCheckBrowseMode && FAsideResyncDue) [[unlikely]]
            CatchUpUnobserved();
        db::TDataSet::DataEvent(Event, Info);
    }
    void Cancel() override;
    // ---- field values
    bool GetFieldData(db::TField* Field, void* Buffer) override;
    // A data field of the record shown in browse state through its kept
    // place (TVOZFieldReads::ReadText); any other the long way.
    bool GetFieldText(db::TField* Field, std::string_view& Text) override;
    void SetFieldData(db::TField* Field, const void* Buffer) override;
    // Engine values of the active record for the SQL engine; DirectAccess
    // numbers the table's fields, else the visible ones (10315, 10316).
    void GetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool DirectAccess);
    void SetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool DirectAccess);
    // One field of the active record into the destination's active record,
    // BLOBs included (10500, 10503, 10504).
    void CopyFieldValue(int32_t SrcFieldNo, bool UseDirectFieldAccess, TVOZDataSet* DestDataset,
                        int32_t DestFieldNo);
    // The same into the record DestCursor is building in its current record
    // buffer, which belongs to no data set (a query's result written
    // straight into its table): the same checks, the same bytes.
    void CopyFieldValueToCursor(int32_t SrcFieldNo, bool UseDirectFieldAccess, TVOZCursor& DestCursor,
                                int32_t DestFieldNo);
    // ---- BLOB streams
    // 10107 for a writing mode on a read-only data set; 10072 when the
    // cursor can open no engine stream for the field (after one refresh in
    // browse state).
    std::unique_ptr<rtl::TStream> CreateBlobStream(db::TField* Field, db::TBlobStreamMode Mode) override;
    void CloseBlob(db::TField* Field) override;
    // The cursor's engine stream for the field of the active record, or nil
    // (10108 without a cursor, 10111 for a writing mode outside edit and
    // insert state).
    TVOZStream* InternalCreateBlobStream(db::TField* Field, db::TBlobStreamMode Mode);
    // Writes the default values of the BLOB and CLOB columns that have one
    // into the new record, each into the field of the column's name.
    void SetDefaultBlobFieldsValues();
    // ---- record copying (VOZDataSetCopy.cpp)
    // Sender (the source), PercentDone, Continue (false stops the copy).
    using TVOZCopyProgressEvent = std::function<void(db::TDataSet& Sender, int32_t PercentDone, bool& Continue)>;
    // Every record of the source into the destination (either may be any
    // data set), fields matched by name (RestructuringTable, between two
    // engine data sets: by the object id the source's restructure
    // definitions carry). Problems go into Log, one line each with CR LF,
    // naming the table TableNameForMessages gives; false when anything was
    // logged or the progress handler stopped the copy. Without IgnoreErrors
    // the first problem is raised after its log line (10499 for a field of a
    // type the framework has no field for). The source returns to its record
    // in every case. The one record copy of the components: table copy,
    // import, export, restructure and the database rebuild all come here.
    bool InternalCopyRecords(db::TDataSet& SourceDataset, db::TDataSet& DestinationDataset, std::string& Log,
                             bool& Continue, bool IgnoreErrors, bool RestructuringTable,
                             const TVOZCopyProgressEvent& ProgressEvent, int32_t MinProgress, int32_t MaxProgress);
    // The last record copy's records kept in part, values stored as NULL
    // and records not copied (the destination's final state: a batch
    // copied again counts once).
    const TVOZCopyCounts& CopyCounts() const { return FCopyCounts; }

protected:
    // The table named in the messages of record copying.
    virtual std::string TableNameForMessages() const { return "unknown"; }
    // The destination field of a source field in a record copy.
    static db::TField* CopyDestinationField(db::TDataSet& Source, db::TDataSet& Destination, db::TField& SourceField,
                                            bool RestructuringTable);
    // ---- filters and searches
    void SetFilterText(const std::string& Value) override;
    // The cursor's record-filter callback: the OnFilterRecord handler on
    // Buffer while it applies (Filtered, or a find of the Find family).
    bool InternalFilterRecord(uint8_t* Buffer);
    bool FindRecord(bool Restart, bool GoForward) override;
    // Positions the cursor on the first match (scratch buffer, filtering
    // state); whether one was found.
    bool LocateRecord(const std::string& KeyFields, const db::Variant& KeyValues, db::TLocateOptions Options);
    // ---- editing
    void InternalInsert() override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalPost() override;
    void InternalAddRecord(db::TRecordBuffer Buffer, bool Append) override;
    void InternalDelete() override;
    // The copy of the record before editing (the cursor's record size).
    TVOZMemBlock FEditRecordBuffer;
    // The record buffer of the record inserted aside (see InsertUnobserved), of
    // FAsideSize bytes, kept for the next; FAsideActive while it is the
    // record being inserted; FAsideResyncDue once a record was stored or
    // dropped aside and the buffers were not read again since.
    TVOZMemBlock FAsideRecord;
    int32_t FAsideSize = 0;
    bool FAsideActive = false;
    bool FAsideResyncDue = false;
    // The record a post or cancel hands the cursor: the aside record while
    // inserting aside, else the active buffer.
    db::TRecordBuffer EditingBuffer() const { return FAsideActive ? FAsideRecord.get() : ActiveBuffer(); }

private:
    // Whether the SQL engine's expression services are registered.
    static bool ExpressionEngineAvailable();
    // Locate without the expression services: the records read one by one
    // and compared as the engine's locate condition compares.
    bool LocateByReading(const std::string& KeyFields, const db::Variant& KeyValues, bool CaseInsensitive,
                         bool PartialKey, db::TRecordBuffer Scratch);
    // The framework field of a cursor field number (visible or direct).
    db::TField* FieldOfCursorField(int32_t FieldNo, bool DirectAccess) const;
    // A BLOB field's Modified tells of the current edit or insert only.
    void ClearBlobModifiedFlags();
    bool FFindingRecord = false;
    // The places of the fields' values in a record, for GetFieldData.
    TVOZFieldReads FFieldReads;
    // ======== end of the block of filters .. BLOB streams ========

public:
    // ---- hooks of the framework (record buffers, fetching, bookmarks)
    db::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(db::TRecordBuffer& Buffer) override;
    // The ring waits in the open keep from a close to the next open.
    bool SetRecordBuffersAside(std::vector<db::TRecordBuffer>& Buffers) override;
    void TakeRecordBuffersAside(std::vector<db::TRecordBuffer>& Buffers, int32_t Count) override;
    void InternalInitRecord(db::TRecordBuffer Buffer) override;
    db::TGetResult GetRecord(db::TRecordBuffer Buffer, db::TGetMode GetMode, bool DoCheck) override;
    int32_t GetRecordSize() override;
    void ClearCalcFields(db::TRecordBuffer Buffer) override;
    void GetBookmarkData(db::TRecordBuffer Buffer, void* Data) override;
    db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer Buffer) override;
    void SetBookmarkData(db::TRecordBuffer Buffer, const void* Data) override;
    void SetBookmarkFlag(db::TRecordBuffer Buffer, db::TBookmarkFlag Value) override;

protected:
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const void* Bookmark) override;
    void InternalSetToRecord(db::TRecordBuffer Buffer) override;
    int64_t GetRecordCount() override;
    int64_t GetRecNo() override;
    bool GetCanModify() override;
    int32_t CalcFieldsOffset() override;

    // ---- opening and closing
    void OpenCursor(bool InfoQuery) override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    bool IsCursorOpen() override { return FHandle != nullptr; }
    void InternalRefresh() override;
    void InternalHandleException() override;

    // ---- services for descendants
    // Takes an own cursor as FHandle (freed by DestroyHandle) and returns it.
    TVOZCursor* AdoptHandle(std::unique_ptr<TVOZCursor> Cursor);
    // Reads the current index's columns: count, field map and key size
    // (10325 for an index name the cursor has no definition of).
    void GetIndexInfo();
    // Forgets the cursor's range; true when a current range was set (its
    // key buffers are initialised again).
    bool ResetCursorRange();
    void AllocKeyBuffers();
    void FreeKeyBuffers();
    void InitKeyBuffer(uint8_t* Buffer);
    // A key buffer of the open data set, made at its first take: most
    // opens (a query's tables, a scan) never set a key or a range.
    uint8_t* KeyBuffer(TVOZKeyIndex Index) const {
        return FKeyBuffers[Index] ? FKeyBuffers[Index].get() : MakeKeyBuffer(Index);
    }
    uint8_t* MakeKeyBuffer(TVOZKeyIndex Index) const;
    // The record buffer field access works on, by state.
    db::TRecordBuffer GetActiveRecordBuffer() final;

    // The cursor: FHandle refers either to FOwnedHandle or to the external
    // cursor FExternalHandle (a query's result), which is never freed here.
    TVOZCursor* FHandle = nullptr;
    TVOZCursor* FExternalHandle = nullptr;
    TVOZUpdateRecordEvent FOnUpdateRecord;
    std::string FSessionName;
    int32_t FIndexFieldCount = 0;
    std::vector<uint16_t> FIndexFieldMap;  // 1-based field numbers of the index columns
    int32_t FKeySize = 0;
    TVOZDBFlags FDBFlags = 0;
    TVOZDatabase* FDatabase = nullptr;
    std::string FDatabaseName;
    bool FInMemory = false;
    bool FReadOnly = false;
    bool FReadOnlyRequested = false;
    bool FStoreDefs = false;
    db::TIndexDefs FIndexDefs;
    // The data set's own lists of definitions and its open keep live as
    // long as the data set: they are made in one block with it (the
    // block's type is VOZDataSet.cpp's), and the members below point into
    // it for good.
    struct TOwnLists;
    std::unique_ptr<TOwnLists> FOwnLists;
    TVOZIndexDefs* const FVOZIndexDefs;
    TVOZConstraintDefs* const FVOZConstraintDefs;
    TVOZAdvIndexDefs* const FAdvIndexDefs;
    TVOZAdvFieldDefs* const FAdvFieldDefs;
    TVOZAdvIndexDefs* const FRestructureIndexDefs;
    TVOZAdvFieldDefs* const FRestructureFieldDefs;
    // Made when first taken (KeyBuffer), all of FKeyBufferSize bytes: the
    // cursor's key buffer size when the data set opened, -1 while closed.
    mutable std::array<TVOZMemBlock, KeyBufferCount> FKeyBuffers;
    int32_t FKeyBufferSize = -1;
    // What InitKeyBuffer copies into a key it clears.
    TVOZBlankKey FBlankKey;
    bool FIsRefreshing = false;
    bool FIgnoreDesignMode = false;
    TVOZCopyCounts FCopyCounts;

private:
    // The end of a read of GetRecord's into Buffer: the record's id and
    // flag after it, its calculated fields.
    db::TGetResult RecordRead(db::TRecordBuffer Buffer);
    // SetDBFlag's first flag set (the database found and held) and last
    // flag cleared (the database let go).
    [[gnu::noinline]] void HoldDatabase();
    [[gnu::noinline]] void ReleaseDatabase();
    // Whether the cursor's records have a BLOB field, whose values the
    // engine caches per record buffer: only then has a buffer's cache to be
    // cleared before it takes another record or goes (at every read of a
    // step). Found once per cursor and state of its field lists, and noted
    // with the cursor and its lists' stamp (unique in the process, new at
    // every change of the lists); found again when either moved. Debug
    // builds find it afresh at every take and compare.
    // (Inline in VOZDataSetBuffers.cpp, where every read takes it.)
    bool RecordsHaveBlobs();
    [[gnu::noinline]] bool NoteRecordsBlobs();
    // Clears what the engine cached for Buffer's BLOB fields, where the
    // records have any (RecordsHaveBlobs).
    void ClearBufferBlobs(db::TRecordBuffer Buffer);
    struct TBlobsNote {
        const TVOZCursor* Cursor = nullptr;
        uint64_t ListsStamp = 0;
        bool Blobs = true;
    };
    TBlobsNote FBlobsNote;
    // GetFieldData's every read but a browsed number's through its kept
    // place: by the state's record buffer, a calculated field's from the
    // calculated area, a data field's through the field reads.
    [[gnu::noinline]] bool ReadFieldValue(db::TField* Field, void* Buffer);

    std::unique_ptr<TVOZCursor> FOwnedHandle;
    TVOZComponentOwner* LOwner;
    // The engine's copy of the columns (VOZFieldDefs), in FOwnLists' block;
    // an open leaves it due on the cursor's visible list (a shared list
    // that never changes), copied when first asked for.
    TVOZFieldDefs* const FVOZFieldDefs;
    // The definitions and key buffers of the last open, for the next one
    // (VOZOpenKeep.h); in FOwnLists' block.
    TVOZOpenKeep* const FOpenKeep;
};

}  // namespace voz
