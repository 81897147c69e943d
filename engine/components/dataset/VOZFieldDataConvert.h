// Field values between the engine cursor's record buffer and the native
// forms of the data-access framework's fields (platform/db/Field.h).
//
// The cursor's GetFieldData / SetFieldData move a value in the storage's
// own exchange form: as stored, except that a Shortint travels as 16 bits,
// a Cardinal as 64 bits and Single and Extended values as doubles. That
// form and the framework's differ in size for several types (a Byte column
// read by a Word field, BYTES and VARBYTES whose engine size is length + 1,
// an autoincrement narrower than the Int32 of its field) and in shape for
// date-times and timestamps. Every value therefore goes through a scratch
// buffer of the engine's size; the framework's buffer receives exactly the
// field's DataSize() bytes, so neither side ever reads or writes past the
// other's buffer. A signed engine integer narrower than its field is
// sign-extended.
//
// Dates and times: an engine date is the day number with 0001-01-01 as
// day 1 and an engine time counts milliseconds since midnight, which are
// also the framework's forms of ftDate and ftTime. An engine date-time is
// that date followed by that time (8 bytes); the framework's ftDateTime is
// a Double of milliseconds, date x 86400000 + time, and ftTimeStamp the
// 16-byte TSQLTimeStamp. The conversions are exact integer arithmetic.
#pragma once

#include <cstdint>

#include "platform/db/Field.h"

namespace voz {

class TVOZCursor;
class TVOZFieldDef;

// The bytes the cursor's GetFieldData delivers (and SetFieldData takes)
// for a table field.
int32_t EngineFieldDataSize(const TVOZFieldDef& Def);

// Converts a date, time, date-time or timestamp value: ToNative from the
// engine's form in Source to the framework's in Dest, else back. Other
// types are copied unchanged (Size bytes). Source and Dest must not overlap.
void DateTimeConvert(db::TFieldType DataType, const void* Source, bool ToNative, void* Dest, int32_t Size);

// Visible field FieldNo (0-based) of RecordBuffer into Buffer (when given,
// Field.DataSize() bytes, zeroed first) in the field's native form; false
// for NULL.
bool ReadFieldData(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, void* Buffer,
                   const uint8_t* RecordBuffer);

// Where a field's value stands in a record buffer when its native form is
// the record's bytes as they are: a signed whole number or a double of the
// field's own size (Number), a text of a field at least as wide as its
// column (Text: copied, the rest of the field cleared, its last byte a
// terminating zero). Kind None for every other field: it is read with a
// conversion. The field's null flag is bit NullMask of byte NullByte.
struct TVOZDirectRead {
    enum TKind : uint8_t { None, Number, Text };
    TKind Kind = None;
    uint8_t NullMask = 0;
    int32_t NullByte = 0;
    int32_t Offset = 0;
    int32_t Size = 0;
    bool operator==(const TVOZDirectRead&) const = default;
};
// The direct read of visible field FieldNo (0-based) of Cursor by Field.
TVOZDirectRead DirectReadOf(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field);
// Reads as ReadFieldData does, by a direct read (Kind not None) found for
// that field: RecordBuffer and Buffer are given.
bool ReadFieldDirect(const TVOZDirectRead& Read, const db::TField& Field, void* Buffer, const uint8_t* RecordBuffer);
// Writes as WriteFieldData does, by a direct read's place (Kind not None)
// found for the field, a value in Buffer (given) into RecordBuffer; false,
// with nothing written, for a text not ended inside its column, which is
// cut the long way.
bool WriteFieldDirect(const TVOZDirectRead& Place, const void* Buffer, uint8_t* RecordBuffer);
// Stores Field's native value in Buffer (nil: NULL) into visible field
// FieldNo of RecordBuffer.
void WriteFieldData(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, const void* Buffer,
                    uint8_t* RecordBuffer);

}  // namespace voz
