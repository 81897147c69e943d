// Record buffers, fetching, navigation, record numbers, bookmarks, key
// buffers and the current index's columns.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/dataset/VOZOpenKeep.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// The 6-byte record id of a buffer, and its flag byte after it.
TVOZPageItemID RecordIdOf(const uint8_t* Buffer, const TVOZCursor& Cursor) {
    return TVOZPageItemID::LoadFrom(Buffer + Cursor.BookmarkOffset());
}

// Points the cursor at a buffer for one call and puts the previous one back.
class TCurrentBufferSwap {
public:
    TCurrentBufferSwap(TVOZCursor& Cursor, uint8_t* Buffer) : FCursor(Cursor), FOld(Cursor.CurrentRecordBuffer()) {
        Cursor.SetCurrentRecordBuffer(Buffer);
    }
    ~TCurrentBufferSwap() { FCursor.SetCurrentRecordBuffer(FOld); }
    TCurrentBufferSwap(const TCurrentBufferSwap&) = delete;
    TCurrentBufferSwap& operator=(const TCurrentBufferSwap&) = delete;

private:
    TVOZCursor& FCursor;
    uint8_t* FOld;
};

// Drops what the engine cached for a buffer's BLOB fields (read ahead, or
// written and not stored) before the buffer takes another record or goes.
// Called for every row a scan steps to: a virtual call, no type test.
void ClearBlobCache(TVOZCursor& Cursor, uint8_t* Buffer) { Cursor.ClearBlobsCache(Buffer); }

// The answer RecordsHaveBlobs keeps: a cursor without field lists is
// asked to clear as ever.
bool FieldsHaveBlobs(const TVOZCursor& Cursor) { return !Cursor.FieldDefs() || Cursor.FieldDefs()->HasBlobFields(); }

}  // namespace

// ---- the BLOB fields of the records

inline bool TVOZDataSet::RecordsHaveBlobs() {
    if (FBlobsNote.Cursor != FHandle || FBlobsNote.ListsStamp != FHandle->FieldListsStamp()) [[unlikely]]
        return NoteRecordsBlobs();
    assert(FBlobsNote.Blobs == FieldsHaveBlobs(*FHandle) && "a kept BLOB answer differs from the cursor's fields");
    return FBlobsNote.Blobs;
}

bool TVOZDataSet::NoteRecordsBlobs() {
    FBlobsNote = {FHandle, FHandle->FieldListsStamp(), FieldsHaveBlobs(*FHandle)};
    return FBlobsNote.Blobs;
}

inline void TVOZDataSet::ClearBufferBlobs(db::TRecordBuffer Buffer) {
    if (RecordsHaveBlobs()) ClearBlobCache(*FHandle, Buffer);
}

// ---- record buffers

// A buffer let go of waits in the open keep (a data set opened again, a
// prepared query run again, asks for the same buffers), so that opening
// and closing allocate and free nothing when the records keep their size.
db::TRecordBuffer TVOZDataSet::AllocRecordBuffer() {
    if (!FHandle) throw EVOZException(err::E10052);
    const int32_t size = FHandle->RecordBufferSize();
    uint8_t* buffer = FOpenKeep->TakeRecordBuffer(size);
    if (!buffer) buffer = static_cast<db::TRecordBuffer>(MemoryManager().AllocMem(size));
    // Every ring block is noted (a scratch block of a search is too: a
    // note more can only make the sizes differ, and the ring's blocks are
    // then each asked at the close).
    FOpenKeep->NoteRingBlock(size);
    return buffer;
}

void TVOZDataSet::FreeRecordBuffer(db::TRecordBuffer& Buffer) {
    if (!FHandle) throw EVOZException(err::E10053);
    if (!Buffer) return;
    // The cursor keeps no reference to a buffer that is gone, nor anything
    // it cached for the buffer's BLOB fields.
    if (FHandle->CurrentRecordBuffer() == Buffer) FHandle->SetCurrentRecordBuffer(nullptr);
    ClearBufferBlobs(Buffer);
    FOpenKeep->SetRecordBufferAside(Buffer);
    Buffer = nullptr;
}

bool TVOZDataSet::SetRecordBuffersAside(std::vector<db::TRecordBuffer>& Buffers) {
    if (!FHandle) return false;
    // As FreeRecordBuffer leaves the cursor for each. Records without BLOB
    // fields have no cache to clear: the cursor's current buffer is then
    // asked once, not for each.
    if (RecordsHaveBlobs()) {
        for (db::TRecordBuffer b : Buffers) {
            if (!b) continue;
            if (FHandle->CurrentRecordBuffer() == b) FHandle->SetCurrentRecordBuffer(nullptr);
            ClearBlobCache(*FHandle, b);
        }
    } else if (uint8_t* current = FHandle->CurrentRecordBuffer();
               current && std::find(Buffers.begin(), Buffers.end(), current) != Buffers.end()) {
        FHandle->SetCurrentRecordBuffer(nullptr);
    }
    return FOpenKeep->SetRingAside(Buffers);
}

void TVOZDataSet::TakeRecordBuffersAside(std::vector<db::TRecordBuffer>& Buffers, int32_t Count) {
    if (FHandle) FOpenKeep->TakeRing(Buffers, Count, FHandle->RecordBufferSize());
}

void TVOZDataSet::InternalInitRecord(db::TRecordBuffer Buffer) {
    if (!FHandle) throw EVOZException(err::E10054);
    FHandle->InternalInitRecord(Buffer, true);
}

int32_t TVOZDataSet::GetRecordSize() {
    if (!FHandle) throw EVOZException(err::E10055);
    return FHandle->RecordSize() - TVOZCursor::BookmarkSize;
}

int32_t TVOZDataSet::CalcFieldsOffset() {
    if (!FHandle) throw EVOZException(err::E10040);
    return FHandle->CalculatedFieldsOffset();
}

void TVOZDataSet::ClearCalcFields(db::TRecordBuffer Buffer) {
    if (!Buffer) throw EVOZException(err::E10039);
    if (!FHandle) throw EVOZException(err::E10040);
    if (CalcFieldsSize() > 0)
        std::memset(Buffer + FHandle->CalculatedFieldsOffset(), 0, static_cast<size_t>(CalcFieldsSize()));
}

bool TVOZDataSet::IsDistinctApplied() {
    if (!FHandle) throw EVOZException(err::E10326);
    return FHandle->DistinctFieldCount() > 0;
}

// ---- fetching and navigation

// Inline in GetRecord: taken at every step of a scan.
[[gnu::always_inline]] inline db::TGetResult TVOZDataSet::RecordRead(db::TRecordBuffer Buffer) {
    // The engine's read leaves the record id to the data set: it is what
    // brings the cursor back to this record later.
    FHandle->CurrentRecordID.SaveTo(Buffer + FHandle->BookmarkOffset());
    Buffer[FHandle->BookmarkOffset() + TVOZPageItemID::StoredSize] = db::bfCurrent;
    // Only a record with calculated or lookup fields has their area to
    // clear and fill.
    if (CalcFieldsSize() > 0) {
        ClearCalcFields(Buffer);
        GetCalcFields(Buffer);
    }
    return db::grOK;
}

db::TGetResult TVOZDataSet::GetRecord(db::TRecordBuffer Buffer, db::TGetMode GetMode, bool DoCheck) {
    if (!FHandle) throw EVOZException(err::E10041);
    // A step of a walk is mostly served from the records the cursor read
    // ahead: one call, one hold of the table's lock.
    if (GetMode == db::gmNext && FHandle->TakeNextKept(Buffer)) return RecordRead(Buffer);
    TVOZGetRecordMode mode = grmCurrent;
    if (GetMode == db::gmNext) mode = grmNext;
    else if (GetMode == db::gmPrior) mode = grmPrior;
    // The buffer stays the cursor's current one: the framework's fetches
    // and the cursor share one position through it.
    ClearBufferBlobs(Buffer);
    FHandle->SetCurrentRecordBuffer(Buffer);
    switch (FHandle->GetRecordBuffer(mode)) {
        case grrOK: return RecordRead(Buffer);
        case grrBOF: return db::grBOF;
        case grrEOF: return db::grEOF;
        default:
            if (DoCheck) throw EVOZException(err::E10026);
            return db::grError;
    }
}

bool TVOZDataSet::GetCurrentRecord(db::TRecordBuffer Buffer) {
    if (!FHandle || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != db::bfCurrent) return false;
    UpdateCursorPos();
    TCurrentBufferSwap swap(*FHandle, Buffer);
    return FHandle->GetRecordBuffer(grmCurrent) == grrOK;
}

bool TVOZDataSet::ScanRecords(const TVOZRecordVisit& Visit) {
    if (!FHandle || !Active() || State() != db::dsBrowse) return false;
    TVOZCursor& cursor = *FHandle;
    // Records are read a batch at a time under one hold of the table's
    // lock, and visited after it is let go.
    constexpr int32_t kBatch = 32;
    // The cursor's place and buffer come back on every way out: the data
    // set's buffers still show the records the cursor stood on.
    struct TRestore {
        TVOZCursor& Cursor;
        uint8_t* Buffer;
        TVOZPageItemID RecordID;
        bool First, Last;
        uint8_t* Scratch[kBatch] = {};
        ~TRestore() {
            Cursor.SetCurrentRecordBuffer(Buffer);
            Cursor.CurrentRecordID = RecordID;
            Cursor.FirstPosition = First;
            Cursor.LastPosition = Last;
            for (uint8_t*& b : Scratch)
                if (b) Cursor.FreeRecordBuffer(b);
        }
    } restore{cursor, cursor.CurrentRecordBuffer(), cursor.CurrentRecordID, cursor.FirstPosition,
              cursor.LastPosition};
    for (uint8_t*& b : restore.Scratch) b = cursor.AllocateRecordBuffer();
    TVOZPageItemID ids[kBatch];
    const uint8_t* records[kBatch] = {};
    // Only a record with BLOB fields holds cached values to clear.
    const bool blobs = !cursor.FieldDefs() || cursor.FieldDefs()->HasBlobFields();
    cursor.InternalFirst();
    for (;;) {
        TVOZGetRecordResult result = grrOK;
        int32_t read = 0;
        {
            struct THold {
                TVOZCursor& Cursor;
                explicit THold(TVOZCursor& C) : Cursor(C) { Cursor.LockTableData(); }
                ~THold() { Cursor.UnlockTableData(); }
            } hold(cursor);
            if (blobs)
                for (uint8_t* buffer : restore.Scratch) ClearBlobCache(cursor, buffer);
            read = cursor.LendNextRecords(restore.Scratch, records, ids, kBatch, result);
        }
        for (int32_t i = 0; i < read; ++i)
            if (!Visit(records[i], ids[i])) return true;
        switch (result) {
            case grrOK: break;
            case grrBOF:
            case grrEOF: return true;
            // As a step of Next raises it.
            default: throw EVOZException(err::E10026);
        }
    }
}

db::TBookmark TVOZDataSet::BookmarkOfRecord(const TVOZPageItemID& RecordID) const {
    // Laid out as GetBookmarkData writes it into a zeroed bookmark.
    db::TBookmark bookmark(static_cast<size_t>(BookmarkSize()), 0);
    if (bookmark.size() >= static_cast<size_t>(TVOZPageItemID::StoredSize)) RecordID.SaveTo(bookmark.data());
    return bookmark;
}

void TVOZDataSet::InternalFirst() {
    if (!FHandle) throw EVOZException(err::E10044);
    FHandle->InternalFirst();
}

void TVOZDataSet::InternalLast() {
    if (!FHandle) throw EVOZException(err::E10045);
    FHandle->InternalLast();
}

void TVOZDataSet::InternalSetToRecord(db::TRecordBuffer Buffer) {
    if (!FHandle) throw EVOZException(err::E10046);
    if (!Buffer) throw EVOZException(err::E10047);
    InternalGotoBookmark(Buffer + FHandle->BookmarkOffset());
}

void TVOZDataSet::InternalGotoBookmark(const void* Bookmark) {
    if (!Bookmark) throw EVOZException(err::E10037);
    if (!FHandle) throw EVOZException(err::E10038);
    FHandle->CurrentRecordID = TVOZPageItemID::LoadFrom(static_cast<const uint8_t*>(Bookmark));
    FHandle->FirstPosition = false;
    FHandle->LastPosition = false;
}

int64_t TVOZDataSet::GetRecordCount() {
    if (!Active() && State() != db::dsOpening) return 0;
    if (!FHandle) throw EVOZException(err::E10056);
    return FHandle->GetRecordCount();
}

int64_t TVOZDataSet::GetRecNo() {
    if (State() == db::dsInsert) return -1;
    if (!FHandle) throw EVOZException(err::E10043);
    db::TRecordBuffer buffer = State() == db::dsCalcFields ? CalcBuffer() : (IsEmpty() ? nullptr : ActiveBuffer());
    if (!buffer) return -1;
    TVOZCursorPositionGuard keep(FHandle);
    FHandle->FirstPosition = false;
    FHandle->LastPosition = false;
    FHandle->CurrentRecordID = RecordIdOf(buffer, *FHandle);
    return FHandle->GetRecNo();
}

void TVOZDataSet::SetRecNo(int64_t Value) {
    CheckBrowseMode();
    if (!FHandle) throw EVOZException(err::E10042);
    DoBeforeScroll();
    FHandle->SetRecNo(Value);
    Resync(db::rmCenter);
    DoAfterScroll();
}

// ---- bookmarks

void TVOZDataSet::GetBookmarkData(db::TRecordBuffer Buffer, void* Data) {
    if (!Buffer) throw EVOZException(err::E10034);
    if (!Data) throw EVOZException(err::E10035);
    if (!FHandle) throw EVOZException(err::E10036);
    std::memcpy(Data, Buffer + FHandle->BookmarkOffset(), TVOZPageItemID::StoredSize);
}

void TVOZDataSet::SetBookmarkData(db::TRecordBuffer Buffer, const void* Data) {
    if (!FHandle) throw EVOZException(err::E10058);
    if (!Buffer) throw EVOZException(err::E10061);
    if (!Data) return;
    std::memcpy(Buffer + FHandle->BookmarkOffset(), Data, TVOZPageItemID::StoredSize);
}

db::TBookmarkFlag TVOZDataSet::GetBookmarkFlag(db::TRecordBuffer Buffer) {
    if (!Buffer) throw EVOZException(err::E10059);
    if (!FHandle) throw EVOZException(err::E10060);
    switch (Buffer[FHandle->BookmarkOffset() + TVOZPageItemID::StoredSize]) {
        case 1: return db::bfBOF;
        case 2: return db::bfEOF;
        case 3: return db::bfInserted;
        default: return db::bfCurrent;
    }
}

void TVOZDataSet::SetBookmarkFlag(db::TRecordBuffer Buffer, db::TBookmarkFlag Value) {
    if (!FHandle || !Buffer) throw EVOZException(err::E10057);
    Buffer[FHandle->BookmarkOffset() + TVOZPageItemID::StoredSize] = static_cast<uint8_t>(Value);
}

bool TVOZDataSet::BookmarkValid(const db::TBookmark& Bookmark) {
    if (!FHandle || Bookmark.size() < static_cast<size_t>(TVOZPageItemID::StoredSize)) return false;
    CursorPosChanged();
    TVOZCursorPositionGuard keep(FHandle);
    struct TScratch {
        TVOZCursor& Cursor;
        uint8_t* Buffer;
        ~TScratch() { Cursor.FreeRecordBuffer(Buffer); }
    } scratch{*FHandle, FHandle->AllocateRecordBuffer()};
    TCurrentBufferSwap swap(*FHandle, scratch.Buffer);
    FHandle->FirstPosition = false;
    FHandle->LastPosition = false;
    FHandle->CurrentRecordID = TVOZPageItemID::LoadFrom(Bookmark.data());
    return FHandle->GetRecordBuffer(grmCurrent) == grrOK;
}

int32_t TVOZDataSet::CompareBookmarks(const db::TBookmark& Bookmark1, const db::TBookmark& Bookmark2) {
    const bool has1 = !Bookmark1.empty(), has2 = !Bookmark2.empty();
    if (has1 && has2) {
        if (!FHandle) throw EVOZException(err::E10063);
        if (Bookmark1.size() < static_cast<size_t>(TVOZPageItemID::StoredSize) ||
            Bookmark2.size() < static_cast<size_t>(TVOZPageItemID::StoredSize))
            throw EVOZException(err::E10063);
        return FHandle->CompareRecordsOrder(TVOZPageItemID::LoadFrom(Bookmark1.data()),
                                            TVOZPageItemID::LoadFrom(Bookmark2.data()));
    }
    if (has1) return -1;
    if (has2) return 1;
    return 0;
}

// ---- key buffers and index information

void TVOZDataSet::InitKeyBuffer(uint8_t* Buffer) {
    if (!FHandle || !Buffer) throw EVOZException(err::E10280);
    FBlankKey.Clear(*FHandle, Buffer);
}

void TVOZDataSet::AllocKeyBuffers() {
    if (!FHandle) throw EVOZException(err::E10281);
    try {
        // The buffers of the last open when they are of this size, set as
        // new ones are; the others are made at their first take.
        const int32_t size = FHandle->KeyBufferSize();
        if (FOpenKeep->TakeKeyBuffers(FKeyBuffers, size))
            for (TVOZMemBlock& b : FKeyBuffers)
                if (b) InitKeyBuffer(b.get());
        FKeyBufferSize = size;
        FOpenKeep->NoteKeyBufferSize(size);
    } catch (...) {
        FreeKeyBuffers();
        throw;
    }
}

uint8_t* TVOZDataSet::MakeKeyBuffer(TVOZKeyIndex Index) const {
    // Closed, there is no key buffer to take.
    if (!FHandle || FKeyBufferSize < 0) return nullptr;
    // Every buffer of one open has the size the cursor had when it
    // opened: they are copied into one another whole.
    const int32_t size = FHandle->KeyBufferSize();
    assert(size == FKeyBufferSize && "the cursor's key size changed while the data set was open");
    if (size != FKeyBufferSize) throw EVOZException(err::E10280);
    TVOZMemBlock made(static_cast<uint8_t*>(MemoryManager().AllocMem(size)));
    FHandle->InternalInitKeyBuffer(made.get());
    FKeyBuffers[Index] = std::move(made);
    return FKeyBuffers[Index].get();
}

void TVOZDataSet::FreeKeyBuffers() {
    for (TVOZMemBlock& b : FKeyBuffers) b.reset();
    FKeyBuffer = nullptr;
    FKeyBufferSize = -1;
}

bool TVOZDataSet::ResetCursorRange() {
    if (!FHandle) throw EVOZException(err::E10287);
    uint8_t* start = FKeyBuffers[kiCurRangeStart].get();
    uint8_t* end = FKeyBuffers[kiCurRangeEnd].get();
    const int32_t flag = FHandle->KeyOffset();
    const bool set = (start && start[flag] != 0) || (end && end[flag] != 0);
    if (set) {
        InitKeyBuffer(start);
        InitKeyBuffer(end);
    }
    FHandle->ResetRange();
    return set;
}

void TVOZDataSet::GetIndexInfo() {
    FIndexFieldCount = 0;
    FIndexFieldMap.clear();
    FKeySize = 0;
    if (!FHandle || FHandle->IndexName().empty()) return;
    const TVOZIndexDefs* defs = FHandle->GetIndexDefs();
    const TVOZIndexDef* index = defs ? defs->GetIndexDefByName(FHandle->IndexName()) : nullptr;
    if (!index) throw EVOZException::Fmt(err::E10325, FHandle->IndexName());
    const TVOZFieldDefs& fields = *FHandle->FieldDefs();
    FIndexFieldCount = index->GetColumnCount();
    for (int32_t i = 0; i < FIndexFieldCount; ++i) {
        const int32_t no = fields.GetDefNumberByName(rtl::WideToCp1256(index->GetIndexColumn(i)->FieldName()));
        FIndexFieldMap.push_back(static_cast<uint16_t>(no + 1));
        if (no >= 0) FKeySize += fields.GetDef(no)->MemoryDataSize();
    }
}

void TVOZDataSet::SwitchToIndex(const std::string& IndexName) {
    ResetCursorRange();
    UpdateCursorPos();
    FHandle->SetIndexName(IndexName);
    FKeySize = 0;
    FIndexFieldCount = 0;
    GetIndexInfo();
}

bool TVOZDataSet::GetIsIndexField(db::TField* Field) {
    const int32_t no = Field->FieldNo();
    if (no <= 0) return false;
    for (uint16_t f : FIndexFieldMap)
        if (f == no) return true;
    return false;
}

}  // namespace voz
