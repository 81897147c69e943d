// The data set: the generic behaviour of a set of records read through a
// cursor that a descendant supplies. The data set keeps a ring of record
// buffers (as many as its data links need, at least one) around the active
// record; moving, editing and fetching go through the virtual hooks below,
// which a concrete data set implements over its cursor.
//
// States: inactive, opening, browse, edit, insert, set-key, and the
// temporary states entered within one call (calc-fields, filter, new-value,
// old-value, internal-calc). Every change of state, record or field is
// sent as a data event to the data sources and, through them, to the data
// links.
//
// Buffers: FBuffers holds BufferCount() + 1 record buffers; the last is the
// scratch buffer a fetch fills before it joins the ring. FRecordCount
// buffers hold records, FActiveRecord is the active one, FCurrentRecord the
// one the cursor sits on (-1 when unknown). Each buffer carries its
// record's bookmark and a bookmark flag, so the cursor can return to it.
//
// A descendant's destructor must close the data set (Close()) while its
// overrides still exist.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Component.h"
#include "platform/db/DBError.h"
#include "platform/db/DBTypes.h"
#include "platform/db/DBVariants.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Streams.h"

namespace db {

class TDataSource;

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& Accept)>;

class TDataSet : public TComponent {
public:
    TDataSet();
    ~TDataSet() override;

    // ---- opening and state
    bool Active() const { return FState != dsInactive && FState != dsOpening; }
    virtual void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    // "Cannot perform this operation on a closed dataset"; inline, as every
    // step of a scan checks it.
    void CheckActive() const {
        if (FState == dsInactive) [[unlikely]]
            ClosedError();
        SettleFirstRead();
    }
    void CheckInactive() const;  // "Cannot perform this operation on an open dataset"
    // Ends a pending edit (posts when modified, else cancels) or key edit,
    // after the data links were told (deCheckBrowseMode). Inline, as every
    // step of a scan checks it; the ending is a call of its own.
    void CheckBrowseMode() {
        CheckActive();
        DataEvent(deCheckBrowseMode);
        if (FState == dsEdit || FState == dsInsert || FState == dsSetKey) [[unlikely]]
            EndPendingEdit();
    }
    bool Modified() const { return FModified; }
    bool DefaultFields() const { return FDefaultFields; }

    // ---- navigation
    bool Bof() const { SettleFirstRead(); return FBOF; }
    bool Eof() const { SettleFirstRead(); return FEOF; }
    bool IsEmpty() const { SettleFirstRead(); return FActiveRecord >= FRecordCount; }
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to Distance records; returns how far it moved.
    int32_t MoveBy(int32_t Distance);
    void Refresh();
    // Re-reads the buffers around the cursor's record: rmExact requires that
    // record to exist ("Record not found"); rmCenter puts it in the middle.
    void Resync(TResyncModes Mode);
    // Puts the cursor on the active record, or marks its position unknown.
    void UpdateCursorPos();
    void CursorPosChanged() { FCurrentRecord = -1; }
    int64_t RecordCount() { CheckActive(); return GetRecordCount(); }
    // The 1-based number of the active record; -1 when the data set cannot tell.
    int64_t RecNo() { return GetRecNo(); }
    // Moves to the record of that number (nothing where numbers are unknown).
    virtual void SetRecNo(int64_t) {}
    bool FindFirst() { return SetFound(FindRecord(true, true)); }
    bool FindLast() { return SetFound(FindRecord(true, false)); }
    bool FindNext() { return SetFound(FindRecord(false, true)); }
    bool FindPrior() { return SetFound(FindRecord(false, false)); }
    bool Found() const { return FFound; }

    // ---- bookmarks (empty: none)
    int32_t BookmarkSize() const { return FBookmarkSize; }
    // Whether the active record has a bookmark (a fetched record in browse,
    // edit or insert state).
    bool BookmarkAvailable();
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& Bookmark);
    void FreeBookmark(TBookmark& Bookmark) { Bookmark.clear(); }
    virtual bool BookmarkValid(const TBookmark& Bookmark);
    // -1, 0 or 1 in the data set's order; an empty bookmark sorts last.
    virtual int32_t CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2);

    // ---- editing
    void Insert();
    void Append();
    void Edit();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    // Adds a record with the values (one per field, in field order; a
    // missing or empty one leaves the field as initialised) and posts it.
    void InsertRecord(const std::vector<Variant>& Values) { AddRecord(Values, false); }
    void AppendRecord(const std::vector<Variant>& Values) { AddRecord(Values, true); }
    // Edits the active record with the values and keeps it in edit state.
    void SetFields(const std::vector<Variant>& Values);
    // Asks the data links to write their pending values.
    void UpdateRecord();
    bool CanModify() { return GetCanModify(); }
    void CheckCanModify();  // "Cannot modify a read-only dataset"

    // ---- fields
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    int32_t FieldCount() const { return FFields.Count(); }
    TField* FindField(const std::string& Name) const { return FFields.FindField(Name); }
    TField& FieldByName(const std::string& Name) const { return FFields.FieldByName(Name); }
    // Takes ownership of a (persistent) field; the data set must be closed.
    TField& AddField(std::unique_ptr<TField> Field);
    // Gives up a field; the data set must be closed.
    std::unique_ptr<TField> RemoveField(TField& Field);
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    // The fields of a semicolon-separated list, in its order.
    std::vector<TField*> GetFieldList(const std::string& FieldNames) const;
    // One field's value, or an array of the values of several fields.
    Variant FieldValues(const std::string& FieldNames) const;
    void SetFieldValues(const std::string& FieldNames, const Variant& Value);
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }
    int32_t CalcFieldsSize() const { return FCalcFieldsSize; }

    // ---- value access the fields call (descendants implement data fields)
    virtual bool GetFieldData(TField* Field, void* Buffer);
    // A text field's value as the characters of its native buffer up to
    // the first zero, read without that buffer where the data set can:
    // true with Text (empty for NULL; valid until the data set's record
    // moves or changes), false where the value is to be read through
    // GetFieldData (the base's answer).
    virtual bool GetFieldText(TField* Field, std::string_view& Text);
    virtual void SetFieldData(TField* Field, const void* Buffer);
    virtual std::unique_ptr<rtl::TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
    // Called when a BLOB stream of the field is done with.
    virtual void CloseBlob(TField*) {}
    // Whether the field is a column of the current index.
    virtual bool GetIsIndexField(TField*) { return false; }
    // Fills Buffer with the record the cursor sits on; false when there is none.
    virtual bool GetCurrentRecord(TRecordBuffer) { return false; }

    // ---- filters
    const std::string& Filter() const { return FFilterText; }
    void SetFilter(const std::string& Value) { SetFilterText(Value); }
    bool Filtered() const { return FFiltered; }
    virtual void SetFiltered(bool Value) { FFiltered = Value; }
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    virtual void SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    virtual void SetOnFilterRecord(TFilterRecordEvent Value) { FOnFilterRecord = std::move(Value); }

    // ---- searching. The base scans the records with the cursor hooks;
    // descendants with a faster search override.
    virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields);
    // Visits every record in the data set's order without moving the active
    // record, refilling the buffers or sending events, whatever the state
    // (a pending edit stays pending): Visit gets each record's bookmark,
    // reads its fields as a filter handler does, and returns false to stop.
    // Grids and lookup lists take their rows this way.
    void ForEachRecord(const std::function<bool(const TBookmark& Bookmark)>& Visit);

    // ---- data sources and links
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount != 0; }
    // The master data source of a detail data set; none by default.
    virtual TDataSource* GetDataSource() { return nullptr; }
    // Whether any data source shows this data set (and hears its events).
    bool HasDataSources() const { return !FDataSources.empty(); }
    // Whether DataSource leads back to this data set through master links.
    bool IsLinkedTo(TDataSource* DataSource);
    // Most events of a data set no source shows, with controls enabled,
    // go nowhere: that answer is a few tests here, at every step of a
    // scan, and the rest a call (DispatchDataEvent).
    virtual void DataEvent(TDataEvent Event, TDataEventInfo Info = {}) {
        if (FDisableCount == 0 && FDataSources.empty() && Event != deFieldChange && Event != dePropertyChange)
            [[likely]] return;
        DispatchDataEvent(Event, Info);
    }
    int32_t BufferCount() const { return FBufferCount; }
    // Recomputes the buffer count from the data links.
    void UpdateBufferCount();
    // The ring's own state, read at every row: whoever calls these has
    // looked (Eof, IsEmpty, a move, CheckActive) and so made a pending
    // first read already.
    TRecordBuffer ActiveBuffer() const {
        assert(!FFirstReadPending && "the ring read before a pending first read");
        return FBuffers.empty() ? nullptr : FBuffers[FActiveRecord];
    }
    int32_t ActiveRecord() const { SettleFirstRead(); return FActiveRecord; }
    // Makes another buffered record the active one for a moment (grids);
    // no cursor move and no events.
    void SetActiveRecord(int32_t Index);
    int32_t BufferedRecordCount() const { SettleFirstRead(); return FRecordCount; }
    // A reader that always positions (First, Last, a range) before it looks
    // at a record may open without reading the first one: the open then
    // leaves that read to whatever looks at the records first, and First or
    // Last replace it. The read is of the first record in the order in
    // force when it is made (an index switched to before it included).
    // Taken only while no data source or AfterScroll handler watches the
    // open.
    void SetDefersFirstRead(bool Value) { FDefersFirstRead = Value; }
    bool FirstReadPending() const { return FFirstReadPending; }

    // ---- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
        AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
    // Whether anything outside the data set hears what Insert, Post and
    // Cancel do: a handler of an event they fire, or a data source. A data
    // set that stores records without those steps' events (inserting
    // unobserved) may do so only while this is false; an event those
    // operations come to fire belongs in this list too.
    bool HasObservers() const;

protected:
    // ---- hooks a concrete data set implements
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
    virtual int32_t GetRecordSize() = 0;
    virtual void GetBookmarkData(TRecordBuffer Buffer, void* Data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
    virtual void SetBookmarkData(TRecordBuffer Buffer, const void* Data) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
    virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append) = 0;
    virtual void InternalClose() = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalGotoBookmark(const void* Bookmark) = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
    virtual bool IsCursorOpen() = 0;
    // ---- hooks with a default
    virtual void InternalPost() { CheckRequiredFields(); }
    virtual void InternalCancel() {}
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalRefresh() {}
    // Hands an exception caught inside a callback (a filter handler) to the
    // installed exception handler (HandleException below).
    virtual void InternalHandleException();
    // At a close, the ring's buffers (its scratch buffer too): a
    // descendant that keeps them for its next open takes the whole list,
    // leaving it empty, and answers true; false (the base's answer) has
    // each freed through FreeRecordBuffer.
    virtual bool SetRecordBuffersAside(std::vector<TRecordBuffer>& Buffers) {
        (void)Buffers;
        return false;
    }
    // At an open, before the empty ring gets its first buffer: up to Count
    // buffers a descendant kept, each as AllocRecordBuffer would make it
    // now, into Buffers; AllocRecordBuffer makes the rest (the base gives
    // none).
    virtual void TakeRecordBuffersAside(std::vector<TRecordBuffer>& Buffers, int32_t Count) {
        (void)Buffers;
        (void)Count;
    }
    virtual void InitRecord(TRecordBuffer Buffer);
    virtual void ClearCalcFields(TRecordBuffer Buffer);
    virtual void CalculateFields(TRecordBuffer Buffer);
    virtual bool GetCanModify() { return true; }
    virtual int64_t GetRecordCount() { return -1; }
    virtual int64_t GetRecNo() { return -1; }
    virtual bool FindRecord(bool Restart, bool GoForward);
    virtual void SetFilterText(const std::string& Value) { FFilterText = Value; }
    // Where the calculated fields start in a record buffer.
    virtual int32_t CalcFieldsOffset() { return GetRecordSize(); }
    // The record buffer field access works on, by state (see the .cpp).
    virtual TRecordBuffer GetActiveRecordBuffer();
    virtual void OpenCursor(bool InfoQuery);
    virtual void CloseCursor();
    virtual void InitFieldDefs();
    virtual void DoOnNewRecord();
    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
    virtual void DoAfterRefresh() { Fire(AfterRefresh); }
    virtual void DoOnCalcFields() { Fire(OnCalcFields); }

    // ---- services for descendants
    void SetState(TDataSetState Value);
    // CheckBrowseMode for a step that positions the data set from the start
    // (an index switch, a range, First): a first read an open left pending
    // stays pending, as that step replaces it.
    void CheckBrowseModeToReposition();
    // Enters a state for the length of one call: no events are sent
    // meanwhile; RestoreState returns to the state it gives back. Inline:
    // every key set, filtered record and calculated row enters one.
    TDataSetState SetTempState(TDataSetState Value) {
        const TDataSetState old = FState;
        FState = Value;
        ++FDisableCount;
        return old;
    }
    void RestoreState(TDataSetState Value) {
        FState = Value;
        --FDisableCount;
    }
    void SetModified(bool Value) { FModified = Value; }
    void SetBookmarkSize(int32_t Value) { FBookmarkSize = Value; }
    // Creates a field object for each field definition (DefaultFields).
    // The fields the last DestroyFields set aside serve instead while the
    // definitions are those they were made from (their change count) and
    // the fields hold nothing but what they were made with (see
    // DestroyFields): a data set opened again over the same columns (a
    // prepared query run again) makes no field anew.
    void CreateFields();
    // Binds the fields to the definitions (numbers, calculated offsets) or unbinds them.
    // (A close whose fields went first, with DestroyFields, has none to
    // unbind: that is a few stores here.)
    void BindFields(bool Binding) {
        if (!Binding && FFields.FList.empty()) {
            FCalcFieldsSize = 0;
            FMadeFields.TakenAsData = false;
            return;
        }
        BindFieldList(Binding);
    }
    // Frees the fields made by CreateFields, or sets them aside for the
    // next CreateFields where they are one per definition, made from the
    // definitions as they stand, and still the data set's own list; the
    // field list is left empty either way. Whether each still holds just
    // what it was made with (TField::HoldsMadeSettings) is asked once, at
    // the take: a caller may change a field over the close as well as
    // before it, and a field found changed then is freed.
    void DestroyFields();
    // Fills the calculated fields of Buffer (temporary calc-fields state).
    void GetCalcFields(TRecordBuffer Buffer);
    // The calculated-field area of the active record buffer.
    bool GetCalcFieldData(TField* Field, void* Buffer);
    void SetCalcFieldData(TField* Field, const void* Buffer);
    // The state check of a field write: "Dataset not in edit or insert mode".
    void CheckWriteState(TField* Field);
    // "Field '%s' must have a value" for a required data field that is NULL.
    void CheckRequiredFields();
    // Runs the OnFilterRecord handler on Buffer in the temporary filter
    // state; Accept starts true and an exception of the handler goes to
    // InternalHandleException.
    bool DoFilterRecord(TRecordBuffer Buffer);
    TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
    TRecordBuffer TempBuffer() const {
        assert(!FFirstReadPending && "the ring read before a pending first read");
        return FBuffers.empty() ? nullptr : FBuffers[FRecordCount];
    }
    int32_t CurrentRecord() const { SettleFirstRead(); return FCurrentRecord; }

    // Buffers a descendant points field access at in the set-key and
    // filter states.
    TRecordBuffer FKeyBuffer = nullptr;
    TRecordBuffer FFilterBuffer = nullptr;

private:
    friend class TField;
    friend class TDataSource;

    void Fire(const TDataSetNotifyEvent& E) { if (E) E(*this); }
    [[noreturn, gnu::cold]] void ClosedError() const;
    bool SetFound(bool Value) { FFound = Value; return Value; }
    void DoInternalOpen();
    // CreateFields' fields from those DestroyFields set aside, when they
    // serve; false leaves the making to CreateFields.
    bool TakeKeptFields();
    // BindFields' binding, and its unbinding of a list that holds fields.
    void BindFieldList(bool Binding);
    void DropKeptFields() noexcept;
    // Whether the fields in FOwnedFields are still the list CreateFields
    // made of the definitions as they stand, one per definition and in
    // its order (their settings are the take's to check).
    bool FieldsStillAsMade() const;
    // The read an open left to its first reader, made now: the records are
    // the ones the open would have read, so the data set looks the same to
    // a const caller.
    void SettleFirstRead() const {
        if (__builtin_expect(FFirstReadPending, false)) const_cast<TDataSet*>(this)->ReadFirstRecords();
    }
    [[gnu::cold, gnu::noinline]] void ReadFirstRecords();
    void BeginRepositioning();
    // CheckBrowseMode's ending of an edit or key edit.
    [[gnu::noinline]] void EndPendingEdit();
    void SetBufferCount(int32_t Value);
    void SetBufListSize(int32_t Value);
    void ClearBuffers();
    void ActivateBuffers();
    void MoveBuffer(int32_t CurIndex, int32_t NewIndex);
    // DataEvent where the event does something: to the data set itself
    // (ApplyDataEvent), to its sources, or to the note kept while controls
    // are disabled (PassDataEvent).
    void DispatchDataEvent(TDataEvent Event, TDataEventInfo Info);
    // What a field change or a property change does to the data set itself,
    // then PassDataEvent (DataEvent for those two events).
    void ApplyDataEvent(TDataEvent Event, TDataEventInfo Info);
    // The data sources told of an event, or the event noted while controls
    // are disabled (DataEvent for every event).
    void PassDataEvent(TDataEvent Event, TDataEventInfo Info);
    // Tells every data source of an event (DataEvent, when there are any).
    void NotifyDataSources(TDataEvent Event, TDataEventInfo Info);
    void SetCurrentRecord(int32_t Index);
    bool GetNextRecord();
    bool GetPriorRecord();
    int32_t GetNextRecords();
    int32_t GetPriorRecords();
    void BeginInsertAppend();
    void EndInsertAppend();
    void AddRecord(const std::vector<Variant>& Values, bool Append);
    void AssignValues(const std::vector<Variant>& Values);
    void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
    void UpdateCalcFields();
    void CalcLookupValue(TField& Field);
    // The records matching the key values, scanned from the first with the
    // cursor hooks; the cursor stays on the match.
    bool LocateScan(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    void AddDataSource(TDataSource* Source);
    void RemoveDataSource(TDataSource* Source);

    TDataSetState FState = dsInactive;
    TFields FFields;
    std::vector<std::unique_ptr<TField>> FOwnedFields;
    TFieldDefs FFieldDefs;
    // What fields CreateFields made, one per definition in order, were
    // made from: FFieldDefs at change count At; and whether BindFields
    // found each field's definition at the field's own place (so that it
    // need not search while the list stays at that count).
    // TakenAsData: the fields were just taken from those set aside, each a
    // data field whose type TakeKeptFields found to be its definition's,
    // and are not bound since (the next BindFields binds them each to its
    // own place without asking again).
    struct TMadeFields {
        bool OnePerDef = false;
        bool BoundInOrder = false;
        bool TakenAsData = false;
        uint64_t At = 0;
        bool From(const TFieldDefs& Defs) const noexcept { return OnePerDef && At == Defs.ChangeCount(); }
    };
    // Of the fields in FOwnedFields, and of those in FKeptFields, the
    // fields DestroyFields set aside (see CreateFields).
    TMadeFields FMadeFields, FKeptMade;
    std::vector<std::unique_ptr<TField>> FKeptFields;
    // The field list of the fields set aside, as it was (the same fields
    // in the same order), handed back with them.
    std::vector<TField*> FKeptList;
    std::vector<TDataSource*> FDataSources;
    std::vector<TRecordBuffer> FBuffers;
    int32_t FBufferCount = 0;
    int32_t FRecordCount = 0;
    int32_t FActiveRecord = 0;
    int32_t FCurrentRecord = -1;
    int32_t FBufferShift = 0;  // records moved up (+) or down (-) in the ring by the last moves
    int32_t FBookmarkSize = 0;
    int32_t FCalcFieldsSize = 0;
    int32_t FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    TDataEvent FEnableEvent = deDataSetChange;
    TRecordBuffer FCalcBuffer = nullptr;
    bool FBOF = true, FEOF = true;
    bool FModified = false;
    bool FFound = false;
    bool FDefaultFields = false;
    bool FInternalOpenComplete = false;
    bool FDefersFirstRead = false;
    bool FFirstReadPending = false;  // open, cursor before the first record, buffers not yet read
    bool FAutoCalcFields = true;
    bool FFiltered = false;
    std::string FFilterText;
    TFilterOptions FFilterOptions = 0;
    TFilterRecordEvent FOnFilterRecord;
};

// The process's handler of exceptions caught inside data-set callbacks;
// none by default (the exception is dropped). The program installs one
// that shows the error.
using TExceptionHandler = std::function<void(std::exception_ptr)>;
void SetExceptionHandler(TExceptionHandler Handler);
void HandleException(std::exception_ptr E);

}  // namespace db
