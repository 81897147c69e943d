// A data set's field reads through the places kept per field.
#include "engine/components/dataset/VOZFieldReads.h"

#include <cassert>

#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"

namespace voz {

bool TVOZFieldReads::ReadOther(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, void* Buffer,
                               const uint8_t* RecordBuffer) {
    // Without a buffer or with a negative number no place is looked up: a negative FieldNo would
    // cast to a huge index, so ReadFieldData deals with these cases itself.
    if (Buffer == nullptr || RecordBuffer == nullptr || FieldNo < 0)
        return ReadFieldData(Cursor, FieldNo, Field, Buffer, RecordBuffer);
    const TVOZDirectRead* read = Place(Cursor, FieldNo, Field);
    // A null place (FieldNo past the visible fields) or one of kind None is read the long way;
    // ReadFieldData then raises or converts.
    if (read == nullptr || read->Kind == TVOZDirectRead::None)
        return ReadFieldData(Cursor, FieldNo, Field, Buffer, RecordBuffer);
    return ReadFieldDirect(*read, Field, Buffer, RecordBuffer);
}

void TVOZFieldReads::WriteOther(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, const void* Buffer,
                                uint8_t* RecordBuffer) {
    if (Buffer != nullptr && RecordBuffer != nullptr && FieldNo >= 0) {
        const TVOZDirectRead* place = Place(Cursor, FieldNo, Field);
        // WriteFieldDirect declines a text not ended inside its column and writes nothing, so
        // WriteFieldData below cuts it instead.
        if (place != nullptr && place->Kind != TVOZDirectRead::None && WriteFieldDirect(*place, Buffer, RecordBuffer))
            return;
    }
    WriteFieldData(Cursor, FieldNo, Field, Buffer, RecordBuffer);
}

const TVOZDirectRead* TVOZFieldReads::Place(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field) {
    // A new stamp means the places no longer match the lists; they are dropped before any is
    // taken.
    if (FStamp != Cursor.FieldListsStamp()) {
        // The lists changed since: every place found in them is dropped.
        FPlaces.clear();
        FStamp = Cursor.FieldListsStamp();
    }
    const auto at = static_cast<size_t>(FieldNo);
    // A kept place is reused only for the same type and native size; otherwise Find recomputes it
    // and overwrites that entry.
    if (at < FPlaces.size() && FPlaces[at].Type == Field.DataType() && FPlaces[at].NativeSize == Field.DataSize()) {
        // The place stands where the lists tell it now.
        assert(FPlaces[at].Read == DirectReadOf(Cursor, FieldNo, Field));
        return &FPlaces[at].Read;
    }
    return Find(Cursor, FieldNo, Field);
}

const TVOZDirectRead* TVOZFieldReads::Find(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field) {
    // A number past the visible fields keeps no place (its read raises).
    if (FieldNo >= Cursor.VisibleFieldDefs()->GetCount()) return nullptr;
    const auto at = static_cast<size_t>(FieldNo);
    // Resizing fills the skipped entries with default places (ftUnknown, size -1, kind None),
    // which Kept never takes. For example, 2 kept and FieldNo 5 gives 6 entries, with 2 to 4
    // empty.
    if (at >= FPlaces.size()) FPlaces.resize(at + 1);
    TPlace& place = FPlaces[at];
    place.Type = Field.DataType();
    place.NativeSize = Field.DataSize();
    // A place of kind None is kept too, so later calls go the long way without asking DirectReadOf
    // again.
    place.Read = DirectReadOf(Cursor, FieldNo, Field);
    return &place.Read;
}

}  // namespace voz
