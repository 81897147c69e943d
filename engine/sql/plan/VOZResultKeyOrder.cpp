// Full keys of a few kinds of parts, compared straight from their bytes as
// their index key reference compares them.
#include "engine/sql/plan/VOZResultKeyOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZBTree.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// The place of each Windows-1256 character in the collation's order, as
// the key reference weighs it (rtl::CompareCp1256): 1 for the lowest of
// the 255 non-zero characters and up, characters of the same weight the
// same place; 0 for the zero that ends a text. Made once, from the
// collation's own weights.
struct TTextPlaces {
    std::array<uint8_t, 256> Exact{};
    std::array<uint8_t, 256> Folded{};

    TTextPlaces() {
        Place(rtl::Cp1256Weights(false), Exact);
        Place(rtl::Cp1256Weights(true), Folded);
    }

    static void Place(const std::array<uint16_t, 256>& Weights, std::array<uint8_t, 256>& Places) {
        std::array<uint16_t, 255> sorted{};
        for (size_t b = 1; b < 256; ++b) sorted[b - 1] = Weights[b];
        std::sort(sorted.begin(), sorted.end());
        const auto end = std::unique(sorted.begin(), sorted.end());
        for (size_t b = 1; b < 256; ++b)
            Places[b] = static_cast<uint8_t>(std::lower_bound(sorted.begin(), end, Weights[b]) - sorted.begin() + 1);
        Places[0] = 0;
    }
};

const TTextPlaces& TextPlaces() {
    static const TTextPlaces places;
    return places;
}

template <typename T>
int32_t Order(T A, T B) {
    return A < B ? -1 : A > B ? 1 : 0;
}

// Whether any of the eight bytes of V is zero.
constexpr bool HasZeroByte(uint64_t V) {
    return ((V - 0x0101010101010101ull) & ~V & 0x8080808080808080ull) != 0;
}

// Two texts of at most Size bytes, each ending at its first zero.
int32_t CompareTexts(const uint8_t* A, const uint8_t* B, size_t Size, const uint8_t* Places) {
    // Texts of a result often start alike: the common start is passed
    // eight bytes at a time; eight alike that hold a zero end both texts
    // there, equal.
    size_t i = 0;
    for (; i + 8 <= Size; i += 8) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, A + i, 8);
        std::memcpy(&b, B + i, 8);
        if (a == b) {
            if (HasZeroByte(a)) return 0;
            continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
            // The first byte that differs, and the ones before it alike: a
            // zero among those ends both texts, equal.
            const auto same = static_cast<size_t>(std::countr_zero(a ^ b)) / 8;
            const uint64_t before = same == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * same);
            if (HasZeroByte(a | ~before)) return 0;
            i += same;
        }
        break;
    }
    for (; i < Size; ++i) {
        const uint8_t a = A[i], b = B[i];
        if (a != b) {
            const uint8_t pa = Places[a], pb = Places[b];
            if (pa != pb) return pa < pb ? -1 : 1;
        } else if (a == 0) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

bool TVOZResultKeyOrder::Fits(const TVOZRecordKeyRef& Key) {
    // Every part compared, each whole.
    if (Key.CompareFieldCount() < Key.GetPartCount()) return false;
    for (const int32_t length : Key.CompareLengths())
        if (length >= 0) return false;
    for (const TVOZKeyPart& part : Key.Parts) {
        switch (part.DataType) {
            case bftSignedInt32: case bftDate: case bftTime:
                if (part.FullSize - 1 < 4) return false;
                break;
            case bftSignedInt64:
                if (part.FullSize - 1 < 8) return false;
                break;
            case bftChar: case bftVarchar: case bftBytes:
                if (part.FullSize < 1) return false;
                break;
            default: return false;
        }
    }
    return true;
}

TVOZResultKeyOrder::TVOZResultKeyOrder(const TVOZRecordKeyRef& Key) {
    assert(Fits(Key));
    const TTextPlaces& places = TextPlaces();
    FParts.reserve(Key.Parts.size());
    for (const TVOZKeyPart& keyPart : Key.Parts) {
        TPart& part = FParts.emplace_back();
        part.Descending = keyPart.Descending;
        part.Offset = static_cast<size_t>(keyPart.OffsetInFullKeyBuffer);
        part.ValueSize = static_cast<size_t>(keyPart.FullSize - 1);
        part.RecordOffset = static_cast<size_t>(keyPart.OffsetInRecordBuffer);
        part.FieldNo = keyPart.FieldNo;
        switch (keyPart.DataType) {
            case bftSignedInt32: case bftDate: case bftTime: part.Kind = TKind::Int32; break;
            case bftSignedInt64: part.Kind = TKind::Int64; break;
            default:
                part.Kind = TKind::Text8;
                part.Places = keyPart.CaseInsensitive ? places.Folded.data() : places.Exact.data();
                break;
        }
    }
}

int32_t TVOZResultKeyOrder::ComparePart(const TPart& Part, bool Null1, const uint8_t* Value1, bool Null2,
                                        const uint8_t* Value2) {
    int32_t result = 0;
    if (Null1 || Null2) {
        result = Null1 == Null2 ? 0 : Null1 ? -1 : 1;
    } else {
        switch (Part.Kind) {
            case TKind::Int32: result = Order(rtl::LoadI32(Value1), rtl::LoadI32(Value2)); break;
            case TKind::Int64: result = Order(rtl::LoadI64(Value1), rtl::LoadI64(Value2)); break;
            case TKind::Text8: result = CompareTexts(Value1, Value2, Part.ValueSize, Part.Places); break;
        }
    }
    return Part.Descending ? -result : result;
}

int32_t TVOZResultKeyOrder::Compare(const uint8_t* Key1, const uint8_t* Key2) const {
    for (const TPart& part : FParts) {
        const uint8_t* p1 = Key1 + part.Offset;
        const uint8_t* p2 = Key2 + part.Offset;
        const int32_t result =
            ComparePart(part, p1[0] == BTreeKeyIsNull, p1 + 1, p2[0] == BTreeKeyIsNull, p2 + 1);
        if (result != 0) return result;
    }
    return 0;
}

int32_t TVOZResultKeyOrder::CompareRecords(const uint8_t* Record1, const uint8_t* Record2) const {
    for (const TPart& part : FParts) {
        const int32_t result = ComparePart(part, CheckNullFlag(part.FieldNo, Record1), Record1 + part.RecordOffset,
                                           CheckNullFlag(part.FieldNo, Record2), Record2 + part.RecordOffset);
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace voz
