#include "engine/storage/VOZBTree.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/MessageArg.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

struct KeyBufferFree {
    void operator()(uint8_t* p) const {
        if (p) TVOZBTreeKeyRef::FreeAndNilKeyBuffer(p);
    }
};
using KeyBufferPtr = std::unique_ptr<uint8_t, KeyBufferFree>;

struct MemFree {
    void operator()(void* p) const {
        if (p) MemoryManager().FreeAndNillMem(p);
    }
};

bool Is8BitText(TVOZBaseFieldType t) { return t == bftChar || t == bftVarchar || t == bftBytes; }
bool IsWideText(TVOZBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; }
bool IsKeyText(TVOZBaseFieldType t) { return Is8BitText(t) || IsWideText(t); }

// Types whose value may be cut to a prefix in a short key: those compared as
// texts, whose order a common prefix never reverses, and variable byte
// strings. A cut number would compare as garbage (and be read past its
// part), so numbers, dates and the like always keep their whole value.
bool MayBeTruncated(TVOZBaseFieldType t) { return IsKeyText(t) || t == bftVarBytes; }

// The whole numbers CompareKeyValues compares as plain integers of 4 or 8
// bytes; TVOZBTreeKeyRef::CompareWholeNumberKeys compares them alike.
bool IsWholeNumberKeyType(TVOZBaseFieldType t) {
    return t == bftSignedInt32 || t == bftDate || t == bftTime || t == bftSignedInt64;
}

int32_t Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The value of an 8-bit text part: up to its zero, never past Size bytes.
std::string_view Text8(const uint8_t* p, int32_t Size) {
    const auto* s = reinterpret_cast<const char*>(p);
    const void* zero = std::memchr(s, 0, static_cast<size_t>(Size));
    return std::string_view(s, zero ? static_cast<size_t>(static_cast<const char*>(zero) - s)
                                    : static_cast<size_t>(Size));
}

// The value of a wide text part: whole code units up to the zero one, never
// past Size bytes (a half code unit at the end of a cut part is left out).
std::u16string Text16(const uint8_t* p, int32_t Size) {
    std::u16string out;
    const int32_t units = Size / 2;
    for (int32_t i = 0; i < units; ++i) {
        const char16_t c = rtl::LoadU16(p + 2 * i);
        if (c == 0) break;
        out += c;
    }
    return out;
}

// Characters a text part can hold in Size bytes.
int32_t TextCapacity(TVOZBaseFieldType t, int32_t Size) { return IsWideText(t) ? Size / 2 : Size; }

// Characters of the value in a text part (its capacity when it has no zero).
int32_t TextLength(TVOZBaseFieldType t, const uint8_t* p, int32_t Size) {
    return static_cast<int32_t>(IsWideText(t) ? Text16(p, Size).size() : Text8(p, Size).size());
}

// NaN has no place among numbers: "equal" to all of them would make the
// order intransitive. Key order puts it before every number.
bool IsUnorderedFloat(TVOZBaseFieldType t, const uint8_t* p) {
    switch (t) {
        case bftSingle: return std::isnan(rtl::LoadLE<float>(p));
        case bftDouble: case bftCurrency: return std::isnan(rtl::LoadF64(p));
        case bftExtended: {
            long double v = 0;
            std::memcpy(&v, p, 10);
            return !(v == v);  // also the invalid encodings the FPU does not order
        }
        default: return false;
    }
}

// One part's values against each other. Size is the number of value bytes
// each part holds; PartialLength < 0 compares whole values.
int32_t CompareKeyValues(TVOZBaseFieldType t, const uint8_t* v1, const uint8_t* v2, bool IsNull1, bool IsNull2,
                         int32_t Size, int32_t PartialLength, bool CaseInsensitive) {
    if (IsNull1 || IsNull2) return IsNull1 == IsNull2 ? 0 : IsNull1 ? -1 : 1;
    // The commonest keys, compared here as the value box compares them:
    // every search of a tree makes a few dozen of these comparisons.
    switch (t) {
        case bftSignedInt32: case bftDate: case bftTime: {
            const int32_t a = rtl::LoadI32(v1), b = rtl::LoadI32(v2);
            return a < b ? -1 : a > b ? 1 : 0;
        }
        case bftSignedInt64: {
            const int64_t a = rtl::LoadI64(v1), b = rtl::LoadI64(v2);
            return a < b ? -1 : a > b ? 1 : 0;
        }
        default: break;
    }
    if (Is8BitText(t)) return Sign(rtl::CompareCp1256(Text8(v1, Size), Text8(v2, Size), CaseInsensitive, PartialLength));
    if (IsWideText(t)) return Sign(rtl::CompareWide(Text16(v1, Size), Text16(v2, Size), CaseInsensitive, PartialLength));
    const bool nan1 = IsUnorderedFloat(t, v1), nan2 = IsUnorderedFloat(t, v2);
    if (nan1 || nan2) return nan1 == nan2 ? 0 : nan1 ? -1 : 1;
    return CompareValueBuffersForOrder(v1, v2, t, t, false, false, PartialLength, CaseInsensitive,
                                       DefaultLocaleToCompareWideStrings);
}

}  // namespace

// ---------------------------------------------------------------------------
// TVOZBTreeKeyRef

void TVOZBTreeKeyRef::SetPartCount(int32_t Value) {
    if (Value < 0) throw rtl::ERangeError(rtl::Format("Invalid key part count %d", Value));
    Parts.resize(static_cast<size_t>(Value));
    FCompareKind = kckGeneral;
}

uint8_t* TVOZBTreeKeyRef::AllocShortKeyBuffer() const {
    return static_cast<uint8_t*>(MemoryManager().AllocMem(FShortKeySize));
}

uint8_t* TVOZBTreeKeyRef::AllocFullKeyBuffer() const {
    return static_cast<uint8_t*>(MemoryManager().AllocMem(FFullKeySize));
}

void TVOZBTreeKeyRef::FreeAndNilKeyBuffer(uint8_t*& Buffer) { MemoryManager().FreeAndNillMem(Buffer); }

int32_t TVOZBTreeKeyRef::CompareReferenceBytes(const uint8_t* Reference1, const uint8_t* Reference2, int32_t Size) {
    for (int32_t i = 0; i < Size; ++i)
        if (Reference1[i] != Reference2[i]) return Reference1[i] < Reference2[i] ? -1 : 1;
    return 0;
}

// ---------------------------------------------------------------------------
// TVOZRecordKeyRef

void TVOZRecordKeyRef::SetPartCount(int32_t Value) {
    TVOZBTreeKeyRef::SetPartCount(Value);
    FCompareLengths.assign(static_cast<size_t>(Value), -1);
    FWholeLengths = true;
}

int32_t TVOZRecordKeyRef::CompareLength(int32_t i) const {
    return static_cast<size_t>(i) < FCompareLengths.size() ? FCompareLengths[static_cast<size_t>(i)] : -1;
}

void TVOZRecordKeyRef::Assign(const TVOZIndexDef& IndexDef, TVOZKeyRecordSource* TableData) {
    LTableData = TableData;
    SetPartCount(IndexDef.GetColumnCount());
    FCompareFieldCount = GetPartCount();
    FShortKeySize = 0;
    FFullKeySize = 0;
    if (!TableData || !TableData->HasFieldManager()) throw EVOZException(err::E20044);
    const TVOZFieldDefs* fieldDefs = TableData->GetFieldDefs();
    if (!fieldDefs) throw EVOZException(err::E20045);

    // Sizes are summed wide so that huge columns cannot wrap a key size.
    int64_t shortOffset = 0, fullOffset = 0;
    for (int32_t i = 0; i < GetPartCount(); ++i) {
        const TVOZIndexColumn& column = *IndexDef.GetIndexColumn(i);
        const std::string fieldName = rtl::WideToCp1256(column.FieldName());
        TVOZKeyPart& part = Parts[static_cast<size_t>(i)];
        part.OffsetInShortKeyBuffer = static_cast<int32_t>(shortOffset);
        part.OffsetInFullKeyBuffer = static_cast<int32_t>(fullOffset);
        const TVOZFieldDef* field = fieldDefs->GetFieldDefByName(fieldName);
        if (!field) throw EVOZException::Fmt(err::E20043, fieldName);
        if (IsBLOBFieldType(field->BaseFieldType())) throw EVOZException::Fmt(err::E20295, fieldName);
        const TVOZBaseFieldType type = field->BaseFieldType();
        const int32_t memorySize = field->MemoryDataSize();
        // A value must fit the part it is compared in: a fixed-size value
        // is read whole (GetDataSizeInMemory also refuses unknown types).
        if (!MayBeTruncated(type) ? memorySize < GetDataSizeInMemory(type, 0) : memorySize < 0)
            throw rtl::ERangeError(rtl::MessageFmt("Invalid data size %d of index field '%s'", memorySize, fieldName));
        part.OffsetInRecordBuffer = field->MemoryOffset();
        part.FieldNo = fieldDefs->GetDefNumberByName(fieldName);
        part.AddedSize = 0;
        const int32_t maxIndexed = column.MaxIndexedSize() < 0 ? 0 : column.MaxIndexedSize();
        if (MayBeTruncated(type) && maxIndexed < memorySize) {
            part.AddedSize = 2;
            part.ShortSize = maxIndexed + 3;
        } else {
            part.ShortSize = memorySize + 1;
        }
        part.FullSize = memorySize + 1;
        shortOffset += part.ShortSize;
        fullOffset += part.FullSize;
        if (shortOffset > std::numeric_limits<int32_t>::max() || fullOffset > std::numeric_limits<int32_t>::max())
            throw rtl::EIntOverflow("Index key too large");
        part.DataType = type;
        part.Descending = column.Descending();
        part.CaseInsensitive = column.CaseInsensitive();
    }
    FShortKeySize = static_cast<int32_t>(shortOffset);
    FFullKeySize = static_cast<int32_t>(fullOffset);
    // Whole numbers are never cut and compare alike whatever the partial
    // compare or MayUseFullKeys say: such keys compare in place.
    bool wholeNumbers = GetPartCount() > 0;
    for (const TVOZKeyPart& part : Parts)
        if (!IsWholeNumberKeyType(part.DataType) || part.AddedSize != 0) wholeNumbers = false;
    FCompareKind = wholeNumbers ? kckWholeNumbers : kckGeneral;
}

void TVOZRecordKeyRef::MakeShortKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) {
    LRecordBuffer = RecordBuffer;
    for (const TVOZKeyPart& part : Parts) {
        uint8_t* p = KeyBuffer + part.OffsetInShortKeyBuffer;
        if (CheckNullFlag(part.FieldNo, RecordBuffer)) {
            p[0] = BTreeKeyIsNull;
            continue;
        }
        p[0] = BTreeKeyIsNotNull;
        std::memcpy(p + 1, RecordBuffer + part.OffsetInRecordBuffer,
                    static_cast<size_t>(part.ShortSize - part.AddedSize - 1));
    }
}

void TVOZRecordKeyRef::MakeFullKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) const {
    for (const TVOZKeyPart& part : Parts) {
        uint8_t* p = KeyBuffer + part.OffsetInFullKeyBuffer;
        if (CheckNullFlag(part.FieldNo, RecordBuffer)) {
            p[0] = BTreeKeyIsNull;
            continue;
        }
        p[0] = BTreeKeyIsNotNull;
        std::memcpy(p + 1, RecordBuffer + part.OffsetInRecordBuffer, static_cast<size_t>(part.FullSize - 1));
    }
}

int32_t TVOZRecordKeyRef::CompareWholeNumberRecords(const uint8_t* Record1, const uint8_t* Record2,
                                                    int32_t FieldCount) const {
    assert(FCompareKind == kckWholeNumbers && "records compared in place by parts that are not whole numbers");
    const int32_t count = std::clamp(FieldCount, 0, GetPartCount());
    for (int32_t i = 0; i < count; ++i) {
        const TVOZKeyPart& part = Parts[static_cast<size_t>(i)];
        const bool isNull1 = CheckNullFlag(part.FieldNo, Record1), isNull2 = CheckNullFlag(part.FieldNo, Record2);
        const uint8_t* p1 = Record1 + part.OffsetInRecordBuffer;
        const uint8_t* p2 = Record2 + part.OffsetInRecordBuffer;
        int32_t result;
        if (isNull1 || isNull2) {
            result = isNull1 == isNull2 ? 0 : isNull1 ? -1 : 1;
        } else if (part.DataType == bftSignedInt64) {
            const int64_t a = rtl::LoadI64(p1), b = rtl::LoadI64(p2);
            result = a < b ? -1 : a > b ? 1 : 0;
        } else {
            const int32_t a = rtl::LoadI32(p1), b = rtl::LoadI32(p2);
            result = a < b ? -1 : a > b ? 1 : 0;
        }
        if (part.Descending) result = -result;
        if (result != 0) return result;
    }
    return 0;
}

void TVOZRecordKeyRef::RetrieveFullKeyByRecordID(const TVOZPageItemID& RecordID, uint8_t* KeyBuffer,
                                                 int32_t SessionID) const {
    if (!LTableData) throw EVOZException(err::E20170);
    std::unique_ptr<void, MemFree> record(MemoryManager().AllocMem(LTableData->GetMemoryRecordBufferSize()));
    TVOZNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.RecordID = RecordID;
    info.FirstPosition = false;
    info.LastPosition = false;
    info.RecordBuffer = static_cast<uint8_t*>(record.get());
    LTableData->GetRecordBuffer(SessionID, info);
    if (info.GetRecordResult != grrOK) throw EVOZException(err::E20170);
    MakeFullKeyFromRecordBuffer(static_cast<const uint8_t*>(record.get()), KeyBuffer);
}

int32_t TVOZRecordKeyRef::CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys,
                                           int32_t SessionID, const uint8_t* Reference1,
                                           const uint8_t* Reference2) {
    if (FCompareKind == kckWholeNumbers) return CompareWholeNumberKeys(KeyBuffer1, KeyBuffer2);
    const int32_t count = ComparedPartCount();
    for (int32_t i = 0; i < count; ++i) {
        const TVOZKeyPart& part = Parts[static_cast<size_t>(i)];
        const uint8_t* p1 = KeyBuffer1 + part.OffsetInShortKeyBuffer;
        const uint8_t* p2 = KeyBuffer2 + part.OffsetInShortKeyBuffer;
        const bool isNull1 = p1[0] == BTreeKeyIsNull, isNull2 = p2[0] == BTreeKeyIsNull;
        // Only the copied value bytes take part: the bytes added behind a cut
        // value are not part of it, whatever a page happens to hold there.
        const int32_t valueSize = part.ShortSize - part.AddedSize - 1;
        const int32_t partial = CompareLength(i);
        int32_t result = CompareKeyValues(part.DataType, p1 + 1, p2 + 1, isNull1, isNull2, valueSize, partial,
                                          part.CaseInsensitive);
        if (result == 0 && part.AddedSize != 0) {
            if (!MayUseFullKeys) return 0;
            if (!Reference2) continue;
            // Equal prefixes decide when the value of key 1 ends inside its
            // prefix (then so does key 2's), or when the partial compare
            // looks no further than the prefix; otherwise the records do.
            const int32_t capacity = TextCapacity(part.DataType, valueSize);
            const bool undecided = !isNull1 && IsKeyText(part.DataType) &&
                                   TextLength(part.DataType, p1 + 1, valueSize) >= capacity &&
                                   (partial < 0 || partial > capacity);
            if (!undecided) continue;
            KeyBufferPtr full1(AllocFullKeyBuffer()), full2(AllocFullKeyBuffer());
            if (Reference1)
                RetrieveFullKeyByRecordID(TVOZPageItemID::LoadFrom(Reference1), full1.get(), SessionID);
            else if (LRecordBuffer)
                MakeFullKeyFromRecordBuffer(LRecordBuffer, full1.get());
            else
                throw EVOZException(err::E20170);
            RetrieveFullKeyByRecordID(TVOZPageItemID::LoadFrom(Reference2), full2.get(), SessionID);
            return CompareFullKeys(full1.get(), full2.get());
        }
        if (part.Descending) result = -result;
        if (result != 0) return result;
    }
    return 0;
}

int32_t TVOZRecordKeyRef::CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) {
    const int32_t count = ComparedPartCount();
    for (int32_t i = 0; i < count; ++i) {
        const TVOZKeyPart& part = Parts[static_cast<size_t>(i)];
        const uint8_t* p1 = KeyBuffer1 + part.OffsetInFullKeyBuffer;
        const uint8_t* p2 = KeyBuffer2 + part.OffsetInFullKeyBuffer;
        int32_t result = CompareKeyValues(part.DataType, p1 + 1, p2 + 1, p1[0] == BTreeKeyIsNull,
                                          p2[0] == BTreeKeyIsNull, part.FullSize - 1,
                                          CompareLength(i), part.CaseInsensitive);
        if (part.Descending) result = -result;
        if (result != 0) return result;
    }
    return 0;
}

void TVOZRecordKeyRef::SetPartialCompare(const uint8_t* RecordBuffer, bool PartialCompare) {
    // Whole values again, as they mostly are already: every search sets
    // this and puts it back.
    if (!PartialCompare && FWholeLengths && FCompareLengths.size() == Parts.size()) {
        assert(std::all_of(FCompareLengths.begin(), FCompareLengths.end(), [](int32_t n) { return n == -1; }));
        return;
    }
    FCompareLengths.assign(Parts.size(), -1);
    FWholeLengths = true;
    for (size_t i = 0; i < Parts.size(); ++i) {
        const TVOZKeyPart& part = Parts[i];
        if (!PartialCompare || CheckNullFlag(part.FieldNo, RecordBuffer) || !IsStringFieldType(part.DataType))
            continue;
        FCompareLengths[i] = TextLength(part.DataType, RecordBuffer + part.OffsetInRecordBuffer, part.FullSize - 1);
        FWholeLengths = false;
    }
}

// ---------------------------------------------------------------------------
// TVOZPageKeyRef

TVOZPageKeyRef::TVOZPageKeyRef() {
    SetPartCount(1);
    TVOZKeyPart& part = Parts[0];
    part.ShortSize = 4;
    part.FullSize = 4;
    part.DataType = bftSignedInt32;
    FShortKeySize = 4;
    FFullKeySize = 4;
    FReferenceSize = 2;
    FCompareFieldCount = 1;
    FCompareKind = kckPageNumber;
}

int32_t TVOZPageKeyRef::CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool, int32_t,
                                         const uint8_t*, const uint8_t*) {
    return CompareFullKeys(KeyBuffer1, KeyBuffer2);
}

int32_t TVOZPageKeyRef::CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) {
    return ComparePageNumberKeys(KeyBuffer1, KeyBuffer2);
}

}  // namespace voz
