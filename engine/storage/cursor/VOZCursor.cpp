// The cursor's settings, buffers, positions and view.
#include "engine/storage/cursor/VOZCursor.h"

#include <atomic>
#include <cassert>
#include <cstring>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/core/VOZRecordBitmap.h"

namespace voz {

namespace {

// Unique among all cursors of the process: a cursor made where a freed one
// stood never shows that one's stamp.
uint64_t NewFieldListsStamp() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// The lists of no table, shared by every cursor without one; made once
// and never freed, as a cursor may outlive the destructors of statics at
// the process's exit.
const std::shared_ptr<const TVOZTableDefsSnapshot>& NoDefinitions() {
    static const auto* const none =
        new std::shared_ptr<const TVOZTableDefsSnapshot>(std::make_shared<const TVOZTableDefsSnapshot>());
    return *none;
}

}  // namespace

TVOZCursor::TVOZCursor()
    : FFieldListsStamp(NewFieldListsStamp()),
      FIndexPositionCache(std::make_unique<TVOZIndexPositionCache>()) {
    TakeNoDefinitions();
}

TVOZCursor::~TVOZCursor() = default;

void TVOZCursor::SetRecordBitmap(std::unique_ptr<TVOZRecordBitmap> v) { FRecordBitmap = std::move(v); }

void TVOZCursor::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
    const int32_t position = FFieldDefs->GetDefNumberByName(FieldName);
    if (position < 0) throw EVOZException::Fmt(err::E30345, FieldName);
    if (FFieldDefs->GetDefByName(NewFieldName)) throw EVOZException::Fmt(err::E30346, FieldName, NewFieldName);
    // The lists read may be shared: the renamed list is one of the
    // cursor's own.
    auto own = std::make_shared<TVOZFieldDefs>();
    for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
        TVOZFieldDef* def = own->AddCreated();
        def->Assign(*FFieldDefs->GetDef(i));
        def->SetFieldNoReference(FFieldDefs->GetDef(i)->FieldNoReference());
    }
    own->GetDef(position)->SetName(NewFieldName.substr(0, 255));
    FFieldDefs = std::move(own);
    FieldListsChanged();
}

void TVOZCursor::TakeDefinitions(const std::shared_ptr<const TVOZTableDefsSnapshot>& Defs) {
    FFieldDefs = std::shared_ptr<const TVOZFieldDefs>(Defs, &Defs->Fields());
    if (!FSettingProjection) FVisibleFieldDefs = FFieldDefs;
    FConstraintDefs = std::shared_ptr<const TVOZConstraintDefs>(Defs, &Defs->Constraints());
    FieldListsChanged();
}

void TVOZCursor::TakeIndexDefinitions(const std::shared_ptr<const TVOZTableDefsSnapshot>& Defs) {
    FIndexDefs = std::shared_ptr<const TVOZIndexDefs>(Defs, &Defs->Indexes());
}

void TVOZCursor::TakeNoDefinitions() {
    TakeDefinitions(NoDefinitions());
    TakeIndexDefinitions(NoDefinitions());
}

void TVOZCursor::FieldListsChanged() { FFieldListsStamp = NewFieldListsStamp(); }

const TVOZIndexDefs* TVOZCursor::GetIndexDefs() { return FIndexDefs.get(); }

std::shared_ptr<const TVOZIndexDefs> TVOZCursor::SharedIndexDefs() {
    [[maybe_unused]] const TVOZIndexDefs* current = GetIndexDefs();
    assert(current == FIndexDefs.get() && "a cursor's index list that is not its shared one");
    return FIndexDefs;
}

void TVOZCursor::FreeRecordBuffer(uint8_t*& Buffer) { MemoryManager().FreeAndNillMem(Buffer); }

int32_t TVOZCursor::LendNextRecords(uint8_t* const* Buffers, const uint8_t** Records, TVOZPageItemID* IDs,
                                    int32_t Count, TVOZGetRecordResult& Result) {
    Result = grrOK;
    int32_t read = 0;
    for (; read < Count; ++read) {
        SetCurrentRecordBuffer(Buffers[read]);
        Result = GetRecordBuffer(grmNext);
        if (Result != grrOK) break;
        IDs[read] = CurrentRecordID;
        Records[read] = Buffers[read];
    }
    return read;
}

uint8_t* TVOZCursor::AllocateRecordBuffer() const {
    return static_cast<uint8_t*>(MemoryManager().AllocMem(FRecordBufferSize));
}

uint8_t* TVOZCursor::AllocateKeyRecordBuffer() const {
    return static_cast<uint8_t*>(MemoryManager().GetMem(FKeyBufferSize));
}

void TVOZCursor::InternalInitKeyBuffer(uint8_t* RecordBuffer) {
    std::memset(RecordBuffer, 0, static_cast<size_t>(FKeyBufferSize));
    InternalInitRecord(RecordBuffer, false);
}

TVOZCursorPosition* TVOZCursor::SavePosition() const {
    auto* pos = static_cast<TVOZCursorPosition*>(MemoryManager().GetMem(sizeof(TVOZCursorPosition)));
    pos->FirstPosition = FirstPosition;
    pos->LastPosition = LastPosition;
    pos->CurrentRecordID = CurrentRecordID;
    return pos;
}

void TVOZCursor::RestorePosition(const TVOZCursorPosition* Pos) {
    FirstPosition = Pos->FirstPosition;
    LastPosition = Pos->LastPosition;
    CurrentRecordID = Pos->CurrentRecordID;
}

void TVOZCursor::FreePosition(TVOZCursorPosition*& Pos) const { MemoryManager().FreeAndNillMem(Pos); }

void TVOZCursor::SetIndexName(const std::string& Value) {
    // The same name again (a kept cursor set back) moves no count.
    if (FIndexReversed || FIndexName != Value) ++FSettingChanges;
    FIndexName = Value;
    FIndexReversed = false;
    const TVOZMetaObjectDef* def = FIndexDefs->GetDefByName(Value);
    const int32_t id = def ? def->ObjectID() : -1;
    // The bitmap numbers its records by their positions in the cursor's
    // index, or by record id without one: under another index it starts
    // empty and numbered for that index: a bitmap numbered by positions with
    // no index to give them would fail the next record shown with 20018.
    if (FRecordBitmap && id != FIndexID) {
        FRecordBitmap->Clear();
        FRecordBitmap->SetIndexBased(id != -1);
    }
    if (FIndexID != id) ++FSettingChanges;
    FIndexID = id;
}

void TVOZCursor::DisableRecordBitmap() {
    if (FRecordBitmap) FRecordBitmap->Clear();
}

void TVOZCursor::ApplyRange(const uint8_t* StartBuffer, const uint8_t* EndBuffer, int32_t StartKeyFieldCount,
                            int32_t EndKeyFieldCount, bool StartExclusive, bool EndExclusive) {
    FRangeStartBuffer = StartBuffer;
    FRangeEndBuffer = EndBuffer;
    FRangeStartKeyFieldCount = StartKeyFieldCount;
    FRangeEndKeyFieldCount = EndKeyFieldCount;
    FRangeStartExclusive = StartExclusive;
    FRangeEndExclusive = EndExclusive;
    ++FSettingChanges;
    DisableRecordBitmap();
}

void TVOZCursor::ResetRange() {
    if (FRangeStartBuffer || FRangeEndBuffer) ++FSettingChanges;
    FRangeStartBuffer = nullptr;
    FRangeEndBuffer = nullptr;
    DisableRecordBitmap();
}

void TVOZCursor::SetSQLFilter(TVOZExpression* FilterExpr, void* ParentQueryAO, TVOZCursor* ParentCursor) {
    SetSQLFilterExpression(FilterExpr);
    if (FilterExpr) FilterExpr->AssignCursor(this, ParentQueryAO, ParentCursor);
}

TVOZCursorPositionGuard::TVOZCursorPositionGuard(TVOZCursor* Cursor)
    : FCursor(Cursor), FPosition(Cursor ? Cursor->SavePosition() : nullptr) {}

TVOZCursorPositionGuard::~TVOZCursorPositionGuard() {
    if (!FCursor) return;
    FCursor->RestorePosition(FPosition);
    FCursor->FreePosition(FPosition);
}

}  // namespace voz
