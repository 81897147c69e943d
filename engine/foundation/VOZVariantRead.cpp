// The value box: reading values from raw buffers.
#include "engine/foundation/VOZVariant.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZConverts.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariantDetail.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace voz::variantdetail {

// ---------------------------------------------------------------------------
// Reading values from raw (possibly unaligned) buffers

// A size of 0 or more bounds the text (a value of size 0 is empty); only -1
// (unknown) reads up to the terminating zero.
std::string ReadText8(const void* p, int32_t size) {
    const char* s = static_cast<const char*>(p);
    if (size >= 0) return std::string(s, strnlen(s, static_cast<size_t>(size)));
    return std::string(s);
}

std::u16string ReadWide(const void* p, int32_t size) {
    const auto* b = static_cast<const uint8_t*>(p);
    const size_t limit = size >= 0 ? static_cast<size_t>(size) / 2 : SIZE_MAX;
    std::u16string out;
    for (size_t i = 0; i < limit; ++i) {
        const char16_t c = rtl::LoadU16(b + 2 * i);
        if (c == 0) break;
        out += c;
    }
    return out;
}

// A value of a text, CLOB or byte-string type whose terminating zero lies
// within its size, for the routines that read such values up to the zero
// and have no size to stop at (the comparison). A value already terminated
// is returned as it is; otherwise a terminated copy, which Holder keeps.
// CLOB bytes, and bytes read from a file, need not be terminated.
const void* TerminatedWithin(const void* p, int32_t size, TVOZBaseFieldType t, MemPtr& Holder) {
    if (!p || size < 0) return p;
    const auto* b = static_cast<const uint8_t*>(p);
    if (IsWideSource(t)) {
        const size_t units = static_cast<size_t>(size) / 2;
        for (size_t i = 0; i < units; ++i)
            if (rtl::LoadU16(b + 2 * i) == 0) return p;
        Holder.reset(MemoryManager().GetMem(static_cast<int64_t>(units + 1) * 2));
        std::memcpy(Holder.get(), p, units * 2);
        std::memset(static_cast<uint8_t*>(Holder.get()) + units * 2, 0, 2);
        return Holder.get();
    }
    if (!Is8BitSource(t) && t != bftBytes) return p;
    if (std::memchr(p, 0, static_cast<size_t>(size))) return p;
    Holder.reset(MemoryManager().GetMem(int64_t{size} + 1));
    std::memcpy(Holder.get(), p, static_cast<size_t>(size));
    static_cast<uint8_t*>(Holder.get())[size] = 0;
    return Holder.get();
}

// Integers widened to 64 bits: sign extension from a signed type, zero
// extension from an unsigned one.
int64_t ReadInt(const void* p, TVOZBaseFieldType t) {
    switch (t) {
        case bftSignedInt8: return rtl::LoadLE<int8_t>(p);
        case bftSignedInt16: return rtl::LoadI16(p);
        case bftSignedInt32: return rtl::LoadI32(p);
        case bftSignedInt64: return rtl::LoadI64(p);
        case bftUnsignedInt8: return rtl::LoadLE<uint8_t>(p);
        case bftUnsignedInt16: return rtl::LoadU16(p);
        case bftUnsignedInt32: return rtl::LoadU32(p);
        default: return 0;
    }
}

long double LoadExtended(const void* p) {
    long double v = 0;
    std::memcpy(&v, p, 10);
    return v;
}

long double ReadFloat(const void* p, TVOZBaseFieldType t) {
    switch (t) {
        case bftSingle: return rtl::LoadLE<float>(p);
        case bftDouble: case bftCurrency: return rtl::LoadF64(p);
        default: return LoadExtended(p);
    }
}

TVOZDateTime ReadDateTime(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {rtl::LoadI32(b), rtl::LoadI32(b + 4)};
}

// The low bits of v in the integer type t, stored into 8 bytes.
void CutInt(int64_t v, TVOZBaseFieldType t, uint8_t* out) {
    const auto u = static_cast<uint64_t>(v);
    std::memcpy(out, &u, static_cast<size_t>(IntBits(t) / 8));
}

void* NewValueBuffer(TVOZBaseFieldType t, const void* value, int32_t& size) {
    void* buffer = nullptr;
    AllocMemAndSetData(t, value, buffer, size);
    return buffer;
}

}  // namespace voz::variantdetail
