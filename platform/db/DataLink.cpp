/*
 * Keeps a link registered with at most one data source and derives its active and editing flags
 * from that source's state, calling the virtual notifications only when a flag actually changes.
 * The link's window is FFirstRecord, an index into the data set's buffer ring, spanning
 * BufferCount records. It is clamped around the active record on activation and buffer count
 * changes, and shifted on scroll, change and layout events. The data source delivers events
 * through DataEvent. UpdateRecord sets FUpdating so that changes caused by its own UpdateData are
 * not echoed back as RecordChanged.
 */
#include "platform/db/DataLink.h"

#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

namespace db {

// Unregistering here keeps the source from calling into a destroyed link.
TDataLink::~TDataLink() {
    if (LDataSource != nullptr) {
        LDataSource->RemoveDataLink(this);
        LDataSource = nullptr;
    }
}

TDataSet* TDataLink::DataSet() const { return LDataSource == nullptr ? nullptr : LDataSource->DataSet(); }

void TDataLink::SetDataSource(TDataSource* Value) {
    if (Value == LDataSource) return;
    if (LDataSource != nullptr) LDataSource->RemoveDataLink(this);
    LDataSource = Value;
    if (LDataSource != nullptr) LDataSource->AddDataLink(this);
    // Re-derives the flags from the new source's state; if they match the old ones, no
    // notification is sent.
    UpdateState();
}

void TDataLink::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    UpdateState();
}

void TDataLink::SetBufferCount(int32_t Value) {
    Value = std::max(Value, 1);
    if (Value == FBufferCount) return;
    FBufferCount = Value;
    // The window is clamped for the new count, the data set then resizes its ring to the largest
    // link count, and the window is clamped again against the new ring size.
    if (FActive) {
        UpdateRange();
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

int32_t TDataLink::ActiveRecord() const { return FActive ? DataSet()->ActiveRecord() - FFirstRecord : 0; }

void TDataLink::SetActiveRecord(int32_t Value) {
    if (FActive) DataSet()->SetActiveRecord(Value + FFirstRecord);
}

int32_t TDataLink::RecordCount() const {
    if (!FActive) return 0;
    // Near the end of the data set, the ring may hold fewer records than the window, so the count
    // can fall below BufferCount.
    return std::clamp(DataSet()->BufferedRecordCount() - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
    // The return value is FEditing, which changes only once the data set's state event reaches
    // this link through UpdateState.
    if (!FReadOnly && LDataSource != nullptr) LDataSource->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord() {
    FUpdating = true;
    // The guard clears FUpdating even if UpdateData throws, so later field changes are not
    // silently ignored.
    struct Reset {
        bool& F;
        ~Reset() { F = false; }
    } reset{FUpdating};
    UpdateData();
}

void TDataLink::UpdateState() {
    const TDataSetState s = LDataSource == nullptr ? dsInactive : LDataSource->State();
    // dsOpening counts as inactive, so links see the data set active only once its open has
    // finished.
    SetActive(s != dsInactive && s != dsOpening);
    // Set-key state counts as editing, alongside edit and insert.
    SetEditing(FActive && !FReadOnly && (s == dsEdit || s == dsInsert || s == dsSetKey));
}

void TDataLink::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    if (Value) UpdateRange();
    else FFirstRecord = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
    if (FEditing == Value) return;
    FEditing = Value;
    EditingChanged();
}

void TDataLink::UpdateRange() {
    TDataSet* ds = DataSet();
    const int32_t active = ds->ActiveRecord();
    // For example, with active 5, window 3 and ring 8: lo is 3, hi is min(5, 8-3) = 5, so a window
    // starting at 0 moves to 3 and ends on the active record.
    const int32_t lo = std::max(0, active - FBufferCount + 1);
    const int32_t hi = std::max(lo, std::min(active, std::max(0, ds->BufferCount() - FBufferCount)));
    FFirstRecord = std::clamp(FFirstRecord, lo, hi);
}

void TDataLink::DataEvent(TDataEvent Event, TDataEventInfo Info) {
    switch (Event) {
        case deUpdateState: UpdateState(); break;
        case deFieldChange:
        case deRecordChange:
            if (!FUpdating) RecordChanged(Info.Field);
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: {
            int32_t count = 0;
            // In set-key state the window is not moved, and the notification reports a distance of
            // 0.
            if (LDataSource->State() != dsSetKey) {
                // The window follows its records as the ring moves, then
                // moves as little as it must to hold the active record.
                const int32_t active = DataSet()->ActiveRecord();
                // For example, with FFirstRecord 2, window 3, a ring shift of -1 and active 4:
                // first is 1 and last is 3, so count is 1 and the window starts at 2 again.
                const int32_t first = FFirstRecord + (Event == deDataSetScroll ? Info.Value : 0);
                const int32_t last = first + FBufferCount - 1;
                if (active > last) count = active - last;
                else if (active < first) count = active - first;
                FFirstRecord = first + count;
            }
            if (Event == deDataSetChange) DataSetChanged();
            else if (Event == deDataSetScroll) DataSetScrolled(count);
            else LayoutChanged();
            break;
        }
        case deUpdateRecord: UpdateRecord(); break;
        case deCheckBrowseMode: CheckBrowseMode(); break;
        case deFocusControl: FocusControl(Info.Field); break;
        default: break;
    }
}

}  // namespace db
