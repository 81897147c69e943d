// The reads of a data set's fields from its record buffers, and the writes
// into them, with each field's place in the record found once. A field
// read at every row of a scan, or set at every row of a bulk insert, would
// otherwise look its place up again and again through the cursor's two
// field lists (visible field, table field, offset, size, null flag) and
// test its type against the field's. The places found are kept
// with the stamp of the cursor's field lists they were found in
// (TVOZCursor::FieldListsStamp) and taken only while the cursor shows that
// stamp and the field has the type and size the place was found for; any
// other read goes the long way (ReadFieldData), any other write too
// (WriteFieldData). Debug builds check every
// place taken against the lists.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/components/dataset/VOZFieldDataConvert.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/db/Field.h"

namespace voz {

class TVOZFieldReads {
public:
    // As ReadFieldData: visible field FieldNo (0-based) of RecordBuffer
    // into Buffer in Field's native form; false for NULL. A read through a
    // kept place is here, inline in the data set's field read.
    bool Read(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, void* Buffer,
              const uint8_t* RecordBuffer) {
        if (Buffer != nullptr && RecordBuffer != nullptr) {
            if (const TVOZDirectRead* read = Kept(Cursor, FieldNo, Field)) {
                if (read->Kind == TVOZDirectRead::Number) return ReadNumber(*read, Buffer, RecordBuffer);
                return ReadFieldDirect(*read, Field, Buffer, RecordBuffer);
            }
        }
        return ReadOther(Cursor, FieldNo, Field, Buffer, RecordBuffer);
    }
    // The place kept for number field FieldNo, as Read takes it; nullptr
    // where none is (Read then reads). No call: a number's place needs no
    // size of the field's (see Kept).
    const TVOZDirectRead* KeptNumber(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field) const {
        const auto at = static_cast<size_t>(FieldNo);
        if (FStamp != Cursor.FieldListsStamp() || at >= FPlaces.size()) return nullptr;
        const TPlace& place = FPlaces[at];
        if (place.Read.Kind != TVOZDirectRead::Number || place.Type != Field.DataType()) return nullptr;
        assert(&place.Read == Kept(Cursor, FieldNo, Field));
        return &place.Read;
    }
    // A number's native value through its place: false for NULL.
    static bool ReadNumber(const TVOZDirectRead& Read, void* Buffer, const uint8_t* RecordBuffer) {
        assert(Read.Kind == TVOZDirectRead::Number);
        if ((RecordBuffer[Read.NullByte] & Read.NullMask) != 0) return false;
        const uint8_t* value = RecordBuffer + Read.Offset;
        // The widths of numbers, each a copy of fixed size: a move.
        switch (Read.Size) {
            case 8: std::memcpy(Buffer, value, 8); break;
            case 4: std::memcpy(Buffer, value, 4); break;
            default: std::memcpy(Buffer, value, static_cast<size_t>(Read.Size)); break;
        }
        return true;
    }
    // Text field FieldNo of RecordBuffer as the characters Read would
    // leave in Field's native buffer up to its first zero (none for NULL),
    // seen in the record without that buffer: true where a place is kept
    // for the field, false for a read through Read.
    bool ReadText(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, const uint8_t* RecordBuffer,
                  std::string_view& Text) const {
        const TPlace* place = KeptPlace(Cursor, FieldNo, Field);
        if (place == nullptr || place->Read.Kind != TVOZDirectRead::Text) return false;
        const TVOZDirectRead* read = &place->Read;
        if ((RecordBuffer[read->NullByte] & read->NullMask) != 0) {
            Text = {};
            return true;
        }
        // The native buffer holds the column's bytes and ends in a zero; its
        // size is the one the place was found for (Kept compared it).
        const int32_t native = place->NativeSize;
        assert(native == Field.DataSize());
        assert(read->Size >= 0 && read->Size <= native);
        const auto most = static_cast<size_t>(std::min(read->Size, native - 1));
        const auto* value = reinterpret_cast<const char*>(RecordBuffer + read->Offset);
        Text = std::string_view(value, strnlen(value, most));
        return true;
    }
    // As WriteFieldData: Field's native value in Buffer (nil: NULL) into
    // visible field FieldNo (0-based) of RecordBuffer.
    void Write(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, const void* Buffer,
               uint8_t* RecordBuffer) {
        if (Buffer != nullptr && RecordBuffer != nullptr) {
            if (const TVOZDirectRead* read = Kept(Cursor, FieldNo, Field))
                if (WriteFieldDirect(*read, Buffer, RecordBuffer)) return;
        }
        WriteOther(Cursor, FieldNo, Field, Buffer, RecordBuffer);
    }

private:
    // The place kept for FieldNo while the cursor's field lists and the
    // field's type and size are those it was found for; nullptr otherwise.
    const TVOZDirectRead* Kept(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field) const {
        const TPlace* place = KeptPlace(Cursor, FieldNo, Field);
        return place != nullptr ? &place->Read : nullptr;
    }
    // The same, the place with the type and size it was found for.
    struct TPlace;
    const TPlace* KeptPlace(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field) const {
        const auto at = static_cast<size_t>(FieldNo);
        if (FStamp != Cursor.FieldListsStamp() || at >= FPlaces.size()) return nullptr;
        const TPlace& place = FPlaces[at];
        if (place.Read.Kind == TVOZDirectRead::None || place.Type != Field.DataType()) return nullptr;
        // A number's native size follows from its type (a whole number's
        // or a float's), so the place found for the type serves it; any
        // other field's size is asked.
        if (place.Read.Kind != TVOZDirectRead::Number && place.NativeSize != Field.DataSize()) return nullptr;
        assert(place.NativeSize == Field.DataSize() && "a number field whose size its type does not give");
        assert(place.Read == DirectReadOf(Cursor, FieldNo, Field));
        return &place;
    }
    // Every read but one through a kept place: a place is found first
    // where none is kept for the field, a field with no direct read goes
    // the long way.
    bool ReadOther(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, void* Buffer,
                   const uint8_t* RecordBuffer);
    // The same for writes.
    void WriteOther(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, const void* Buffer,
                    uint8_t* RecordBuffer);
    // The place of FieldNo in the cursor's lists as they stand, found and
    // kept where none is; nullptr for a number with none.
    const TVOZDirectRead* Place(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field);

    // Of a power-of-two size: a place is found by a shift.
    struct alignas(32) TPlace {
        // The type and size of the field the place was found for (none
        // until one was).
        db::TFieldType Type = db::ftUnknown;
        int32_t NativeSize = -1;
        TVOZDirectRead Read;
    };
    // Finds the read of FieldNo by Field and keeps it; nullptr (nothing
    // kept) for a number past the visible fields.
    const TVOZDirectRead* Find(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field);

    std::vector<TPlace> FPlaces;
    // The stamp of the cursor's field lists FPlaces were found in (0: none).
    uint64_t FStamp = 0;
};

}  // namespace voz
