// The declarations every layer of the engine shares: field type
// enumerations, small value records, lock compatibility, null flags,
// temporary names and the small containers (integer array, bit array,
// pointer list, BLOB block headers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Endian.h"
#include "platform/rtl/Streams.h"

namespace voz {

// The storage representation of a value (stored as one byte).
enum TVOZBaseFieldType : uint8_t {
    bftUnknown, bftChar, bftWideChar, bftVarchar, bftWideVarchar, bftSignedInt8, bftSignedInt16,
    bftSignedInt32, bftSignedInt64, bftUnsignedInt8, bftUnsignedInt16, bftUnsignedInt32, bftSingle,
    bftDouble, bftExtended, bftDate, bftTime, bftDateTime, bftBlob, bftClob, bftWideClob, bftLogical,
    bftCurrency, bftBytes, bftVarBytes, bftBFile
};
inline constexpr int VOZBaseFieldTypeCount = bftBFile + 1;

// The type a column is declared with (stored as one byte).
enum TVOZAdvancedFieldType : uint8_t {
    aftUnknown, aftChar, aftString, aftWideChar, aftWideString, aftShortint, aftSmallint, aftInteger,
    aftLargeint, aftByte, aftWord, aftCardinal, aftAutoInc, aftAutoIncShortint, aftAutoIncSmallint,
    aftAutoIncInteger, aftAutoIncLargeint, aftAutoIncByte, aftAutoIncWord, aftAutoIncCardinal, aftSingle,
    aftDouble, aftExtended, aftBoolean, aftCurrency, aftDate, aftTime, aftDateTime, aftTimeStamp,
    aftBytes, aftVarBytes, aftBlob, aftGraphic, aftMemo, aftFormattedMemo, aftWideMemo, aftGuid
};
inline constexpr int VOZAdvancedFieldTypeCount = aftGuid + 1;

// The result of comparing two engine values.
enum TVOZCompareResult : uint8_t {
    cmprEqual, cmprLower, cmprGreater, cmprLeftNull, cmprRightNull, cmprBothNull
};

// An engine date-time: day number (0001-01-01 is day 1) and milliseconds
// since midnight.
struct TVOZDateTime {
    int32_t Date;
    int32_t Time;
    friend bool operator==(const TVOZDateTime&, const TVOZDateTime&) = default;
};

// How the engine opens a database's file.
enum TVOZShareMode : uint8_t { smExclusive, smShareDenyNone, smShareDenyWrite };
enum TVOZAccessMode : uint8_t { amReadOnly, amReadWrite };

// ---------------------------------------------------------------------------
// Shared enumerations of the engine layers.

enum TVOZLockType : uint8_t { ltIS, ltS, ltSIRW, ltXIRW, ltRW, ltU, ltX };
inline constexpr int VOZLockTypeCount = ltX + 1;
enum TVOZSearchCondition : uint8_t { scNone, scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual };
enum TVOZGetRecordMode : uint8_t { grmCurrent, grmNext, grmPrior };
enum TVOZGetRecordResult : uint8_t { grrOK, grrBOF, grrEOF, grrError };
enum TVOZBLOBOpenMode : uint8_t { bomWrite, bomRead, bomReadWrite };
enum TVOZDBFileType : uint8_t { dbftUnknown, dbftTablesList, dbftActiveSessionsList };
enum TVOZConstraintType : uint8_t { ctPK, ctFK, ctUnique, ctNotNull, ctCheck };
enum TVOZJoinType : uint8_t { ajtCross, ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter };
enum TVOZUnionType : uint8_t { autUnion, autIntersect, autExcept };
enum TVOZTableType : uint8_t { attTable, attJoinedTable, attSubQuery };
enum TVOZQueryExprType : uint8_t { qetSelect, qetUnion, qetExcept, qetIntersect };
enum TVOZBatchMoveType : uint8_t { bmtAppend, bmtAppendUpdate, bmtCopy, bmtDelete, bmtUpdate, bmtSynchronize };
enum TVOZDateTimeExtractField : uint8_t { dtefYear, dtefMonth, dtefDay, dtefHour, dtefMinute, dtefSecond };

enum TVOZDataOperator : uint8_t {
    doUNDEFINED, doEQ, doNE, doGT, doLT, doGE, doLE, doNOT, doAND, doOR, doIN, doNOTIN, doEXISTS, doBETWEEN,
    doNOTBETWEEN, doLIKE, doNOTLIKE, doISNULL, doISNOTNULL, doTRUE, doFALSE, doADD, doSUB, doMUL, doDIV,
    doCONCAT, doUPPER, doLOWER, doTRIM, doLTRIM, doRTRIM, doLENGTH, doPOS, doSUBSTRING, doSUM, doAVG, doMIN,
    doMAX, doCOUNT, doCOUNTALL, doSYSDATE, doCURRENT_DATE, doCURRENT_TIME, doTODATE, doTOSTRING, doEXTRACT,
    doCAST, doLASTAUTOINC, doMIMETOBIN, doROWNUM, doABS, doACOS, doASIN, doATAN, doCEIL, doCOS, doEXP, doFLOOR,
    doLOG, doPOWER, doRAND, doROUND, doSIGN, doSIN, doSQR, doSQRT
};
inline constexpr int VOZDataOperatorCount = doSQRT + 1;
static_assert(VOZDataOperatorCount == 66);

// ---------------------------------------------------------------------------
// Small records.

// A record's or a BLOB's identity: page number and item within the page.
// Ids order by page number, then item number.
struct TVOZPageItemID {
    int32_t PageNo = 0;
    uint16_t PageItemNo = 0;

    static constexpr int32_t StoredSize = 6;
    // 6 bytes, little-endian; inline, as every index entry holds one.
    void SaveTo(uint8_t* p) const {
        rtl::StoreI32(p, PageNo);
        rtl::StoreU16(p + 4, PageItemNo);
    }
    static TVOZPageItemID LoadFrom(const uint8_t* p) {
        return TVOZPageItemID{rtl::LoadI32(p), rtl::LoadU16(p + 4)};
    }
    friend bool operator==(const TVOZPageItemID&, const TVOZPageItemID&) = default;
    friend auto operator<=>(const TVOZPageItemID&, const TVOZPageItemID&) = default;
};

// One record fetch request and its answer.
struct TVOZNavigationInfo {
    TVOZGetRecordMode GetRecordMode = grmCurrent;
    int32_t IndexID = 0;
    TVOZPageItemID RecordID;
    uint8_t* RecordBuffer = nullptr;
    bool FirstPosition = false;
    bool LastPosition = false;
    TVOZGetRecordResult GetRecordResult = grrOK;
};

// One ORDER BY item. The names keep their whole wide text, so that a
// Persian column or table name orders by that column.
struct TVOZSortSpecification {
    std::u16string TableName;
    std::u16string ColumnName;  // a name, or the digits of a column number
    bool Descending = false;
};

// LocksCompatible[requested][held]: true when another session's held lock
// admits the requested one. Symmetric; 49 bytes row after row.
inline constexpr bool LocksCompatible[VOZLockTypeCount][VOZLockTypeCount] = {
    //           IS     S      SIRW   XIRW   RW     U      X
    /* IS   */ {true, true, true, true, true, true, false},
    /* S    */ {true, true, true, true, false, true, false},
    /* SIRW */ {true, true, true, false, true, true, false},
    /* XIRW */ {true, true, false, false, false, true, false},
    /* RW   */ {true, false, true, false, false, true, false},
    /* U    */ {true, true, true, true, true, true, false},
    /* X    */ {false, false, false, false, false, false, false},
};

// ---------------------------------------------------------------------------
// Null flags at the head of every record buffer: field n is bit n mod 8
// (least significant first) of byte n div 8; a set bit means NULL.

// Inline: record writers and readers take them for every field of every row.

inline bool CheckNullFlag(int32_t BitNo, const uint8_t* NullFlags) {
    return (NullFlags[BitNo / 8] >> (BitNo % 8)) & 1;
}

inline void SetNullFlag(bool ToSet, int32_t BitNo, uint8_t* NullFlags) {
    const auto bit = static_cast<uint8_t>(1u << (BitNo % 8));
    if (ToSet)
        NullFlags[BitNo / 8] |= bit;
    else
        NullFlags[BitNo / 8] &= static_cast<uint8_t>(~bit);
}

// Prefix followed by a new GUID in registry form, e.g. "TEMPORARY_TABLE_"
// + "{0F3A...}" (38 characters after the prefix).
std::u16string GetTemporaryName(const std::u16string& Prefix);

// ---------------------------------------------------------------------------
// TVOZIntegerArray: a growable array of 32-bit integers. Growth doubles the
// step before it is used (capped at MaxAllocBy); capacity is cut only when
// more than deAllocBy places would be spare, and deAllocBy then doubles.
// Item numbers are the caller's to keep in range.

class TVOZIntegerArray {
public:
    TVOZIntegerArray(int32_t size = 0, int32_t DefaultAllocBy = 10, int32_t MaximumAllocBy = 100);

    void SetSize(int32_t newSize);
    void Append(int32_t value);
    void Insert(int32_t ItemNo, int32_t value);
    void Delete(int32_t ItemNo);
    void MoveTo(int32_t itemNo, int32_t newItemNo);
    void CopyTo(int32_t* ar, int32_t itemNo, int32_t iCount) const;
    void Assign(const TVOZIntegerArray& v);
    bool IsValueExists(int32_t value) const;
    int32_t IndexOf(int32_t value) const;

    int32_t& operator[](int32_t i) { return Items[static_cast<size_t>(i)]; }
    int32_t operator[](int32_t i) const { return Items[static_cast<size_t>(i)]; }

    std::vector<int32_t> Items;  // its length is the capacity
    int32_t ItemCount = 0;
    int32_t AllocBy;
    int32_t deAllocBy;
    int32_t MaxAllocBy;
    int32_t AllocItemCount = 0;
};

// ---------------------------------------------------------------------------
// TVOZBitsArray: a bit set with rank, select and a stream form. The bit
// buffer comes from the engine memory manager.

class TVOZBitsArray {
public:
    TVOZBitsArray();
    ~TVOZBitsArray();
    TVOZBitsArray(const TVOZBitsArray&) = delete;
    TVOZBitsArray& operator=(const TVOZBitsArray&) = delete;

    int32_t Size() const { return FBitCount; }
    void SetSize(int32_t NewSize);
    int32_t NonZeroBitCount() const { return FNonZeroBitCount; }
    const uint8_t* Bits() const { return FBits; }

    bool GetBit(int32_t BitNo) const;                 // 10394 past the end
    void SetBit(int32_t BitNo, bool Value);           // 10395 past the end
    int32_t GetNonZeroBitCount() const;               // counts bit by bit
    void SetAllBits();
    int32_t GetBitNoByBitPosition(int32_t BitPosition) const;  // select; 10428
    int32_t GetBitPositionByBitNo(int32_t BitNo) const;        // rank; 10429
    bool FindBit(bool Value, int32_t& BitNo) const;
    bool Find(bool Restart, bool GoForward, int32_t CurBitNo, int32_t& FoundBitNo) const;

    // Bit count (Int32), set-bit count (Int32), then the bit bytes.
    void SaveToStream(rtl::TStream& Stream) const;
    // Reads that form; a stored form that contradicts itself (negative or
    // oversized counts, bytes missing, a set-bit count that the bits do not
    // bear out) raises the load error of the field concerned and leaves
    // the array as it was.
    void LoadFromStream(rtl::TStream& Stream);

private:
    uint8_t* FBits = nullptr;
    // The bytes FBits holds, past the size's bytes clear.
    int32_t FRoomBytes = 0;
    int32_t FBitCount = 0;
    int32_t FNonZeroBitCount = 0;
    uint8_t FBitsTable[256];
};

// The declared type of several ordered lists of the engine (table
// definitions, a session's named objects): a plain list of pointers kept in
// insertion order.
class TVOZSortedStringPtrArray {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void* Items(int32_t i) const { return FItems[static_cast<size_t>(i)]; }
    void SetItems(int32_t i, void* p) { FItems[static_cast<size_t>(i)] = p; }
    int32_t Add(void* p) {
        FItems.push_back(p);
        return Count() - 1;
    }
    void Insert(int32_t i, void* p) { FItems.insert(FItems.begin() + i, p); }
    void Delete(int32_t i) { FItems.erase(FItems.begin() + i); }
    int32_t IndexOf(const void* p) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<void*> FItems;
};

// ---------------------------------------------------------------------------
// Compressed BLOB chains.

// The 20-byte header in front of every compressed block of a BLOB chain.
struct TVOZCompressedStreamBlockHeader {
    int32_t CompressedSize = 0;     // compressed bytes after the header
    int32_t UncompressedSize = 0;   // the block's plain bytes
    uint32_t Crc32 = 0;             // CRC32 (start 0) of the plain bytes
    int64_t OffsetToNextHeader = 0; // from this header's first byte

    static constexpr int32_t StoredSize = 20;
    void SaveTo(uint8_t* p) const;
    static TVOZCompressedStreamBlockHeader LoadFrom(const uint8_t* p);
};

// The owner's description of one stored BLOB.
struct TVOZBLOBDescriptor {
    int32_t BlockSize = 0;  // 0 on a new BLOB: chosen from the mode
    int64_t NumBlocks = 0;
    int64_t UncompressedSize = 0;
    int64_t StartPosition = 0;
    uint8_t CompressionAlgorithm = 0;  // TVOZCompressionAlgorithm
    uint8_t CompressionMode = 0;
    uint8_t Reserved[2] = {0, 0};
};

// The record the in-memory and temporary engines keep in front of a stored
// chain (20 bytes, little-endian).
struct TVOZPartialTemporaryBLOBDescriptor {
    int32_t NumBlocks = 0;
    int64_t UncompressedSize = 0;
    int64_t CompressedSize = 0;

    static constexpr int32_t StoredSize = 20;
    void SaveTo(uint8_t* p) const;
    static TVOZPartialTemporaryBLOBDescriptor LoadFrom(const uint8_t* p);
};

// The headers of a chain with their positions in the underlying stream,
// sized by the integer array's rule (both arrays together).
class TVOZCompressedStreamBlockHeadersArray {
public:
    TVOZCompressedStreamBlockHeadersArray();

    void SetSize(int64_t newSize);
    void AppendItem(const TVOZCompressedStreamBlockHeader& Header, int64_t Pos);

    int64_t AllocBy = 10;
    int64_t DeAllocBy = 10;
    int64_t MaxAllocBy = 10000;
    int64_t AllocItemCount = 0;
    std::vector<TVOZCompressedStreamBlockHeader> Items;
    std::vector<int64_t> Positions;
    int64_t ItemCount = 0;
};

}  // namespace voz
