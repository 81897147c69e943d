#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZPage.h"

namespace voz_test {

using namespace voz;

// A page manager whose storage is a map of page images, standing for the
// committed state of a file that several processes may share.
class MapPageManager : public TVOZPageManager {
public:
    explicit MapPageManager(uint16_t headerSize = diskpage::HeaderSize, uint16_t pageSize = 64) {
        FPageSize = pageSize;
        FPageHeaderSize = headerSize;
        FPageDataSize = static_cast<uint16_t>(pageSize - headerSize);
    }

    // The pages' buffers from the manager's pool, as a file's manager has them.
    void PoolBuffers() { UseBufferPool(); }
    // Every cached page nobody holds leaves the cache.
    void ForgetCleanPagesNow() { ForgetCleanPages(); }
    // The page size of the storage from now on.
    void ChangePageSize(uint16_t pageSize) {
        FPageSize = pageSize;
        FPageDataSize = static_cast<uint16_t>(pageSize - FPageHeaderSize);
    }

    // Puts a committed page straight into the storage.
    void Store(int32_t no, uint8_t value, uint16_t type = ptTableRecord, int32_t state = 0) {
        std::vector<uint8_t> image(PageSize(), 0);
        if (PageHeaderSize() > 0) {
            std::memcpy(image.data(), "VOZP", 4);
            std::memcpy(image.data() + diskpage::State, &state, 4);
            std::memcpy(image.data() + diskpage::PageType, &type, 2);
        }
        image[PageHeaderSize()] = value;
        storage[no] = image;
        if (no >= next) next = no + 1;
    }
    uint8_t Stored(int32_t no) const { return storage.at(no)[PageHeaderSize()]; }

    void InternalAddPage(TVOZPage* aPage) override {
        int32_t no = next;
        if (!freeNumbers.empty()) {
            no = freeNumbers.back();
            freeNumbers.pop_back();
        } else {
            ++next;
        }
        aPage->SetPageNo(failAdd ? -1 : no);
        aPage->AllocPageBuffer();
        added.push_back(no);
    }
    void InternalRemovePage(int32_t PageNo) override {
        removed.push_back(PageNo);
        storage.erase(PageNo);
        freeNumbers.push_back(PageNo);
    }
    bool InternalReadPage(TVOZPage* aPage) override {
        ++reads;
        auto it = storage.find(aPage->PageNo());
        if (it == storage.end()) return false;
        // As a file's manager reads: into a buffer whose old bytes the read
        // overwrites.
        if (!aPage->PageBuffer()) aPage->TakeBufferForRead();
        std::memcpy(aPage->PageBuffer(), it->second.data(), PageSize());
        // As a page that fails its CRC check: the bytes are in the buffer
        // (the header with them), the data are not to be trusted.
        if (throwOnRead) throw EVOZException(30446, "Decrypt page error");
        aPage->SetReloaded(true);
        return true;
    }
    void InternalWritePage(TVOZPage* aPage) override {
        if (PageHeaderSize() > 0) aPage->SetHeaderState(aPage->HeaderState() + 1);
        storage[aPage->PageNo()].assign(aPage->PageBuffer(), aPage->PageBuffer() + PageSize());
        written.push_back(aPage->PageNo());
    }
    int32_t InternalReadPageState(int32_t PageNo) override {
        auto it = storage.find(PageNo);
        if (it == storage.end()) return DELETED_PAGE_STATE;
        int32_t state;
        std::memcpy(&state, it->second.data() + diskpage::State, 4);
        return state;
    }
    bool IsSafeNotToSyncPage(int32_t SessionID, TVOZPage* Page) override {
        return tracker ? tracker->IsSafeNotToSyncPage(SessionID, Page) : TVOZPageManager::IsSafeNotToSyncPage(SessionID, Page);
    }
    void UpdatePageTableState(int32_t SessionID, TVOZPage* Page) override {
        if (tracker) tracker->UpdatePageTableState(SessionID, Page);
    }

    std::map<int32_t, std::vector<uint8_t>> storage;
    std::vector<int32_t> freeNumbers, added, removed, written;
    int32_t next = 0;
    int reads = 0;
    bool throwOnRead = false;
    bool failAdd = false;
    TVOZDiskTablePagesCacheManager* tracker = nullptr;
};

}  // namespace voz_test
