// The BLOB values of one memory table, each in a block of its own.
//
// A pointer does not fit the 4 bytes that a memory-form record gives a
// memory table's BLOB reference, so a record holds a 32-bit handle into
// this registry instead (little-endian, in the first 4 bytes of the
// field's 10-byte slot; the other 6 are 0). Handle 0 is no block. Handles
// are handed out counting up and are not used again while the counter has
// not gone round, so a stale handle finds nothing rather than another
// value.
//
// A block (little-endian):
//    0   Int32   NumBlocks: blocks of the compressed BLOB stream
//    4   Int64   UncompressedSize
//   12   ...     the compressed BLOB stream's bytes (block size - 12)
//
// Who owns a block. A block written through a cursor is pending: only the
// cursor's record buffer refers to it, and it goes when that buffer lets
// it go (written again, cleared, cancelled). A successful insert or update
// keeps it for the stored record; from then on it belongs to that record
// alone and goes when the record replaces it (after a successful update),
// is deleted, or the table is emptied or freed. Copies of a stored record
// (cursor buffers, scratch buffers) only refer to its blocks; letting such
// a copy go never frees a stored block.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/foundation/VOZMemory.h"

namespace voz {

class TVOZFieldDef;

inline constexpr int32_t MemoryBlobHeadSize = 12;

class TVOZMemoryBlobRegistry {
public:
    TVOZMemoryBlobRegistry() = default;
    TVOZMemoryBlobRegistry(const TVOZMemoryBlobRegistry&) = delete;
    TVOZMemoryBlobRegistry& operator=(const TVOZMemoryBlobRegistry&) = delete;
    ~TVOZMemoryBlobRegistry();

    // A new pending block of Size bytes (zero-filled) and its handle.
    uint32_t Add(int64_t Size);
    // The block of a handle in use; nil otherwise.
    uint8_t* Block(uint32_t Handle) const;
    int64_t BlockSize(uint32_t Handle) const;
    bool Contains(uint32_t Handle) const { return FEntries.count(Handle) != 0; }
    bool IsPending(uint32_t Handle) const;
    // The pending block now belongs to a stored record.
    void Keep(uint32_t Handle);
    // Frees the block; nothing for a handle not in use.
    void Free(uint32_t Handle);
    // Frees every block that belongs to a stored record; pending ones stay
    // with the buffers that refer to them.
    void FreeStored();

    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    int32_t PendingCount() const;

    // The handle in a memory-form record's BLOB field (0 for none).
    static uint32_t HandleOf(const TVOZFieldDef& Def, const uint8_t* RecordBuffer);
    static void SetHandle(const TVOZFieldDef& Def, uint8_t* RecordBuffer, uint32_t Handle);

private:
    struct Entry {
        TVOZMemBlock Data;
        int64_t Size = 0;
        bool Stored = false;
    };

    std::unordered_map<uint32_t, Entry> FEntries;
    uint32_t FLastHandle = 0;
};

}  // namespace voz
