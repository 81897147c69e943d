// Page images in a map, standing for the database file, for tests of the
// layers that see only the abstract page manager (B-trees, page indexes,
// the table engine core). Page numbers count up from `next` and are never
// reused; `added` counts the pages handed out.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/storage/VOZPage.h"

namespace voztest {

class MemoryPages : public voz::TVOZPageManager {
public:
    explicit MemoryPages(uint16_t pageSize = 512, int32_t firstPageNo = 1) : next(firstPageNo) {
        FPageSize = pageSize;
        FPageHeaderSize = voz::diskpage::HeaderSize;
        FPageDataSize = static_cast<uint16_t>(pageSize - voz::diskpage::HeaderSize);
    }
    // Lets go of every cached page no one holds, as a commit in another
    // process makes an open do.
    using voz::TVOZPageManager::ForgetCleanPages;
    // Page buffers from the cache's pool, as a file's manager takes them.
    using voz::TVOZPageManager::UseBufferPool;
    void InternalAddPage(voz::TVOZPage* aPage) override {
        aPage->SetPageNo(next++);
        aPage->AllocPageBuffer();
        storage[aPage->PageNo()].assign(PageSize(), 0);
        ++added;
    }
    // Counts the look-ups, so that a test sees which takes skip them.
    voz::TVOZPageHandle GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType,
                                bool SynchronizeAllowed) override {
        ++gets;
        return voz::TVOZPageManager::GetPage(SessionID, PageNo, PageType, SynchronizeAllowed);
    }
    void InternalRemovePage(int32_t PageNo) override { storage.erase(PageNo); }
    bool InternalReadPage(voz::TVOZPage* aPage) override {
        auto it = storage.find(aPage->PageNo());
        if (it == storage.end()) return false;
        if (!aPage->PageBuffer()) aPage->AllocPageBuffer();
        std::memcpy(aPage->PageBuffer(), it->second.data(), PageSize());
        return true;
    }
    void InternalWritePage(voz::TVOZPage* aPage) override {
        storage[aPage->PageNo()].assign(aPage->PageBuffer(), aPage->PageBuffer() + PageSize());
    }

    std::map<int32_t, std::vector<uint8_t>> storage;
    int32_t next;
    int32_t added = 0;
    int64_t gets = 0;
};

}  // namespace voztest
