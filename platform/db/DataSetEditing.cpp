// Editing: insert, append, edit, post, cancel, delete, adding whole
// records, and the error actions of the failing steps.
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"

namespace db {

void TDataSet::CheckCanModify() {
    if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

// Outside edit, insert or set-key state this raises SNotEditing; otherwise it sends deUpdateRecord
// to the observers.
void TDataSet::UpdateRecord() {
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord);
}

// Loops until Operation returns, putting the cursor back on the active record before each try.
// Only EDatabaseError reaches ErrorEvent, and the action starts as daFail, so with no handler the
// error is rethrown. daAbort becomes EAbort, and any other action repeats the operation for as
// long as the handler keeps choosing it.
void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            Operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (ErrorEvent) ErrorEvent(*this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) throw rtl::EAbort("Operation aborted");
            // daRetry: once more
        }
    }
}

// The bfInserted flag is what GetNextRecord and SetCurrentRecord test to treat this buffer as a
// record not yet posted.
void TDataSet::InitRecord(TRecordBuffer Buffer) {
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }

// Only the first null required data field gets focus, since its error ends the scan.
void TDataSet::CheckRequiredFields() {
    for (TField* f : FFields.FList) {
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseErrorFmt(SFieldRequired, nullptr, f->DisplayName());
        }
    }
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

// If OnNewRecord throws, browse state and Resync(0) reread the ring around the cursor, so the new
// buffer is dropped. FModified is cleared after the handler, so values it sets do not count as
// changes.
void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    FModified = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    const TBookmark current = GetBookmark();
    // This rotates the scratch buffer into the active slot and shifts later records right. For
    // example, with 3 records and active 1, [A,B,C,S] becomes [A,S,B,C]. In a full ring the last
    // record ends up in the scratch place.
    MoveBuffer(FRecordCount, FActiveRecord);  // the scratch buffer takes the active place
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // The new record goes before the record that was active; the buffer
    // keeps that record's bookmark so the cursor can go back to it.
    if (FRecordCount == 0) SetBookmarkFlag(buffer, bfBOF);
    else if (!current.empty()) SetBookmarkData(buffer, current.data());
    // In a full ring the count stays the same, because the record pushed past the end is no longer
    // counted.
    if (FRecordCount < FBufferCount) ++FRecordCount;
    CursorPosChanged();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    InternalLast();
    // The records before the end, leaving one buffer for the new record.
    while (FRecordCount < FBufferCount - 1 && GetPriorRecord()) {
    }
    TRecordBuffer buffer = FBuffers[FRecordCount];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    ++FRecordCount;
    FActiveRecord = FRecordCount - 1;
    FBOF = false;
    FEOF = false;
    CursorPosChanged();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Edit() {
    // Calling Edit again in edit or insert state does nothing. On an empty data set it starts an
    // insert instead.
    if (FState == dsEdit || FState == dsInsert) return;
    SettleFirstRead();
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    // Calculated fields are recomputed into the active buffer before the state becomes dsEdit.
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

bool TDataSet::HasObservers() const {
    if (HasDataSources() || OnPostError) return true;
    for (const TDataSetNotifyEvent* event : {&BeforeInsert, &AfterInsert, &OnNewRecord, &BeforePost, &AfterPost,
                                             &BeforeCancel, &AfterCancel, &BeforeScroll, &AfterScroll, &OnCalcFields})
        if (*event) return true;
    return false;
}

void TDataSet::Post() {
    UpdateRecord();
    // In set-key state UpdateRecord succeeds, but nothing is posted.
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    CheckOperation([this] { InternalPost(); }, OnPostError);
    SetState(dsBrowse);
    Resync(0);
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    // Cancelling an insert removes the shown record, so only then do the scroll events fire around
    // the cancel.
    const bool scrolls = FState == dsInsert;
    if (scrolls) DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    DoAfterCancel();
    if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting during an insert goes through Cancel, which discards the new record.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0) DatabaseError(SDataSetEmpty, this);
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    Resync(0);
    DoAfterDelete();
    DoAfterScroll();
}

// More values than fields raises, and fewer values leave the remaining fields untouched.
void TDataSet::AssignValues(const std::vector<Variant>& Values) {
    if (static_cast<int32_t>(Values.size()) > FieldCount())
        DatabaseErrorFmt(SFieldCountMismatch, this, FieldCount(), static_cast<int32_t>(Values.size()));
    for (size_t i = 0; i < Values.size(); ++i) {
        if (Values[i].IsEmpty()) continue;  // left as it is
        FFields[static_cast<int32_t>(i)].SetAsVariant(Values[i]);
    }
}

void TDataSet::SetFields(const std::vector<Variant>& Values) {
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) Edit();
    AssignValues(Values);
}

void TDataSet::AddRecord(const std::vector<Variant>& Values, bool Append) {
    BeginInsertAppend();
    if (Append) {
        ClearBuffers();
        InternalLast();
        while (FRecordCount < FBufferCount - 1 && GetPriorRecord()) {
        }
        // Equal indices match no branch of MoveBuffer, so the ring stays as it is. The scratch
        // buffer at FRecordCount becomes the new last record.
        MoveBuffer(FRecordCount, FRecordCount);
        FActiveRecord = FRecordCount;
        InitRecord(ActiveBuffer());
        SetBookmarkFlag(ActiveBuffer(), bfEOF);
        ++FRecordCount;
    } else {
        const TBookmark current = GetBookmark();
        MoveBuffer(FRecordCount, FActiveRecord);
        InitRecord(ActiveBuffer());
        if (FRecordCount == 0) SetBookmarkFlag(ActiveBuffer(), bfBOF);
        else if (!current.empty()) SetBookmarkData(ActiveBuffer(), current.data());
        if (FRecordCount < FBufferCount) ++FRecordCount;
    }
    FBOF = FEOF = false;
    CursorPosChanged();
    InternalInsert();
    // Any failure after InternalInsert, from assigning values, BeforePost or the add itself,
    // cancels the insert and rereads the ring before rethrowing.
    try {
        SetState(dsInsert);
        AssignValues(Values);
        DoBeforePost();
        TRecordBuffer buffer = ActiveBuffer();
        CheckOperation([this, buffer, Append] { InternalAddRecord(buffer, Append); }, OnPostError);
    } catch (...) {
        UpdateCursorPos();
        InternalCancel();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    SetState(dsBrowse);
    Resync(0);
    DoAfterPost();
}

}  // namespace db
