// The page storage of the memory engine: every page lives in a buffer of
// the engine memory manager, and nothing is ever written to a file.
//
// A page lent by the cache works directly on the stored buffer, so a page
// changed through the cache is changed in the storage at once; a commit
// has nothing to copy. Page numbers are handed out lowest free first, so
// the number of a removed page comes back before any higher one; a freed
// number keeps its buffer until the manager goes, and is cleared when it
// is handed out again.
//
// Stream form (SaveToStream / LoadFromStream), little-endian: allocated
// page count (Int32), last allocated page number (Int32), growth step
// (Int32), page size (16 bits), page header size (16 bits), pages in use
// (Int32), the page map in the bits array's stream form, then one buffer
// of page-size bytes for every allocated page number, page 0 first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/page/VOZPageManager.h"

namespace voz {

class TVOZMemoryPageManager : public TVOZPageManager {
public:
    // 4096-byte pages without a header, no page yet.
    TVOZMemoryPageManager();
    ~TVOZMemoryPageManager() override;

    // Loading checks every figure against the others and against what the
    // stream holds before anything is replaced; a stream that contradicts
    // itself raises the read error of the figure concerned and leaves the
    // manager as it was. Only a manager whose pages nobody holds may load.
    void LoadFromStream(TVOZStream* Stream) override;
    void SaveToStream(TVOZStream* Stream) override;
    // 20037 when the number found is somehow still in use.
    void InternalAddPage(TVOZPage* aPage) override;
    void InternalRemovePage(int32_t PageNo) override;
    // 10392 for a number not in use.
    bool InternalReadPage(TVOZPage* aPage) override;
    // 10393 for a number not in use.
    void InternalWritePage(TVOZPage* aPage) override;

    // Whether the number is in use.
    bool IsPageAllocated(int32_t PageNo) const;
    // The stored buffer of a number in use (the one a lent page works on).
    uint8_t* StoredBuffer(int32_t PageNo) const;
    int32_t AllocatedPageCount() const { return FAllocatedPageCount; }
    int32_t GetLastAllocatedPageNo() const { return LastAllocatedPageNo; }
    int32_t AllocateBy() const { return FAllocateBy; }

private:
    struct BufferFree {
        void operator()(uint8_t* p) const noexcept;
    };
    using TPageBuffer = std::unique_ptr<uint8_t, BufferFree>;
    static TPageBuffer NewBuffer(int32_t Size);
    // Grows the buffer array to Count entries of zero-filled buffers.
    void GrowBuffers(size_t Count);
    // The cache may still hold pages that point at the stored buffers.
    void DropCachedPages();

    TVOZBitsArray FAllocatedPageMap;
    int32_t FAllocatedPageCount = 0;
    int32_t FAllocateBy = 50;
    // The highest number handed out (0 before the first).
    int32_t LastAllocatedPageNo = 0;
    std::vector<TPageBuffer> FDataPtrs;
};

}  // namespace voz
