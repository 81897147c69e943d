#include "engine/storage/page/VOZPageHandle.h"

#include <utility>

#include "engine/storage/page/VOZPageManager.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZPageHandle

TVOZPageHandle& TVOZPageHandle::operator=(TVOZPageHandle&& Other) noexcept {
    if (this != &Other) {
        TVOZPageHandle old(std::move(*this));
        LManager = Other.LManager;
        LPage = Other.LPage;
        Other.LPage = nullptr;
    }
    return *this;
}

void TVOZPageHandle::GiveBackQuietly() noexcept {
    try {
        LManager->PutPage(LPage);
    } catch (...) {
        // Giving back a page that was lent does not fail but for want of
        // memory; an error here must not replace the one that is unwinding.
    }
}

void TVOZPageHandle::Reset() {
    TVOZPage* page = Release();
    if (page) LManager->PutPage(page);
}

}  // namespace voz
