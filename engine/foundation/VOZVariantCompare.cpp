// The value box: comparison of value buffers.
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

namespace voz {

using namespace variantdetail;

namespace {

// ---------------------------------------------------------------------------
// Comparison in one type

template <class T>
TVOZCompareResult Order(T a, T b) {
    // Only operator< is used, so the type needs nothing more than a strict order. For equal values
    // both tests fail and the result is equal; for example Order(3, 5) gives cmprLower.
    return a < b ? cmprLower : b < a ? cmprGreater : cmprEqual;
}

// NaN has no place among numbers: "equal" to every one of them, it would
// make the order intransitive (1 = NaN, NaN = 2, 1 < 2) and misplace keys in
// a tree or a sort. It orders before every number, as index keys do, and
// equals NaN. v != v also catches the 10-byte encodings the FPU does not
// order.
TVOZCompareResult OrderFloats(long double a, long double b) {
    // A NaN is the only value that is unequal to itself, so each flag is true exactly when its
    // operand is NaN.
    const bool nanA = !(a == a), nanB = !(b == b);
    // Two NaNs are equal, and a lone NaN is lower: OrderFloats(NaN, -1e300) gives cmprLower, and
    // OrderFloats(0, NaN) gives cmprGreater.
    if (nanA || nanB) return nanA == nanB ? cmprEqual : nanA ? cmprLower : cmprGreater;
    return Order(a, b);
}

// Both buffers hold type t. partial and ignoreCase matter only for the text cases. Text is read
// with size -1, so it must end in a zero. bftBytes goes through the 8-bit text comparison, so its
// bytes stop at the first zero.
TVOZCompareResult CompareInType(const void* p1, const void* p2, TVOZBaseFieldType t, int32_t partial, bool ignoreCase) {
    switch (t) {
        case bftChar: case bftVarchar: case bftBytes:
            return CompareAnsiStrings(ReadText8(p1, -1), ReadText8(p2, -1), ignoreCase, partial);
        case bftWideChar: case bftWideVarchar:
            return CompareWideStrings(ReadWide(p1, -1), ReadWide(p2, -1), ignoreCase, partial);
        case bftSignedInt8: case bftSignedInt16: case bftSignedInt32: case bftSignedInt64:
            // ReadInt sign-extends every signed width to 64 bits, so all signed integers compare
            // as plain int64 values.
            return Order(ReadInt(p1, t), ReadInt(p2, t));
        case bftUnsignedInt8: case bftUnsignedInt16: case bftUnsignedInt32:
            // ReadInt zero-extends unsigned values, and the cast to uint64_t keeps the unsigned
            // order.
            return Order(static_cast<uint64_t>(ReadInt(p1, t)), static_cast<uint64_t>(ReadInt(p2, t)));
        case bftDate: case bftTime:
            // A date and a time are each one signed 32-bit number, compared numerically.
            return Order(rtl::LoadI32(p1), rtl::LoadI32(p2));
        case bftDateTime: {
            const TVOZDateTime a = ReadDateTime(p1), b = ReadDateTime(p2);
            // The date decides first, and the time only breaks a tie: {5, 86399999} orders before
            // {6, 0}.
            return a.Date != b.Date ? Order(a.Date, b.Date) : Order(a.Time, b.Time);
        }
        case bftSingle: case bftDouble: case bftExtended: case bftCurrency:
            // ReadFloat reads currency as a double, so currency follows the same NaN rule as the
            // floating types.
            return OrderFloats(ReadFloat(p1, t), ReadFloat(p2, t));
        case bftLogical:
            // Any nonzero 16-bit value counts as true, so two different nonzero encodings compare
            // equal, and false orders before true.
            return Order(rtl::LoadU16(p1) != 0, rtl::LoadU16(p2) != 0);
        default:
            // Any other type, such as a CLOB or a BLOB, raises E30047 with the type's name.
            throw EVOZException::Fmt(err::E30047, BftToStr(t));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Comparison

TVOZCompareResult CompareValueBuffers(const void* Buffer1, const void* Buffer2, TVOZBaseFieldType BaseFieldType1,
                                      TVOZBaseFieldType BaseFieldType2, bool IsField1Null, bool IsField2Null,
                                      int32_t PartialCompareLength, bool IgnoreCase, uint32_t /*LocaleID*/) {
    // The null checks come before any buffer is touched, so a null value may arrive with a null
    // buffer. Each null case has its own result, apart from lower, equal and greater.
    if (IsField1Null && IsField2Null) return cmprBothNull;
    if (IsField1Null) return cmprLeftNull;
    if (IsField2Null) return cmprRightNull;

    // Keys of one index meet here with one type: compared in place.
    if (BaseFieldType1 == BaseFieldType2 && !IsClob(BaseFieldType1)) {
        // When both sides have the same non-CLOB type, nothing is converted and nothing is
        // allocated. A missing buffer for a non-null value raises E30140.
        if (!Buffer1 || !Buffer2) throw EVOZException(err::E30140);
        return CompareInType(Buffer1, Buffer2, BaseFieldType1, PartialCompareLength, IgnoreCase);
    }
    // ForCompare is true, so a text met with a date kind is parsed as that date kind rather than
    // the date being printed. Two CLOBs also come here, because the same-type path above excludes
    // them.
    const TVOZBaseFieldType common = GetCommonDataType(BaseFieldType1, BaseFieldType2, true);
    if (common == bftUnknown)
        throw EVOZException::Fmt(err::E30044, BftToStr(BaseFieldType1), BftToStr(BaseFieldType2));
    // This check comes after the common type is found, so an incompatible pair raises E30044 even
    // when a buffer is missing.
    if (!Buffer1 || !Buffer2) throw EVOZException(err::E30140);
    // The cast buffers go back to the engine memory manager on every exit, including a throw from
    // CompareInType.
    MemPtr temp1, temp2;
    // Only a side whose type differs from the common one is cast, as a whole value (size -1). For
    // example, bftSignedInt8 against bftUnsignedInt8 has the common type bftSignedInt16, so both
    // sides are cast. A failed cast raises E30052 or E30051.
    if (BaseFieldType1 != common) temp1.reset(CastToNewBuffer(Buffer1, -1, BaseFieldType1, common));
    if (BaseFieldType2 != common) temp2.reset(CastToNewBuffer(Buffer2, -1, BaseFieldType2, common));
    return CompareInType(temp1 ? temp1.get() : Buffer1, temp2 ? temp2.get() : Buffer2, common, PartialCompareLength,
                         IgnoreCase);
}

// The result is folded onto -1, 0 and 1 for sorting: a null orders before any value, two nulls are
// equal, and LocaleID is passed along without effect.
int32_t CompareValueBuffersForOrder(const void* Buffer1, const void* Buffer2, TVOZBaseFieldType BaseFieldType1,
                                    TVOZBaseFieldType BaseFieldType2, bool IsField1Null, bool IsField2Null,
                                    int32_t PartialCompareLength, bool IgnoreCase, uint32_t LocaleID) {
    switch (CompareValueBuffers(Buffer1, Buffer2, BaseFieldType1, BaseFieldType2, IsField1Null, IsField2Null,
                                PartialCompareLength, IgnoreCase, LocaleID)) {
        case cmprLower: case cmprLeftNull: return -1;
        case cmprGreater: case cmprRightNull: return 1;
        default: return 0;
    }
}

}  // namespace voz
