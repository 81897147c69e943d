/*
 * Turns an operator's current row into the bytes of a result record, one column per link that is
 * not hidden. LayOut runs once, at the first Write or Split, and caches each column's field
 * number, offset, size and type. WriteColumn then tries a held value in three ways: an inline
 * check that copies its bytes as they are, then WriteHeld for NULLs and edge texts, then the
 * operator's general copy. Split sorts the cached columns into two parts, and WritePart writes one
 * part through the same WriteColumn.
 */
#include "engine/sql/plan/VOZResultRowWriter.h"

#include <cassert>
#include <cstring>

#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"

namespace voz {

TVOZResultRowWriter::TVOZResultRowWriter(TVOZAO& AO, TVOZCursor& Dest) : FAO(AO), FDest(Dest) {}

// Field numbers count only links that are not hidden, so with link 0 hidden, link 1 goes to field
// 0 and link 2 to field 1.
void TVOZResultRowWriter::LayOut() {
    const TVOZFieldDefs& defs = *FDest.FieldDefs();
    FDestFieldCount = defs.GetCount();
    FColumns.reserve(static_cast<size_t>(FAO.FieldCount()));
    int32_t dest = 0;
    for (int32_t i = 0; i < FAO.FieldCount(); ++i) {
        const TVOZFieldLink& link = FAO.FieldLink(i);
        if (link.IsHidden) continue;
        // Direct stays false for a column past the table's fields, so its value always takes the
        // general copy.
        TColumn column{i, dest++, 0, 0, bftUnknown, false, false, false};
        // A column past the table's fields is the general copy's to refuse.
        if (column.FieldNo < FDestFieldCount) {
            const TVOZFieldDef& def = *defs.GetDef(column.FieldNo);
            column.Type = def.BaseFieldType();
            column.Offset = def.MemoryOffset();
            column.Size = def.MemoryDataSize();
            column.Direct = !link.Dataset && !IsBLOBFieldType(column.Type);
            column.Wide = IsWideStringFieldType(column.Type);
            column.Text = column.Wide || IsStringFieldType(column.Type);
        }
        FColumns.push_back(column);
    }
    FLaidOut = true;
}

// Handles what the inline check in WriteColumn passes on: a NULL, a text of no characters, or a
// value of the wrong type or size.
bool TVOZResultRowWriter::WriteHeld(const TVOZHeldValue& Held, const TColumn& Column, uint8_t* Record) {
    uint8_t* at = Record + Column.Offset;
    const auto size = static_cast<size_t>(Column.Size);
    if (Held.Null) {
        // The value box empties the bytes of a NULL text only.
        if (IsStringFieldType(Held.Type) || IsWideStringFieldType(Held.Type)) std::memset(at, 0, size);
        SetNullFlag(true, Column.FieldNo, Record);
        return true;
    }
    if (Held.Type != Column.Type || Held.Size > Column.Size) return false;
    if (Column.Text) {
        // A text needs at least its ending zero, one byte or two when wide, before its first
        // character can be read.
        if (Held.Size < (Column.Wide ? 2 : 1)) return false;
        // A text whose first character ends it is NULL to the box.
        if (Held.Data[0] == 0 && (!Column.Wide || Held.Data[1] == 0)) {
            std::memset(at, 0, size);
            SetNullFlag(true, Column.FieldNo, Record);
            return true;
        }
        // As is a text of one byte, its zero missing.
        if (Held.Size <= 1) return false;
    }
    std::memcpy(at, Held.Data, static_cast<size_t>(Held.Size));
    SetNullFlag(false, Column.FieldNo, Record);
    return true;
}

// For example, a held non-wide text "A" of 2 bytes is copied as it is, while a 1-byte "" goes
// through WriteHeld and becomes NULL.
inline void TVOZResultRowWriter::WriteColumn(const TColumn& Column, uint8_t* Record) {
    if (Column.Direct) {
        if (const TVOZHeldValue* held = FAO.FHeldValues[static_cast<size_t>(Column.LinkNo)]) {
            // Most values: of the field's type and size, a text of more
            // than its ending zero; their bytes as they are.
            if (!held->Null && held->Type == Column.Type && held->Size <= Column.Size &&
                (!Column.Text ||
                 (held->Size >= 2 && (held->Data[0] != 0 || (Column.Wide && held->Data[1] != 0))))) {
                std::memcpy(Record + Column.Offset, held->Data, static_cast<size_t>(held->Size));
                SetNullFlag(false, Column.FieldNo, Record);
                return;
            }
            if (WriteHeld(*held, Column, Record)) return;
        }
    }
    FAO.CopyFieldValueToRecord(Column.LinkNo, FDest, Column.FieldNo, Record);
}

void TVOZResultRowWriter::Write(uint8_t* Record) {
    assert(!FAO.FHeldValues.empty());
    // Laid out at the first row rather than at construction, so the offsets come from the table as
    // it is when the fill starts.
    if (!FLaidOut) LayOut();
    assert(FDest.FieldDefs()->GetCount() == FDestFieldCount);
    for (const TColumn& column : FColumns) WriteColumn(column, Record);
}

bool TVOZResultRowWriter::Split(const std::vector<bool>& First) {
    assert(!FAO.FHeldValues.empty());
    if (!FLaidOut) LayOut();
    FParts[0].clear();
    FParts[1].clear();
    for (const TColumn& column : FColumns) {
        const auto link = static_cast<size_t>(column.LinkNo);
        // Any column the general copy would have to write makes the split fail, because that copy
        // needs the whole row.
        if (column.FieldNo >= FDestFieldCount || link >= FAO.FHeldValues.size() || !FAO.FHeldValues[link])
            return false;
        // A link past the end of First counts as unflagged and goes to part 1.
        FParts[link < First.size() && First[link] ? 0 : 1].push_back(column);
    }
    return true;
}

void TVOZResultRowWriter::WritePart(uint8_t* Record, int Part) {
    assert(FLaidOut && (Part == 0 || Part == 1));
    assert(FDest.FieldDefs()->GetCount() == FDestFieldCount);
    for (const TColumn& column : FParts[Part]) WriteColumn(column, Record);
}

}  // namespace voz
