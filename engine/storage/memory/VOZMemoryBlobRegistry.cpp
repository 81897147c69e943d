/*
 * Keeps a memory table's BLOB blocks in a map from a 32-bit handle to the block, its size and a
 * stored flag. Add creates pending blocks, Keep hands them to stored records, and Free and
 * FreeStored release them. HandleOf and SetHandle move the handle into and out of a record's field
 * slot.
 */
#include "engine/storage/memory/VOZMemoryBlobRegistry.h"

#include <cstring>

#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBase.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// Bytes of a BLOB field's slot after the handle.
constexpr int32_t HandleSize = 4;

}  // namespace

TVOZMemoryBlobRegistry::~TVOZMemoryBlobRegistry() = default;

uint32_t TVOZMemoryBlobRegistry::Add(int64_t Size) {
    Entry entry;
    entry.Data.reset(static_cast<uint8_t*>(MemoryManager().GetMem(Size)));
    entry.Size = Size;
    // The next handle not in use; 0 never is one.
    uint32_t handle = FLastHandle;
    // Counting starts after the last handle given and skips 0 and any handle still in the map. For
    // example, after 0xFFFFFFFF the increment wraps to 0, which is skipped, so 1 comes next unless
    // it is taken.
    do {
        ++handle;
    } while (handle == 0 || FEntries.count(handle) != 0);
    FEntries.emplace(handle, std::move(entry));
    // Because the next Add starts after this handle, a freed handle is not given out again until
    // the counter wraps.
    FLastHandle = handle;
    return handle;
}

uint8_t* TVOZMemoryBlobRegistry::Block(uint32_t Handle) const {
    auto it = FEntries.find(Handle);
    return it == FEntries.end() ? nullptr : it->second.Data.get();
}

int64_t TVOZMemoryBlobRegistry::BlockSize(uint32_t Handle) const {
    auto it = FEntries.find(Handle);
    return it == FEntries.end() ? 0 : it->second.Size;
}

bool TVOZMemoryBlobRegistry::IsPending(uint32_t Handle) const {
    auto it = FEntries.find(Handle);
    return it != FEntries.end() && !it->second.Stored;
}

void TVOZMemoryBlobRegistry::Keep(uint32_t Handle) {
    auto it = FEntries.find(Handle);
    if (it != FEntries.end()) it->second.Stored = true;
}

// Erasing an absent key does nothing, so a stale handle or 0 is harmless.
void TVOZMemoryBlobRegistry::Free(uint32_t Handle) { FEntries.erase(Handle); }

void TVOZMemoryBlobRegistry::FreeStored() {
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        // erase returns the next iterator, so the loop stays valid while removing.
        if (it->second.Stored)
            it = FEntries.erase(it);
        else
            ++it;
    }
}

int32_t TVOZMemoryBlobRegistry::PendingCount() const {
    int32_t n = 0;
    for (const auto& [handle, entry] : FEntries)
        if (!entry.Stored) ++n;
    return n;
}

uint32_t TVOZMemoryBlobRegistry::HandleOf(const TVOZFieldDef& Def, const uint8_t* RecordBuffer) {
    return rtl::LoadU32(RecordBuffer + Def.MemoryOffset());
}

void TVOZMemoryBlobRegistry::SetHandle(const TVOZFieldDef& Def, uint8_t* RecordBuffer, uint32_t Handle) {
    uint8_t* slot = RecordBuffer + Def.MemoryOffset();
    rtl::StoreU32(slot, Handle);
    // The bytes after the 4-byte handle, MemoryDataSize - 4 of them (6 in a 10-byte slot), are
    // zeroed.
    std::memset(slot + HandleSize, 0, static_cast<size_t>(Def.MemoryDataSize() - HandleSize));
}

}  // namespace voz
