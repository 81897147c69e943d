// One field value between a memory-form record and the components.
#include <cstring>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZExtendedFloat.h"
#include "engine/storage/core/VOZFieldDataOf.h"
#include "engine/storage/core/VOZRecordBuffer.h"

namespace voz {

namespace {

// Types whose NULL field GetFieldData reads as a blank value when NullStringAsBlankString is set,
// instead of reporting no data.
bool IsBlankableWhenNull(TVOZAdvancedFieldType aft) {
    switch (aft) {
        case aftChar: case aftString: case aftWideChar: case aftWideString: case aftMemo: case aftFormattedMemo:
        case aftWideMemo: case aftGuid:
            return true;
        default:
            return false;
    }
}

// Types for which GetFieldData only reports whether data is there and copies nothing into Buffer.
bool IsBlobAdvancedType(TVOZAdvancedFieldType aft) {
    return aft == aftBlob || aft == aftGraphic || aft == aftMemo || aft == aftFormattedMemo || aft == aftWideMemo;
}

// True for a string buffer whose first character is the terminator: one zero byte, or two for wide
// types; SetFieldData stores such a value as NULL. Non-string types are never empty.
bool IsEmptyText(TVOZAdvancedFieldType aft, const void* Buffer) {
    if (!IsStringFieldType(aft)) return false;
    const auto* p = static_cast<const uint8_t*>(Buffer);
    if (IsWideStringFieldType(aft)) return p[0] == 0 && p[1] == 0;
    return p[0] == 0;
}

}  // namespace

bool GetFieldData(int32_t FieldNo, const TVOZFieldDefs& FieldDefs, void* Buffer, const uint8_t* RecordBuffer) {
    // The field number and the record are checked before either is read.
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount())
        throw EVOZException::Fmt(err::E10000, FieldNo, FieldDefs.GetCount());
    if (RecordBuffer == nullptr) throw EVOZException(err::E10003);
    const TVOZFieldDef& def = *FieldDefs.GetDef(FieldNo);
    return GetFieldData(def, FieldNo, Buffer, RecordBuffer);
}

// Returns false only for a NULL field that is not read as blank; with Buffer null or a blob type
// it answers whether data exists without touching Buffer.
bool GetFieldData(const TVOZFieldDef& Def, int32_t FieldNo, void* Buffer, const uint8_t* RecordBuffer) {
    if (RecordBuffer == nullptr) throw EVOZException(err::E10003);
    const TVOZFieldDef& def = Def;
    const TVOZAdvancedFieldType aft = def.AdvancedFieldType();

    const bool isNull = CheckNullFlag(FieldNo, RecordBuffer);
    if (isNull && !(NullStringAsBlankString && IsBlankableWhenNull(aft))) return false;
    if (Buffer == nullptr || IsBlobAdvancedType(aft)) return true;

    try {
        const uint8_t* field = RecordBuffer + def.MemoryOffset();
        switch (aft) {
            // Stored widths differ from the Buffer form: a shortint is one signed byte widened to
            // int16 (byte 0xFF reads as -1), a cardinal is four bytes widened to int64, a single
            // is widened to double, an extended is rounded from 80 bits to double.
            case aftShortint: {
                const int16_t v = static_cast<int8_t>(field[0]);
                std::memcpy(Buffer, &v, sizeof v);
                break;
            }
            case aftCardinal: {
                uint32_t stored;
                std::memcpy(&stored, field, sizeof stored);
                const int64_t v = stored;
                std::memcpy(Buffer, &v, sizeof v);
                break;
            }
            case aftSingle: {
                float stored;
                std::memcpy(&stored, field, sizeof stored);
                const double v = stored;
                std::memcpy(Buffer, &v, sizeof v);
                break;
            }
            case aftExtended: {
                const double v = ExtendedToDouble(field);
                std::memcpy(Buffer, &v, sizeof v);
                break;
            }
            default:
                // Here isNull can only be true for a blankable type with NullStringAsBlankString
                // set; Buffer then gets MemoryDataSize zero bytes, which reads as an empty string.
                if (isNull)
                    std::memset(Buffer, 0, static_cast<size_t>(def.MemoryDataSize()));
                else
                    std::memcpy(Buffer, field, static_cast<size_t>(def.MemoryDataSize()));
                break;
        }
    } catch (const std::exception&) {
        // Any standard exception during the copy is reported as E10002 with the field's number,
        // offset and size.
        throw EVOZException::Fmt(err::E10002, FieldNo, def.MemoryOffset(), def.MemoryDataSize());
    }
    return true;
}

void SetFieldData(int32_t FieldNo, const TVOZFieldDefs& FieldDefs, const void* Buffer, uint8_t* RecordBuffer) {
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount())
        throw EVOZException::Fmt(err::E10004, FieldNo, FieldDefs.GetCount());
    const TVOZFieldDef& def = *FieldDefs.GetDef(FieldNo);
    const TVOZAdvancedFieldType aft = def.AdvancedFieldType();

    // A null Buffer or an empty string only sets the null flag; the field bytes keep whatever they
    // held.
    if (Buffer == nullptr || IsEmptyText(aft, Buffer)) {
        SetNullFlag(true, FieldNo, RecordBuffer);
        return;
    }
    SetNullFlag(false, FieldNo, RecordBuffer);
    uint8_t* field = RecordBuffer + def.MemoryOffset();
    switch (aft) {
        // Narrowing keeps the low bits: int16 300 stores as byte 44 (300 - 256), int64 2^32 + 5
        // stores as cardinal 5, and a double is rounded to float precision.
        case aftShortint: {
            int16_t v;
            std::memcpy(&v, Buffer, sizeof v);
            field[0] = static_cast<uint8_t>(v);
            break;
        }
        case aftCardinal: {
            int64_t v;
            std::memcpy(&v, Buffer, sizeof v);
            const auto low = static_cast<uint32_t>(v);
            std::memcpy(field, &low, sizeof low);
            break;
        }
        case aftSingle: {
            double v;
            std::memcpy(&v, Buffer, sizeof v);
            const auto stored = static_cast<float>(v);
            std::memcpy(field, &stored, sizeof stored);
            break;
        }
        case aftExtended: {
            double v;
            std::memcpy(&v, Buffer, sizeof v);
            // The conversion is exact, so reading the field back through GetFieldData gives the
            // same finite double or infinity.
            DoubleToExtended(v, field);
            break;
        }
        default:
            // Other types copy exactly MemoryDataSize bytes, so Buffer must hold at least that
            // many.
            std::memcpy(field, Buffer, static_cast<size_t>(def.MemoryDataSize()));
            break;
    }
}

}  // namespace voz
