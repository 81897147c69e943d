// B-tree key references: what a key of a tree is, how it is built from a
// record and how two keys compare. The tree code never looks inside a key;
// it asks the key reference of its index.
//
// A record key is a run of parts, one per index column, each a null
// indicator byte followed by the column's value in its memory form. The
// full key holds whole values; the short key, which index pages store,
// keeps only FMaxIndexedSize bytes of a text column that may be longer,
// followed by two bytes that key building never writes (zero in a buffer
// from AllocShortKeyBuffer, so a cut 8-bit text still ends in a zero).
//
// Key order is a strict, consistent order for every key a buffer can hold:
// every read stays inside its part (a value without its terminating zero
// ends at the part's end), texts compare only through the system's one
// collation, a NULL sorts before every value (after every value in a
// descending column) and a floating-point NaN sorts before every number.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZBase.h"
#include "platform/rtl/Endian.h"

namespace voz {

inline constexpr uint8_t BTreeKeyIsNull = 1;
inline constexpr uint8_t BTreeKeyIsNotNull = 0;

// The table whose records a record key reference indexes: its field
// definitions and a way to read one of its records. The table engine's
// table data object answers these; tests answer them from a record list.
class TVOZKeyRecordSource {
public:
    virtual ~TVOZKeyRecordSource() = default;
    // Whether the table has its field manager at all (20044 when not).
    virtual bool HasFieldManager() const = 0;
    // The field manager's field definitions, or nullptr (20045).
    virtual const TVOZFieldDefs* GetFieldDefs() const = 0;
    // Bytes of one memory record buffer of the table.
    virtual int32_t GetMemoryRecordBufferSize() const = 0;
    // Reads the record NavigationInfo.RecordID into NavigationInfo.RecordBuffer
    // and sets NavigationInfo.GetRecordResult.
    virtual void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo) = 0;
};

// How the keys of a reference compare where a page search may compare them
// in place, without the general comparison: a record key whose every part
// is a whole number kept whole (32 or 64 bits, dates and times among them),
// or the one page number of a page key. Either gives the order
// CompareShortKeys gives.
enum TVOZKeyCompareKind : uint8_t { kckGeneral, kckWholeNumbers, kckPageNumber };

struct TVOZKeyPart {
    int32_t OffsetInShortKeyBuffer = 0;
    int32_t OffsetInFullKeyBuffer = 0;
    int32_t OffsetInRecordBuffer = 0;
    int32_t FieldNo = 0;
    int32_t ShortSize = 0;
    int32_t FullSize = 0;
    int32_t AddedSize = 0;
    TVOZBaseFieldType DataType = bftUnknown;
    bool Descending = false;
    bool CaseInsensitive = false;
};

class TVOZBTreeKeyRef {
public:
    TVOZBTreeKeyRef() = default;
    virtual ~TVOZBTreeKeyRef() = default;
    TVOZBTreeKeyRef(const TVOZBTreeKeyRef&) = delete;
    TVOZBTreeKeyRef& operator=(const TVOZBTreeKeyRef&) = delete;

    int32_t GetPartCount() const { return static_cast<int32_t>(Parts.size()); }
    // A negative count raises rtl::ERangeError.
    virtual void SetPartCount(int32_t Value);

    // -1, 0 or 1. References are the record ids (stored form, 6 bytes) of
    // the records the keys were made from, or nullptr when not known.
    virtual int32_t CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys,
                                     int32_t SessionID, const uint8_t* Reference1,
                                     const uint8_t* Reference2) = 0;
    virtual int32_t CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) = 0;

    // Zero-filled buffers from the engine memory manager.
    uint8_t* AllocShortKeyBuffer() const;
    uint8_t* AllocFullKeyBuffer() const;
    static void FreeAndNilKeyBuffer(uint8_t*& Buffer);

    // Size 6: two stored record ids, by page number (signed) then item
    // number (unsigned); any other size: unsigned bytes, the first
    // difference deciding.
    static int32_t CompareReferences(const uint8_t* Reference1, const uint8_t* Reference2, int32_t Size) {
        // Inline: a leaf's search compares references at every probe in a
        // run of equal keys.
        if (Size == TVOZPageItemID::StoredSize) {
            const auto id1 = TVOZPageItemID::LoadFrom(Reference1), id2 = TVOZPageItemID::LoadFrom(Reference2);
            return id1 == id2 ? 0 : id1 < id2 ? -1 : 1;
        }
        return CompareReferenceBytes(Reference1, Reference2, Size);
    }
    // CompareReferences for a size other than a record id's.
    static int32_t CompareReferenceBytes(const uint8_t* Reference1, const uint8_t* Reference2, int32_t Size);

    int32_t ShortKeySize() const { return FShortKeySize; }
    int32_t FullKeySize() const { return FFullKeySize; }
    // Whether a part keeps only the start of its text, so that two keys
    // tying there are told apart by reading their records. The sizes do
    // not tell: a part cut to a few bytes less than its column may take as
    // many bytes as the whole column's, and two cut parts may make up for
    // each other.
    bool HasCutParts() const {
        for (const TVOZKeyPart& part : Parts)
            if (part.AddedSize != 0) return true;
        return false;
    }
    uint16_t ReferenceSize() const { return FReferenceSize; }
    void SetReferenceSize(uint16_t v) { FReferenceSize = v; }
    bool KeyIsReference() const { return FKeyIsReference; }
    int32_t CompareFieldCount() const { return FCompareFieldCount; }
    // Comparisons look at no more than the parts there are, whatever is set.
    void SetCompareFieldCount(int32_t v) { FCompareFieldCount = v; }

    int32_t FShortKeySize = 0;
    int32_t FFullKeySize = 0;
    uint16_t FReferenceSize = 0;
    bool FKeyIsReference = false;
    int32_t FCompareFieldCount = 0;
    std::vector<TVOZKeyPart> Parts;
    // Set by the key reference that knows its parts (Assign), cleared
    // whenever the parts are laid out anew.
    TVOZKeyCompareKind FCompareKind = kckGeneral;
    // The last page search of this tree found its key past every entry of
    // the page: keys come in ascending order (an append at the right edge),
    // so the next search looks at the last entry first.
    bool FSearchPastEnd = false;

    // The order of two short keys of kind kckWholeNumbers: each compared
    // part's null byte, then its value, turned round in a descending part.
    int32_t CompareWholeNumberKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) const {
        const int32_t count = ComparedPartCount();
        for (int32_t i = 0; i < count; ++i) {
            const TVOZKeyPart& part = Parts[static_cast<size_t>(i)];
            const uint8_t* p1 = KeyBuffer1 + part.OffsetInShortKeyBuffer;
            const uint8_t* p2 = KeyBuffer2 + part.OffsetInShortKeyBuffer;
            const bool isNull1 = p1[0] == BTreeKeyIsNull, isNull2 = p2[0] == BTreeKeyIsNull;
            int32_t result;
            if (isNull1 || isNull2) {
                result = isNull1 == isNull2 ? 0 : isNull1 ? -1 : 1;
            } else if (part.DataType == bftSignedInt64) {
                const int64_t a = rtl::LoadI64(p1 + 1), b = rtl::LoadI64(p2 + 1);
                result = a < b ? -1 : a > b ? 1 : 0;
            } else {
                const int32_t a = rtl::LoadI32(p1 + 1), b = rtl::LoadI32(p2 + 1);
                result = a < b ? -1 : a > b ? 1 : 0;
            }
            if (part.Descending) result = -result;
            if (result != 0) return result;
        }
        return 0;
    }
    // The order of two keys of kind kckPageNumber.
    static int32_t ComparePageNumberKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) {
        const int32_t a = rtl::LoadI32(KeyBuffer1), b = rtl::LoadI32(KeyBuffer2);
        return a < b ? -1 : a > b ? 1 : 0;
    }

protected:
    // The number of leading parts a comparison looks at.
    int32_t ComparedPartCount() const {
        if (FCompareFieldCount < 0) return 0;
        return FCompareFieldCount < GetPartCount() ? FCompareFieldCount : GetPartCount();
    }
};

class TVOZRecordKeyRef : public TVOZBTreeKeyRef {
public:
    TVOZRecordKeyRef() = default;

    void SetPartCount(int32_t Value) override;

    // Builds the parts from the index columns and the table's fields:
    // 20044 / 20045 without field manager or field definitions, 20043 for
    // a column naming no field, 20295 for a BLOB column.
    void Assign(const TVOZIndexDef& IndexDef, TVOZKeyRecordSource* TableData);

    void MakeShortKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer);
    void MakeFullKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) const;
    // The order of two records by the key's first FieldCount parts, all
    // whole numbers (kind kckWholeNumbers), read in the records where they
    // stand: the order CompareFullKeys gives the records' full keys, each
    // part's null flag first, then its value, turned round in a
    // descending part.
    int32_t CompareWholeNumberRecords(const uint8_t* Record1, const uint8_t* Record2, int32_t FieldCount) const;
    // 20170 when the record cannot be read.
    void RetrieveFullKeyByRecordID(const TVOZPageItemID& RecordID, uint8_t* KeyBuffer, int32_t SessionID) const;

    int32_t CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys,
                             int32_t SessionID, const uint8_t* Reference1,
                             const uint8_t* Reference2) override;
    int32_t CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) override;

    // With PartialCompare, each non-NULL text column of RecordBuffer
    // compares only as many leading characters as its value has; without,
    // whole values again.
    void SetPartialCompare(const uint8_t* RecordBuffer, bool PartialCompare);

    const std::vector<int32_t>& CompareLengths() const { return FCompareLengths; }
    TVOZKeyRecordSource* TableData() const { return LTableData; }
    const uint8_t* LastRecordBuffer() const { return LRecordBuffer; }

private:
    // The partial length of part i; whole values for a part without one.
    int32_t CompareLength(int32_t i) const;

    const uint8_t* LRecordBuffer = nullptr;
    TVOZKeyRecordSource* LTableData = nullptr;
    std::vector<int32_t> FCompareLengths;
    // Every length in FCompareLengths is -1 (whole values).
    bool FWholeLengths = true;
};

// The key of a page index: one signed 32-bit page number, no null byte.
class TVOZPageKeyRef : public TVOZBTreeKeyRef {
public:
    TVOZPageKeyRef();

    int32_t CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys,
                             int32_t SessionID, const uint8_t* Reference1,
                             const uint8_t* Reference2) override;
    int32_t CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) override;
};

}  // namespace voz
