// Field values between the cursor's exchange form and the framework's
// native forms.
#include "engine/components/dataset/VOZFieldDataConvert.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZConverts.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/core/VOZFieldDataOf.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/ZeroedRoom.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

constexpr int64_t MSecsPerDay = VOZMSecsPerDay;

bool IsTextField(db::TFieldType t) { return t == db::ftString || t == db::ftFixedChar || t == db::ftGuid; }

bool IsIntegerField(db::TFieldType t) {
    return t == db::ftSmallint || t == db::ftInteger || t == db::ftAutoInc || t == db::ftLargeint;
}

bool IsSignedIntBase(TVOZBaseFieldType bft) {
    return bft == bftSignedInt8 || bft == bftSignedInt16 || bft == bftSignedInt32 || bft == bftSignedInt64;
}

// The kind of direct read a table field allows the field reading it.
TVOZDirectRead::TKind DirectKindOf(const TVOZFieldDef& Def, const db::TField& Field) {
    const db::TFieldType type = Field.DataType();
    switch (Def.AdvancedFieldType()) {
        case aftSmallint: case aftInteger: case aftLargeint: case aftAutoInc: case aftAutoIncSmallint:
        case aftAutoIncInteger: case aftAutoIncLargeint:
            return IsIntegerField(type) && Def.MemoryDataSize() == Field.DataSize() ? TVOZDirectRead::Number
                                                                                   : TVOZDirectRead::None;
        case aftDouble:
            return type == db::ftFloat && Def.MemoryDataSize() == Field.DataSize() ? TVOZDirectRead::Number
                                                                                  : TVOZDirectRead::None;
        case aftString:
            return type == db::ftString && Def.MemoryDataSize() <= Field.DataSize() ? TVOZDirectRead::Text
                                                                                   : TVOZDirectRead::None;
        default: return TVOZDirectRead::None;
    }
}

// The table field behind visible field FieldNo (the cursor checks the
// number when it moves the value), and its number in the table.
const TVOZFieldDef* TableFieldDef(const TVOZCursor& Cursor, int32_t FieldNo, int32_t* TableFieldNo = nullptr) {
    const TVOZFieldDefs& visible = *Cursor.VisibleFieldDefs();
    if (FieldNo < 0 || FieldNo >= visible.GetCount()) return nullptr;
    const int32_t tableFieldNo = visible.GetDef(FieldNo)->FieldNoReference();
    if (TableFieldNo) *TableFieldNo = tableFieldNo;
    return Cursor.FieldDefs()->GetDef(tableFieldNo);
}

TVOZDateTime LoadEngineDateTime(const void* p) {
    TVOZDateTime x;
    std::memcpy(&x.Date, p, 4);
    std::memcpy(&x.Time, static_cast<const uint8_t*>(p) + 4, 4);
    return x;
}

void StoreEngineDateTime(const TVOZDateTime& x, void* p) {
    std::memcpy(p, &x.Date, 4);
    std::memcpy(static_cast<uint8_t*>(p) + 4, &x.Time, 4);
}

TVOZDateTime MillisecondsToEngine(double Ms) {
    if (!std::isfinite(Ms)) throw rtl::EConvertError("Invalid argument to date encode");
    const double days = std::floor(Ms / static_cast<double>(MSecsPerDay));
    if (!(days >= INT32_MIN && days <= INT32_MAX)) throw rtl::EConvertError("Invalid argument to date encode");
    int64_t date = static_cast<int64_t>(days);
    int64_t time = std::llround(Ms - days * static_cast<double>(MSecsPerDay));
    if (time >= MSecsPerDay) {  // rounded up to the next midnight
        time -= MSecsPerDay;
        ++date;
    }
    if (time < 0) time = 0;
    if (date > INT32_MAX) throw rtl::EConvertError("Invalid argument to date encode");
    return {static_cast<int32_t>(date), static_cast<int32_t>(time)};
}

db::TSQLTimeStamp EngineToTimeStamp(const TVOZDateTime& x) {
    db::TSQLTimeStamp ts{};
    uint16_t y = 0, m = 0, d = 0;
    rtl::DecodeDate(VOZDateToDate(x.Date), y, m, d);
    ts.Year = static_cast<int16_t>(y);
    ts.Month = m;
    ts.Day = d;
    const int32_t t = std::clamp<int32_t>(x.Time, 0, static_cast<int32_t>(MSecsPerDay) - 1);
    ts.Hour = static_cast<uint16_t>(t / 3600000);
    ts.Minute = static_cast<uint16_t>(t / 60000 % 60);
    ts.Second = static_cast<uint16_t>(t / 1000 % 60);
    ts.Fractions = static_cast<uint32_t>(t % 1000);
    return ts;
}

TVOZDateTime TimeStampToEngine(const db::TSQLTimeStamp& ts) {
    // The framework reads an all-zero date as day 0 of its own calendar.
    const rtl::TDateTime date = ts.Year == 0 && ts.Month == 0 && ts.Day == 0
                                    ? 0.0
                                    : rtl::EncodeDate(static_cast<uint16_t>(ts.Year), ts.Month, ts.Day);
    const int64_t time = int64_t(ts.Hour) * 3600000 + int64_t(ts.Minute) * 60000 + int64_t(ts.Second) * 1000 +
                         int64_t(ts.Fractions);
    if (ts.Minute > 59 || ts.Second > 59 || ts.Fractions > 999 || time >= MSecsPerDay)
        throw rtl::EConvertError("Invalid argument to time encode");
    return {DateToVOZDate(date), static_cast<int32_t>(time)};
}

}  // namespace

int32_t EngineFieldDataSize(const TVOZFieldDef& Def) {
    switch (Def.AdvancedFieldType()) {
        case aftShortint: return 2;
        case aftCardinal: case aftSingle: case aftExtended: return 8;
        default: return IsBLOBFieldType(Def.AdvancedFieldType()) ? 0 : Def.MemoryDataSize();
    }
}

void DateTimeConvert(db::TFieldType DataType, const void* Source, bool ToNative, void* Dest, int32_t Size) {
    switch (DataType) {
        case db::ftDateTime:
            if (ToNative) {
                const TVOZDateTime x = LoadEngineDateTime(Source);
                const double ms = static_cast<double>(x.Date) * static_cast<double>(MSecsPerDay) + x.Time;
                std::memcpy(Dest, &ms, sizeof ms);
            } else {
                double ms;
                std::memcpy(&ms, Source, sizeof ms);
                StoreEngineDateTime(MillisecondsToEngine(ms), Dest);
            }
            return;
        case db::ftTimeStamp:
            if (ToNative) {
                const db::TSQLTimeStamp ts = EngineToTimeStamp(LoadEngineDateTime(Source));
                std::memcpy(Dest, &ts, sizeof ts);
            } else {
                db::TSQLTimeStamp ts;
                std::memcpy(&ts, Source, sizeof ts);
                StoreEngineDateTime(TimeStampToEngine(ts), Dest);
            }
            return;
        default:  // ftDate and ftTime share the engine's form
            std::memcpy(Dest, Source, static_cast<size_t>(Size));
            return;
    }
}

namespace {

// Every read that is not a direct one: the engine's read of the value,
// then its conversion to the field's form. Kept out of line so that the
// direct reads, made at every row of a scan, pay for none of its room.
[[gnu::noinline]] bool ReadConvertedFieldData(TVOZCursor& Cursor, int32_t FieldNo, const TVOZFieldDef* def,
                                              int32_t tableFieldNo, const db::TField& Field, void* Buffer,
                                              const uint8_t* RecordBuffer) {
    if (Buffer == nullptr || def == nullptr || Field.IsBlob())
        return Cursor.GetFieldData(FieldNo, nullptr, RecordBuffer);
    const int32_t engineSize = EngineFieldDataSize(*def);
    const int32_t nativeSize = Field.DataSize();
    const db::TFieldType type = Field.DataType();
    auto* out = static_cast<uint8_t*>(Buffer);
    const bool dated = type == db::ftDateTime || type == db::ftTimeStamp;
    if (dated || engineSize > nativeSize) {
        // Room for the engine's value and for the 16-byte timestamp alike.
        rtl::TZeroedRoom room(static_cast<size_t>(std::max({engineSize, nativeSize, 16})));
        uint8_t* scratch = room.Data();
        if (!voz::GetFieldData(*def, tableFieldNo, scratch, RecordBuffer)) return false;
        std::memset(out, 0, static_cast<size_t>(nativeSize));
        if (dated) {
            DateTimeConvert(type, scratch, true, out, nativeSize);
            return true;
        }
        std::memcpy(out, scratch, static_cast<size_t>(nativeSize));
    } else {
        // The engine's form fits the field's as it is: read straight into
        // the field's buffer, the rest of it cleared.
        if (!voz::GetFieldData(*def, tableFieldNo, out, RecordBuffer)) return false;
        if (engineSize < nativeSize) std::memset(out + engineSize, 0, static_cast<size_t>(nativeSize - engineSize));
    }
    const int32_t n = std::min(engineSize, nativeSize);
    if (IsIntegerField(type) && IsSignedIntBase(def->BaseFieldType()) && n > 0 && n < nativeSize &&
        (out[n - 1] & 0x80) != 0)
        std::memset(out + n, 0xFF, static_cast<size_t>(nativeSize - n));
    // A text wider than its field stays terminated inside the field.
    if (IsTextField(type) && nativeSize >= 1) out[nativeSize - 1] = 0;
    if (type == db::ftWideString && nativeSize >= 2) out[nativeSize - 1] = out[nativeSize - 2] = 0;
    return true;
}

}  // namespace

TVOZDirectRead DirectReadOf(const TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field) {
    TVOZDirectRead read;
    int32_t tableFieldNo = -1;
    const TVOZFieldDef* def = TableFieldDef(Cursor, FieldNo, &tableFieldNo);
    if (def == nullptr) return {};
    read.Kind = DirectKindOf(*def, Field);
    if (read.Kind == TVOZDirectRead::None) return {};
    read.NullByte = tableFieldNo / 8;
    read.NullMask = static_cast<uint8_t>(1u << (tableFieldNo % 8));
    read.Offset = def->MemoryOffset();
    read.Size = def->MemoryDataSize();
    return read;
}

bool ReadFieldDirect(const TVOZDirectRead& Read, const db::TField& Field, void* Buffer, const uint8_t* RecordBuffer) {
    assert(Read.Kind != TVOZDirectRead::None && Buffer != nullptr && RecordBuffer != nullptr);
    // The record's bytes as they stand, as the engine's read and the
    // conversion would give them.
    auto* out = static_cast<uint8_t*>(Buffer);
    const uint8_t* value = RecordBuffer + Read.Offset;
    const bool isNull = (RecordBuffer[Read.NullByte] & Read.NullMask) != 0;
    if (Read.Kind == TVOZDirectRead::Number) {
        if (isNull) return false;
        // The widths a number has, each a copy of fixed size (a move, no
        // call) for the reads of every row of a scan.
        switch (Read.Size) {
            case 8: std::memcpy(out, value, 8); break;
            case 4: std::memcpy(out, value, 4); break;
            case 2: std::memcpy(out, value, 2); break;
            default: std::memcpy(out, value, static_cast<size_t>(Read.Size)); break;
        }
        return true;
    }
    const auto size = static_cast<size_t>(Read.Size);
    const auto nativeSize = static_cast<size_t>(Field.DataSize());
    if (isNull) {
        // A NULL text reads as blank only where the engine is told so.
        if (!NullStringAsBlankString) return false;
        std::memset(out, 0, nativeSize);
        return true;
    }
    std::memcpy(out, value, size);
    if (size < nativeSize) std::memset(out + size, 0, nativeSize - size);
    if (nativeSize >= 1) out[nativeSize - 1] = 0;
    return true;
}

bool WriteFieldDirect(const TVOZDirectRead& Place, const void* Buffer, uint8_t* RecordBuffer) {
    assert(Place.Kind != TVOZDirectRead::None && Buffer != nullptr && RecordBuffer != nullptr && Place.Size > 0);
    const auto* in = static_cast<const uint8_t*>(Buffer);
    uint8_t& flags = RecordBuffer[Place.NullByte];
    if (Place.Kind == TVOZDirectRead::Text) {
        if (in[Place.Size - 1] != 0) return false;
        // An empty text is stored as no value; the column's bytes stay.
        if (in[0] == 0) {
            flags |= Place.NullMask;
            return true;
        }
    }
    flags &= static_cast<uint8_t>(~Place.NullMask);
    uint8_t* value = RecordBuffer + Place.Offset;
    switch (Place.Size) {
        case 8: std::memcpy(value, in, 8); break;
        case 4: std::memcpy(value, in, 4); break;
        default: std::memcpy(value, in, static_cast<size_t>(Place.Size)); break;
    }
    return true;
}

bool ReadFieldData(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, void* Buffer,
                   const uint8_t* RecordBuffer) {
    if (Buffer != nullptr && RecordBuffer != nullptr) {
        const TVOZDirectRead direct = DirectReadOf(Cursor, FieldNo, Field);
        if (direct.Kind != TVOZDirectRead::None) return ReadFieldDirect(direct, Field, Buffer, RecordBuffer);
    }
    int32_t tableFieldNo = -1;
    const TVOZFieldDef* def = TableFieldDef(Cursor, FieldNo, &tableFieldNo);
    return ReadConvertedFieldData(Cursor, FieldNo, def, tableFieldNo, Field, Buffer, RecordBuffer);
}

void WriteFieldData(TVOZCursor& Cursor, int32_t FieldNo, const db::TField& Field, const void* Buffer,
                    uint8_t* RecordBuffer) {
    int32_t tableFieldNo = -1;
    const TVOZFieldDef* def = TableFieldDef(Cursor, FieldNo, &tableFieldNo);
    if (Buffer == nullptr || def == nullptr) {
        Cursor.SetFieldData(FieldNo, Buffer, RecordBuffer);
        return;
    }
    const int32_t engineSize = EngineFieldDataSize(*def);
    const int32_t nativeSize = Field.DataSize();
    const db::TFieldType type = Field.DataType();
    const bool dated = type == db::ftDateTime || type == db::ftTimeStamp;
    // A value whose native form is the engine's as it stands (same width,
    // and a text already ended inside the column) goes in without a copy:
    // every value of a bulk insert comes this way.
    if (!dated && engineSize > 0 && engineSize <= nativeSize) {
        const auto* in = static_cast<const uint8_t*>(Buffer);
        const bool wide = type == db::ftWideString;
        const bool text = IsTextField(type) || wide;
        const bool ended = !text || (in[engineSize - 1] == 0 && (!wide || (engineSize >= 2 && in[engineSize - 2] == 0)));
        if (ended && (text || engineSize == nativeSize)) {
            SetFieldData(tableFieldNo, *Cursor.FieldDefs(), Buffer, RecordBuffer);
            return;
        }
    }
    // Every other value: the values of the usual sizes on the stack, larger
    // ones (long texts) in a block of their own.
    const size_t size = static_cast<size_t>(std::max({engineSize, nativeSize, 16}));
    uint8_t local[256];
    std::vector<uint8_t> heap;
    uint8_t* scratch = local;
    if (size > sizeof(local)) {
        heap.assign(size, 0);
        scratch = heap.data();
    } else {
        std::memset(local, 0, size);
    }
    if (dated) {
        DateTimeConvert(type, Buffer, false, scratch, engineSize);
    } else {
        std::memcpy(scratch, Buffer, static_cast<size_t>(std::min(engineSize, nativeSize)));
        // A text cut to the column's size keeps its terminating zero.
        if (IsTextField(type) && engineSize >= 1) scratch[static_cast<size_t>(engineSize) - 1] = 0;
        if (type == db::ftWideString && engineSize >= 2)
            scratch[static_cast<size_t>(engineSize) - 1] = scratch[static_cast<size_t>(engineSize) - 2] = 0;
    }
    SetFieldData(tableFieldNo, *Cursor.FieldDefs(), scratch, RecordBuffer);
}

}  // namespace voz
