// Internal to the value box's own files (VOZVariant*.cpp), not to be
// included elsewhere: the type classes, the readers of raw value buffers
// and the holder of engine-memory buffers that the conversions, the
// comparison and the arithmetic share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZTypesRoutines.h"

namespace voz::variantdetail {

// ---------------------------------------------------------------------------
// Type classes

inline bool IsText(TVOZBaseFieldType t) { return t >= bftChar && t <= bftWideVarchar; }
inline bool IsWideTextType(TVOZBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; }
inline bool Is8BitSource(TVOZBaseFieldType t) { return t == bftChar || t == bftVarchar || t == bftClob; }
inline bool IsWideSource(TVOZBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar || t == bftWideClob; }
inline bool IsTextSource(TVOZBaseFieldType t) { return Is8BitSource(t) || IsWideSource(t); }
inline bool IsClob(TVOZBaseFieldType t) { return t == bftClob || t == bftWideClob; }
inline bool IsInt(TVOZBaseFieldType t) { return t >= bftSignedInt8 && t <= bftUnsignedInt32; }
inline bool IsSignedInt(TVOZBaseFieldType t) { return t >= bftSignedInt8 && t <= bftSignedInt64; }
inline bool IsFloat(TVOZBaseFieldType t) { return t >= bftSingle && t <= bftExtended; }
inline bool IsDateKind(TVOZBaseFieldType t) { return t >= bftDate && t <= bftDateTime; }

inline int IntBits(TVOZBaseFieldType t) {
    switch (t) {
        case bftSignedInt8: case bftUnsignedInt8: return 8;
        case bftSignedInt16: case bftUnsignedInt16: return 16;
        case bftSignedInt32: case bftUnsignedInt32: return 32;
        default: return 64;
    }
}

inline TVOZBaseFieldType SignedOfBits(int bits) {
    return bits <= 8 ? bftSignedInt8 : bits <= 16 ? bftSignedInt16 : bits <= 32 ? bftSignedInt32 : bftSignedInt64;
}

// Size in memory of a fixed-size type.
inline int32_t FixedSize(TVOZBaseFieldType t) {
    const int32_t fixed = FixedDataSizeInMemory(t);
    return fixed != 0 ? fixed : GetDataSizeInMemory(t, 0);
}

// The types whose every value has the size FixedSize.
inline bool HasFixedSize(TVOZBaseFieldType t) {
    return IsInt(t) || IsFloat(t) || IsDateKind(t) || t == bftLogical || t == bftCurrency;
}

// A buffer of MemoryManager() that goes back to it when the holder ends.
struct MemFree {
    void operator()(void* p) const {
        if (p) MemoryManager().FreeAndNillMem(p);
    }
};
using MemPtr = std::unique_ptr<void, MemFree>;

// ---------------------------------------------------------------------------
// Reading values from raw (possibly unaligned) buffers (VOZVariantRead.cpp)

// A size of 0 or more bounds the text (a value of size 0 is empty); only -1
// (unknown) reads up to the terminating zero.
std::string ReadText8(const void* p, int32_t size);
std::u16string ReadWide(const void* p, int32_t size);
// A value of a text, CLOB or byte-string type whose terminating zero lies
// within its size; a terminated copy, kept by Holder, where it does not.
const void* TerminatedWithin(const void* p, int32_t size, TVOZBaseFieldType t, MemPtr& Holder);
// Integers widened to 64 bits: sign extension from a signed type, zero
// extension from an unsigned one.
int64_t ReadInt(const void* p, TVOZBaseFieldType t);
long double LoadExtended(const void* p);
long double ReadFloat(const void* p, TVOZBaseFieldType t);
TVOZDateTime ReadDateTime(const void* p);
// The low bits of v in the integer type t, stored into 8 bytes.
void CutInt(int64_t v, TVOZBaseFieldType t, uint8_t* out);
// A new engine-memory buffer holding a value of type t.
void* NewValueBuffer(TVOZBaseFieldType t, const void* value, int32_t& size);

}  // namespace voz::variantdetail
