/*
 * Manages the byte block of a BLOB cache entry. Blocks come from the engine memory manager and go
 * back to it through the unique_ptr deleter. SetData always drops the old block before making a
 * new one, and TakeFrom moves a whole entry so that Other ends empty.
 */
#include "engine/storage/disk/VOZDiskBlobCache.h"

#include <cstring>

#include "engine/foundation/VOZMemory.h"

namespace voz {

void TVOZBlobDataFree::operator()(uint8_t* p) const noexcept {
    // The operator is noexcept, so an exception escaping it would end the process; any failure of
    // the free is therefore swallowed here.
    try {
        MemoryManager().FreeAndNillMem(p);
    } catch (...) {
        // A damaged guard of our own block: nothing useful to do here.
    }
}

void TVOZDiskBLOBCache::SetData(const uint8_t* Source, int64_t Size) {
    ClearData();
    if (Size <= 0) return;
    // The block is owned by a unique_ptr before the copy, so it is freed again if anything below
    // fails.
    TVOZBlobData block(static_cast<uint8_t*>(MemoryManager().AllocMem(Size)));
    if (Source) std::memcpy(block.get(), Source, static_cast<size_t>(Size));
    BlobData = std::move(block);
    BlobSize = Size;
}

void TVOZDiskBLOBCache::ClearData() {
    BlobData.reset();
    BlobSize = 0;
}

void TVOZDiskBLOBCache::TakeFrom(TVOZDiskBLOBCache& Other) {
    NumBlocks = Other.NumBlocks;
    UncompressedSize = Other.UncompressedSize;
    Modified = Other.Modified;
    BlobData = std::move(Other.BlobData);
    BlobSize = Other.BlobSize;
    Other.NumBlocks = 0;
    Other.UncompressedSize = 0;
    Other.Modified = false;
    Other.BlobSize = 0;
}

}  // namespace voz
