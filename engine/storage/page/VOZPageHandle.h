// The move-only handle of a page lent by the cache.
#pragma once

namespace voz {

class TVOZPage;
class TVOZPageManager;

// A page lent by the cache. The handle gives the page back when it is
// destroyed or reset, so no way out of a caller can keep a page in use;
// moving the handle moves that duty with it.
class TVOZPageHandle {
public:
    TVOZPageHandle() noexcept = default;
    // Takes over the give-back of a page the manager lent.
    TVOZPageHandle(TVOZPageManager* Manager, TVOZPage* Page) noexcept : LManager(Manager), LPage(Page) {}
    // Inline, as Release: a handle is made, moved and emptied at every page
    // a tree operation visits.
    TVOZPageHandle(TVOZPageHandle&& Other) noexcept : LManager(Other.LManager), LPage(Other.LPage) {
        Other.LPage = nullptr;
    }
    TVOZPageHandle& operator=(TVOZPageHandle&& Other) noexcept;
    TVOZPageHandle(const TVOZPageHandle&) = delete;
    TVOZPageHandle& operator=(const TVOZPageHandle&) = delete;
    // A failure to give the page back is not raised from here, where it
    // would replace an error already unwinding; Reset raises it.
    ~TVOZPageHandle() {
        if (LPage) GiveBackQuietly();
    }

    TVOZPage* Page() const noexcept { return LPage; }
    TVOZPage* operator->() const noexcept { return LPage; }
    explicit operator bool() const noexcept { return LPage != nullptr; }
    // Gives the page back now; the handle is empty afterwards.
    void Reset();
    // The caller takes over the give-back; the handle is empty afterwards.
    TVOZPage* Release() noexcept {
        TVOZPage* page = LPage;
        LPage = nullptr;
        return page;
    }

private:
    void GiveBackQuietly() noexcept;

    TVOZPageManager* LManager = nullptr;
    TVOZPage* LPage = nullptr;
};

}  // namespace voz
