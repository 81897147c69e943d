// The in-memory copy of one stored BLOB value of a disk table that a record
// buffer refers to (the BLOB cache entry): the stored bytes (the compressed
// block chain), their block count and the plain size. Entries live in the
// process's BLOB cache (core/VOZBlobCache.h), whose handles a memory-form
// record keeps and which never hands out a handle twice.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/core/VOZBlobCache.h"

namespace voz {

struct TVOZBlobDataFree {
    void operator()(uint8_t* p) const noexcept;
};
using TVOZBlobData = std::unique_ptr<uint8_t, TVOZBlobDataFree>;

struct TVOZDiskBLOBCache : public TVOZCachedBlob {
    int32_t NumBlocks = 0;
    int64_t UncompressedSize = 0;
    // Changed through a stream: must be written when the record is stored.
    bool Modified = false;
    // The stored bytes, from the engine memory manager; none when empty.
    TVOZBlobData BlobData;
    int64_t BlobSize = 0;

    // Size bytes copied from Source, or zeroed when Source is nil (none
    // when Size is 0).
    void SetData(const uint8_t* Source, int64_t Size);
    void ClearData();
    // Takes over everything Other holds; Other is left empty.
    void TakeFrom(TVOZDiskBLOBCache& Other);
};

}  // namespace voz
