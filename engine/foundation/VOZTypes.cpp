#include "engine/foundation/VOZTypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"

namespace voz {

std::u16string GetTemporaryName(const std::u16string& Prefix) {
    const std::string guid = rtl::GUIDToString(rtl::CreateGUID());
    return Prefix + std::u16string(guid.begin(), guid.end());
}

// ---------------------------------------------------------------------------
// TVOZIntegerArray

TVOZIntegerArray::TVOZIntegerArray(int32_t size, int32_t DefaultAllocBy, int32_t MaximumAllocBy)
    : AllocBy(DefaultAllocBy), deAllocBy(DefaultAllocBy), MaxAllocBy(MaximumAllocBy) {
    // An empty array is what the members say already.
    if (size > 0) SetSize(size);
}

void TVOZIntegerArray::SetSize(int32_t newSize) {
    if (newSize <= 0) {
        ItemCount = 0;
        AllocItemCount = 0;
        Items.clear();
        Items.shrink_to_fit();
        return;
    }
    if (newSize > AllocItemCount) {
        AllocBy = std::min(2 * AllocBy, MaxAllocBy);
        if (int64_t(AllocItemCount) + AllocBy > newSize)
            AllocItemCount += AllocBy;
        else
            AllocItemCount = newSize;
        Items.resize(static_cast<size_t>(AllocItemCount), 0);
    } else if (newSize < ItemCount && AllocItemCount - newSize > deAllocBy) {
        deAllocBy = std::min(2 * deAllocBy, MaxAllocBy);
        Items.resize(static_cast<size_t>(newSize));
        Items.shrink_to_fit();
        AllocItemCount = newSize;
    }
    ItemCount = newSize;
}

void TVOZIntegerArray::Append(int32_t value) {
    SetSize(ItemCount + 1);
    Items[static_cast<size_t>(ItemCount - 1)] = value;
}

void TVOZIntegerArray::Insert(int32_t ItemNo, int32_t value) {
    SetSize(ItemCount + 1);
    if (ItemCount == 1) {
        Items[0] = value;
    } else if (ItemNo >= ItemCount - 1) {
        Items[static_cast<size_t>(ItemCount - 1)] = value;
    } else {
        std::move_backward(Items.begin() + ItemNo, Items.begin() + ItemCount - 1, Items.begin() + ItemCount);
        Items[static_cast<size_t>(ItemNo)] = value;
    }
}

void TVOZIntegerArray::Delete(int32_t ItemNo) {
    std::move(Items.begin() + ItemNo + 1, Items.begin() + ItemCount, Items.begin() + ItemNo);
    SetSize(ItemCount - 1);
}

void TVOZIntegerArray::MoveTo(int32_t itemNo, int32_t newItemNo) {
    if (itemNo == newItemNo) return;
    auto at = [&](int32_t i) { return Items.begin() + i; };
    if (newItemNo == itemNo - 1 || newItemNo == itemNo + 1) {
        std::swap(Items[static_cast<size_t>(itemNo)], Items[static_cast<size_t>(newItemNo)]);
    } else if (newItemNo < itemNo) {
        // Taken out and put at newItemNo; the items between move up.
        std::rotate(at(newItemNo), at(itemNo), at(itemNo + 1));
    } else {
        // Put just before the item that stood at newItemNo; the items
        // between move down.
        std::rotate(at(itemNo), at(itemNo + 1), at(newItemNo));
    }
}

void TVOZIntegerArray::CopyTo(int32_t* ar, int32_t itemNo, int32_t iCount) const {
    if (ItemCount == 0 || iCount <= 0) return;
    std::copy_n(Items.begin() + itemNo, iCount, ar);
}

void TVOZIntegerArray::Assign(const TVOZIntegerArray& v) {
    SetSize(v.ItemCount);
    std::copy_n(v.Items.begin(), v.ItemCount, Items.begin());
}

bool TVOZIntegerArray::IsValueExists(int32_t value) const { return IndexOf(value) >= 0; }

int32_t TVOZIntegerArray::IndexOf(int32_t value) const {
    for (int32_t i = 0; i < ItemCount; ++i)
        if (Items[static_cast<size_t>(i)] == value) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// TVOZBitsArray

namespace {
int32_t BytesFor(int32_t bits) { return static_cast<int32_t>((int64_t(bits) + 7) / 8); }

// The room an emptied array keeps for its next fill: the bits of a few
// thousand records, what a query's run over a range shows.
constexpr int32_t KeptRoomBytes = 512;

// The set bits of every byte value, counted once: counting them again for
// every array cost as much as the rest of opening a small result table.
constexpr std::array<uint8_t, 256> BitsOfByte = [] {
    std::array<uint8_t, 256> table{};
    for (size_t b = 0; b < table.size(); ++b) table[b] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(b)));
    return table;
}();
}  // namespace

TVOZBitsArray::TVOZBitsArray() { std::memcpy(FBitsTable, BitsOfByte.data(), sizeof FBitsTable); }

TVOZBitsArray::~TVOZBitsArray() {
    try {
        MemoryManager().FreeAndNillMem(FBits);
    } catch (...) {
    }
}

void TVOZBitsArray::SetSize(int32_t NewSize) {
    if (NewSize < 0) NewSize = 0;
    const int32_t newBytes = BytesFor(NewSize);
    if (NewSize == 0) {
        // A cursor's record bitmap is emptied and filled again at every run
        // of a query: a small room stays (cleared, as all room past the end
        // is), so that the next run takes no buffer from the heap.
        if (FRoomBytes > KeptRoomBytes) {
            MemoryManager().FreeAndNillMem(FBits);
            FRoomBytes = 0;
        } else if (FBitCount > 0) {
            std::memset(FBits, 0, static_cast<size_t>(BytesFor(FBitCount)));
        }
        FNonZeroBitCount = 0;
    } else if (FBits == nullptr) {
        FBits = static_cast<uint8_t*>(MemoryManager().AllocMem(newBytes));
        FRoomBytes = newBytes;
    } else {
        const int32_t oldBytes = BytesFor(FBitCount);
        // Bits past the old end in its last byte may be left over from a cut
        // or from SetAllBits: they must not come back as set bits.
        if (NewSize > FBitCount && FBitCount % 8 != 0)
            FBits[oldBytes - 1] &= static_cast<uint8_t>((1u << (FBitCount % 8)) - 1);
        // The room past the end is kept clear, so that growing into it
        // finds clear bits.
        if (newBytes < oldBytes) std::memset(FBits + newBytes, 0, static_cast<size_t>(oldBytes - newBytes));
        if (newBytes > FRoomBytes) {
            // A scan that shows its records one by one grows the array a bit
            // at a time: the room doubles, so that the bytes are copied a
            // bounded number of times over instead of once per byte grown.
            const int32_t room = static_cast<int32_t>(
                std::min<int64_t>(std::max<int64_t>(newBytes, int64_t{FRoomBytes} * 2), BytesFor(INT32_MAX)));
            MemoryManager().ReallocMem(FBits, room, true);
            FRoomBytes = room;
        } else if (newBytes < FRoomBytes / 4 && FRoomBytes > KeptRoomBytes) {
            MemoryManager().ReallocMem(FBits, newBytes, true);
            FRoomBytes = newBytes;
        }
#ifndef NDEBUG
        for (int32_t b = std::min(oldBytes, newBytes); b < FRoomBytes; ++b) assert(FBits[b] == 0);
#endif
    }
    if (NewSize < FBitCount && NewSize > 0) {
        FBitCount = NewSize;
        FNonZeroBitCount = GetNonZeroBitCount();
    }
    FBitCount = NewSize;
}

bool TVOZBitsArray::GetBit(int32_t BitNo) const {
    if (BitNo < 0 || BitNo >= FBitCount) throw EVOZException::Fmt(err::E10394, BitNo, FBitCount);
    return (FBits[BitNo / 8] >> (BitNo % 8)) & 1;
}

void TVOZBitsArray::SetBit(int32_t BitNo, bool Value) {
    if (BitNo < 0 || BitNo >= FBitCount) throw EVOZException::Fmt(err::E10395, BitNo, FBitCount);
    const uint8_t mask = static_cast<uint8_t>(1u << (BitNo % 8));
    const bool current = FBits[BitNo / 8] & mask;
    if (current == Value) return;
    if (Value) {
        ++FNonZeroBitCount;
        FBits[BitNo / 8] |= mask;
    } else {
        --FNonZeroBitCount;
        FBits[BitNo / 8] &= static_cast<uint8_t>(~mask);
    }
}

int32_t TVOZBitsArray::GetNonZeroBitCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < FBitCount; ++i) n += (FBits[i / 8] >> (i % 8)) & 1;
    return n;
}

void TVOZBitsArray::SetAllBits() {
    if (FBits) std::memset(FBits, 0xFF, static_cast<size_t>(BytesFor(FBitCount)));
    FNonZeroBitCount = FBitCount;
}

int32_t TVOZBitsArray::GetBitNoByBitPosition(int32_t BitPosition) const {
    if (BitPosition < 0 || BitPosition >= FNonZeroBitCount)
        throw EVOZException::Fmt(err::E10428, BitPosition, FNonZeroBitCount);
    if (FBitCount == FNonZeroBitCount) return BitPosition;
    const int32_t bytes = BytesFor(FBitCount);
    int32_t count = 0;
    for (int32_t byte = 0; byte < bytes; ++byte) {
        const int32_t next = count + FBitsTable[FBits[byte]];
        if (next > BitPosition) {
            const int32_t lastBit = (byte == bytes - 1 && FBitCount % 8 != 0) ? FBitCount % 8 : 8;
            for (int32_t bit = 0; bit < lastBit; ++bit) {
                count += (FBits[byte] >> bit) & 1;
                if (count > BitPosition) return byte * 8 + bit;
            }
            break;
        }
        count = next;
    }
    // The set-bit count promised more bits than there are.
    throw EVOZException::Fmt(err::E10428, BitPosition, FNonZeroBitCount);
}

int32_t TVOZBitsArray::GetBitPositionByBitNo(int32_t BitNo) const {
    if (BitNo < 0 || BitNo >= FBitCount) throw EVOZException::Fmt(err::E10429, BitNo, FBitCount);
    if (FBitCount == FNonZeroBitCount) return BitNo;
    int32_t r = -1;
    for (int32_t byte = 0; byte < BitNo / 8; ++byte) r += FBitsTable[FBits[byte]];
    for (int32_t bit = 0; bit <= BitNo % 8; ++bit) r += (FBits[BitNo / 8] >> bit) & 1;
    return r;
}

bool TVOZBitsArray::FindBit(bool Value, int32_t& BitNo) const {
    for (int32_t i = 0; i < FBitCount; ++i)
        if (static_cast<bool>((FBits[i / 8] >> (i % 8)) & 1) == Value) {
            BitNo = i;
            return true;
        }
    return false;
}

namespace {

// The 64 bits from Bytes on, bit k of the word being bit k of the run.
uint64_t LoadWord(const uint8_t* Bytes) {
    uint64_t word = 0;
    for (int b = 7; b >= 0; --b) word = (word << 8) | Bytes[b];
    return word;
}

}  // namespace

// A record bitmap of a large table holds few set bits far apart: the search
// skips whole zero words instead of testing bit by bit.
bool TVOZBitsArray::Find(bool Restart, bool GoForward, int32_t CurBitNo, int32_t& FoundBitNo) const {
    int64_t i = Restart ? (GoForward ? 0 : int64_t(FBitCount) - 1) : (GoForward ? int64_t(CurBitNo) + 1 : int64_t(CurBitNo) - 1);
    const int64_t n = FBitCount;
    if (i < 0 || i >= n) return false;
    if (GoForward) {
        for (;;) {
            if ((i & 63) == 0 && i + 64 <= n) {
                const uint64_t word = LoadWord(FBits + (i >> 3));
                if (word == 0) {
                    i += 64;
                    if (i >= n) return false;
                    continue;
                }
                FoundBitNo = static_cast<int32_t>(i + std::countr_zero(word));
                return true;
            }
            // Bits past the end in the last byte may be left over: only bits
            // below n count.
            const unsigned rest = static_cast<unsigned>(FBits[i >> 3]) >> (i & 7);
            if (rest != 0) {
                i += std::countr_zero(rest);
                if (i >= n) return false;
                FoundBitNo = static_cast<int32_t>(i);
                return true;
            }
            i = ((i >> 3) + 1) << 3;
            if (i >= n) return false;
        }
    }
    for (;;) {
        if ((i & 63) == 63) {
            const uint64_t word = LoadWord(FBits + ((i - 63) >> 3));
            if (word == 0) {
                i -= 64;
                if (i < 0) return false;
                continue;
            }
            FoundBitNo = static_cast<int32_t>(i - 63 + 63 - std::countl_zero(word));
            return true;
        }
        const unsigned upTo = static_cast<unsigned>(FBits[i >> 3]) & ((2u << (i & 7)) - 1);
        if (upTo != 0) {
            FoundBitNo = static_cast<int32_t>((i & ~int64_t(7)) + 31 - std::countl_zero(upTo));
            return true;
        }
        i = (i & ~int64_t(7)) - 1;
        if (i < 0) return false;
    }
}

void TVOZBitsArray::SaveToStream(rtl::TStream& Stream) const {
    // An empty array may keep its room: it has no bits to save all the same.
    if (FBitCount == 0) throw EVOZException(err::E10399);
    uint8_t counts[4];
    rtl::StoreI32(counts, FBitCount);
    SaveDataToStream(counts, 4, Stream, err::E10398.Code);
    rtl::StoreI32(counts, FNonZeroBitCount);
    SaveDataToStream(counts, 4, Stream, err::E10427.Code);
    SaveDataToStream(FBits, BytesFor(FBitCount), Stream, err::E10400.Code);
}

void TVOZBitsArray::LoadFromStream(rtl::TStream& Stream) {
    uint8_t buf[4];
    int64_t pos = Stream.Position();
    LoadDataFromStream(buf, 4, Stream, err::E10401.Code);
    const int32_t bitCount = rtl::LoadI32(buf);
    if (bitCount < 0) throw EVOZException::Fmt(err::E10401, pos, Stream.Size(), 4, 4);
    pos = Stream.Position();
    LoadDataFromStream(buf, 4, Stream, err::E10426.Code);
    int32_t setCount = rtl::LoadI32(buf);
    if (bitCount == 0) setCount = 0;
    if (setCount < 0 || setCount > bitCount) throw EVOZException::Fmt(err::E10426, pos, Stream.Size(), 4, 4);

    uint8_t* bits = nullptr;
    if (bitCount > 0) {
        const int32_t bytes = BytesFor(bitCount);
        pos = Stream.Position();
        const int64_t available = std::max<int64_t>(0, Stream.Size() - pos);
        // Never take a buffer for bytes the stream does not hold.
        if (available < bytes)
            throw EVOZException::Fmt(err::E10402, pos, Stream.Size(), bytes, std::min<int64_t>(available, bytes));
        bits = static_cast<uint8_t*>(MemoryManager().AllocMem(bytes));
        try {
            LoadDataFromStream(bits, bytes, Stream, err::E10402.Code);
        } catch (...) {
            MemoryManager().FreeAndNillMem(bits);
            throw;
        }
        int32_t counted = 0;
        for (int32_t i = 0; i < bitCount; ++i) counted += (bits[i / 8] >> (i % 8)) & 1;
        if (counted != setCount) {
            MemoryManager().FreeAndNillMem(bits);
            throw EVOZException::Fmt(err::E10426, pos - 4, Stream.Size(), 4, 4);
        }
    }
    MemoryManager().FreeAndNillMem(FBits);
    FBits = bits;
    FRoomBytes = bitCount > 0 ? BytesFor(bitCount) : 0;
    FBitCount = bitCount;
    FNonZeroBitCount = setCount;
}

// ---------------------------------------------------------------------------

int32_t TVOZSortedStringPtrArray::IndexOf(const void* p) const {
    auto it = std::find(FItems.begin(), FItems.end(), p);
    return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

void TVOZCompressedStreamBlockHeader::SaveTo(uint8_t* p) const {
    rtl::StoreI32(p, CompressedSize);
    rtl::StoreI32(p + 4, UncompressedSize);
    rtl::StoreU32(p + 8, Crc32);
    rtl::StoreI64(p + 12, OffsetToNextHeader);
}

TVOZCompressedStreamBlockHeader TVOZCompressedStreamBlockHeader::LoadFrom(const uint8_t* p) {
    TVOZCompressedStreamBlockHeader h;
    h.CompressedSize = rtl::LoadI32(p);
    h.UncompressedSize = rtl::LoadI32(p + 4);
    h.Crc32 = rtl::LoadU32(p + 8);
    h.OffsetToNextHeader = rtl::LoadI64(p + 12);
    return h;
}

void TVOZPartialTemporaryBLOBDescriptor::SaveTo(uint8_t* p) const {
    rtl::StoreI32(p, NumBlocks);
    rtl::StoreI64(p + 4, UncompressedSize);
    rtl::StoreI64(p + 12, CompressedSize);
}

TVOZPartialTemporaryBLOBDescriptor TVOZPartialTemporaryBLOBDescriptor::LoadFrom(const uint8_t* p) {
    TVOZPartialTemporaryBLOBDescriptor d;
    d.NumBlocks = rtl::LoadI32(p);
    d.UncompressedSize = rtl::LoadI64(p + 4);
    d.CompressedSize = rtl::LoadI64(p + 12);
    return d;
}

TVOZCompressedStreamBlockHeadersArray::TVOZCompressedStreamBlockHeadersArray() = default;

void TVOZCompressedStreamBlockHeadersArray::SetSize(int64_t newSize) {
    if (newSize <= 0) {
        ItemCount = AllocItemCount = 0;
        Items.clear();
        Positions.clear();
        return;
    }
    if (newSize > AllocItemCount) {
        AllocBy = std::min(2 * AllocBy, MaxAllocBy);
        AllocItemCount = AllocItemCount + AllocBy > newSize ? AllocItemCount + AllocBy : newSize;
        Items.resize(static_cast<size_t>(AllocItemCount));
        Positions.resize(static_cast<size_t>(AllocItemCount), 0);
    } else if (newSize < ItemCount && AllocItemCount - newSize > DeAllocBy) {
        DeAllocBy = std::min(2 * DeAllocBy, MaxAllocBy);
        Items.resize(static_cast<size_t>(newSize));
        Positions.resize(static_cast<size_t>(newSize));
        AllocItemCount = newSize;
    }
    ItemCount = newSize;
}

void TVOZCompressedStreamBlockHeadersArray::AppendItem(const TVOZCompressedStreamBlockHeader& Header, int64_t Pos) {
    SetSize(ItemCount + 1);
    Items[static_cast<size_t>(ItemCount - 1)] = Header;
    Positions[static_cast<size_t>(ItemCount - 1)] = Pos;
}

}  // namespace voz
