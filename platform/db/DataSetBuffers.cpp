// The record buffer ring, navigation and bookmarks.
#include <algorithm>
#include <cassert>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"

namespace db {

void TDataSet::SetBufListSize(int32_t Value) {
    // Value buffers, including the scratch buffer at the end.
    while (static_cast<int32_t>(FBuffers.size()) > Value) {
        TRecordBuffer b = FBuffers.back();
        FBuffers.pop_back();
        FreeRecordBuffer(b);
    }
    // An empty ring (an open) starts from the buffers a descendant kept.
    if (FBuffers.empty() && Value > 0) {
        TakeRecordBuffersAside(FBuffers, Value);
        assert(static_cast<int32_t>(FBuffers.size()) <= Value);
    }
    while (static_cast<int32_t>(FBuffers.size()) < Value) {
        // The list takes its room at once, not record by record.
        if (FBuffers.size() == FBuffers.capacity()) [[unlikely]]
            FBuffers.reserve(static_cast<size_t>(Value));
        FBuffers.push_back(nullptr);
        FBuffers.back() = AllocRecordBuffer();
    }
}

void TDataSet::SetBufferCount(int32_t Value) {
    if (Value == FBufferCount) return;
    SettleFirstRead();
    if (Value < FBufferCount && FRecordCount > Value) {
        // Keep a window of Value records that holds the active one: drop
        // records before it first, then after it.
        const int32_t dropFront = std::max(0, FActiveRecord - (Value - 1));
        for (int32_t i = 0; i < dropFront; ++i) MoveBuffer(0, static_cast<int32_t>(FBuffers.size()) - 1);
        FActiveRecord -= dropFront;
        FRecordCount = std::min(FRecordCount - dropFront, Value);
        if (FCurrentRecord >= 0) {
            FCurrentRecord -= dropFront;
            if (FCurrentRecord < 0 || FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
        }
    }
    SetBufListSize(Value + 1);
    FBufferCount = Value;
    if (FRecordCount > 0 && FRecordCount < FBufferCount && FState == dsBrowse) GetNextRecords();
}

void TDataSet::ClearBuffers() {
    FFirstReadPending = false;
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

void TDataSet::ActivateBuffers() {
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = false;
    FEOF = false;
}

void TDataSet::MoveBuffer(int32_t CurIndex, int32_t NewIndex) {
    // A turn of the ring's part between the two places: the list keeps its
    // size, so nothing is freed or allocated at a step.
    // A ring of one record (no data source) swaps its two buffers.
    const auto at = FBuffers.begin();
    if (CurIndex + 1 == NewIndex || NewIndex + 1 == CurIndex) std::swap(FBuffers[CurIndex], FBuffers[NewIndex]);
    else if (CurIndex < NewIndex) std::rotate(at + CurIndex, at + CurIndex + 1, at + NewIndex + 1);
    else if (CurIndex > NewIndex) std::rotate(at + NewIndex, at + CurIndex, at + CurIndex + 1);
}

void TDataSet::SetActiveRecord(int32_t Index) {
    SettleFirstRead();
    if (Index >= 0 && Index < std::max(FRecordCount, 1)) FActiveRecord = Index;
}

void TDataSet::SetCurrentRecord(int32_t Index) {
    if (FCurrentRecord == Index) return;
    TRecordBuffer b = FBuffers[Index];
    switch (GetBookmarkFlag(b)) {
        case bfCurrent:
        case bfInserted: InternalSetToRecord(b); break;
        case bfBOF: InternalFirst(); break;
        case bfEOF: InternalLast(); break;
    }
    FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
    // Nothing read yet: the records are read from the start, where the
    // cursor goes.
    if (FFirstReadPending) {
        InternalFirst();
        return;
    }
    if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
    assert(!FFirstReadPending && "a step over buffers an open has not yet read");
    TGetMode mode = gmNext;
    if (FRecordCount > 0) {
        // (At every step of a walk the cursor is there already.)
        if (FCurrentRecord != FRecordCount - 1) SetCurrentRecord(FRecordCount - 1);
        // A record being inserted before the cursor's record: that record comes next.
        if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfInserted)
            mode = gmCurrent;
    }
    const bool ok = GetRecord(FBuffers[FRecordCount], mode, true) == grOK;
    if (ok) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else if (FRecordCount < FBufferCount) {
            ++FRecordCount;
        } else {
            // The first record leaves the ring; a ring of one record (no
            // data source) swaps its two buffers, here at every step.
            if (FRecordCount == 1) std::swap(FBuffers[0], FBuffers[1]);
            else MoveBuffer(0, FRecordCount);
            --FBufferShift;
        }
        FCurrentRecord = FRecordCount - 1;
    } else {
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord() {
    assert(!FFirstReadPending && "a step over buffers an open has not yet read");
    if (FRecordCount > 0) SetCurrentRecord(0);
    const bool ok = GetRecord(FBuffers[FRecordCount], gmPrior, true) == grOK;
    if (ok) {
        if (FRecordCount == 0) {
            ActivateBuffers();
        } else {
            MoveBuffer(FRecordCount, 0);  // a full ring drops its last record
            ++FBufferShift;
            if (FRecordCount < FBufferCount) {
                ++FRecordCount;
                ++FActiveRecord;
            }
        }
        FCurrentRecord = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

int32_t TDataSet::GetNextRecords() {
    int32_t n = 0;
    while (FRecordCount < FBufferCount && GetNextRecord()) ++n;
    return n;
}

int32_t TDataSet::GetPriorRecords() {
    int32_t n = 0;
    while (FRecordCount < FBufferCount && GetPriorRecord()) ++n;
    return n;
}

void TDataSet::CheckBrowseModeToReposition() {
    // A pending first read means browsing with nothing read: the move that
    // follows reads from the start, so the read stays pending until then.
    if (FFirstReadPending) {
        assert(FState == dsBrowse);
        return;
    }
    CheckBrowseMode();
}

void TDataSet::BeginRepositioning() {
    CheckBrowseModeToReposition();
    DoBeforeScroll();
}

void TDataSet::First() {
    BeginRepositioning();
    ClearBuffers();
    struct Finish {
        TDataSet& D;
        ~Finish() { D.FBOF = true; }
    };
    {
        Finish finish{*this};
        InternalFirst();
        GetNextRecords();
    }
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    BeginRepositioning();
    ClearBuffers();
    struct Finish {
        TDataSet& D;
        ~Finish() { D.FEOF = true; }
    };
    {
        Finish finish{*this};
        InternalLast();
        GetPriorRecords();
        FActiveRecord = std::max(0, FRecordCount - 1);
    }
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t Distance) {
    CheckBrowseMode();
    int32_t result = 0;
    if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
        DoBeforeScroll();
        FBOF = false;
        FEOF = false;
        FBufferShift = 0;
        try {
            while (Distance > 0) {
                if (FActiveRecord < FRecordCount - 1) {
                    ++FActiveRecord;
                } else {
                    const int32_t before = FRecordCount;
                    if (!GetNextRecord()) {
                        FEOF = true;
                        break;
                    }
                    if (FRecordCount > before) ++FActiveRecord;  // else the ring turned under the active index
                }
                --Distance;
                ++result;
            }
            while (Distance < 0) {
                if (FActiveRecord > 0) {
                    --FActiveRecord;
                } else {
                    if (!GetPriorRecord()) {
                        FBOF = true;
                        break;
                    }
                    FActiveRecord = 0;
                }
                ++Distance;
                --result;
            }
        } catch (...) {
            DataEvent(deDataSetScroll, {nullptr, FBufferShift});
            throw;
        }
        DataEvent(deDataSetScroll, {nullptr, FBufferShift});
        DoAfterScroll();
    }
    return result;
}

void TDataSet::Resync(TResyncModes Mode) {
    SettleFirstRead();
    TRecordBuffer scratch = FBuffers[FRecordCount];
    if (Mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
    } else if (GetRecord(scratch, gmCurrent, false) != grOK && GetRecord(scratch, gmNext, false) != grOK &&
               GetRecord(scratch, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    int32_t count = (Mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord()) --count;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    UpdateCursorPos();
    InternalRefresh();
    Resync(0);
    DoAfterRefresh();
}

// ---- bookmarks

bool TDataSet::BookmarkAvailable() {
    return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    if (!BookmarkAvailable() || FBookmarkSize <= 0) return {};
    // Zeroed first: a data set that writes fewer bytes than its bookmark
    // size leaves no stale bytes in the rest.
    TBookmark b(static_cast<size_t>(FBookmarkSize), 0);
    GetBookmarkData(ActiveBuffer(), b.data());
    return b;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
    if (Bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark.data());
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int32_t TDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.empty() && Bookmark2.empty()) return 0;
    if (Bookmark1.empty()) return 1;
    if (Bookmark2.empty()) return -1;
    return 0;
}

}  // namespace db
