/*
 * Handles a page object's own memory and its page buffer. The object comes from the heap or from a
 * buffer pool. Its destroying delete returns it to whichever one LObjectStore names. The page
 * buffer is borrowed, a memory manager block, or one of the manager's pool buffers; FOwnBuffer and
 * FPooledBuffer tell these apart, and FreeAndNilPageBuffer releases each to its source.
 * EnlargePageBuffer moves a buffer into an owned block, and FitPageBuffer moves such a block back
 * into a page-sized buffer once it is no longer needed.
 */
#include "engine/storage/page/VOZPage.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/page/VOZPageManager.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZPage

TVOZPage::TVOZPage(TVOZPageManager* PageManager) : LPageManager(PageManager) {
    // Holds the layout the header describes: moving LPageManager past the first HotBytes, or
    // putting any field before FPageNo, stops the build.
    static_assert(offsetof(TVOZPage, LPageManager) + sizeof(LPageManager) <= HotBytes && offsetof(TVOZPage, FPageNo) == 0,
                  "the fields a lending touches outside the object's first line");
}

TVOZPage::~TVOZPage() { FreeAndNilPageBuffer(); }

void* TVOZPage::operator new(size_t Bytes) { return ::operator new(Bytes); }

void* TVOZPage::operator new(size_t Bytes, TVOZPageBufferPool& Store) {
    // The object must fit one buffer, and because buffers are cut one after another from a page
    // boundary, a size that is a multiple of the alignment keeps every buffer aligned for the
    // object.
    assert(Bytes <= Store.BufferSize() && Store.BufferSize() % alignof(TVOZPage) == 0);
    (void)Bytes;
    // Every field has an initializer that the constructor runs, so the buffer's old bytes need no
    // clearing.
    return Store.TakeUncleared();
}

void TVOZPage::operator delete(void* Memory, TVOZPageBufferPool& Store) noexcept {
    Store.GiveBack(static_cast<uint8_t*>(Memory));
}

void TVOZPage::operator delete(TVOZPage* Page, std::destroying_delete_t) noexcept {
    // Read before the destructor runs, since the object's fields are gone after it.
    TVOZPageBufferPool* const store = Page->LObjectStore;
    Page->~TVOZPage();
    if (store)
        store->GiveBack(reinterpret_cast<uint8_t*>(Page));
    else
        ::operator delete(Page);
}

uint16_t TVOZPage::PageSize() const { return LPageManager->PageSize(); }
uint16_t TVOZPage::PageHeaderSize() const { return LPageManager->PageHeaderSize(); }
uint16_t TVOZPage::PageDataSize() const { return LPageManager->PageDataSize(); }
uint8_t* TVOZPage::PageData() const { return FPageBuffer ? FPageBuffer + PageHeaderSize() : nullptr; }

void TVOZPage::SetPageBuffer(uint8_t* Value, bool Own) {
    // The early return keeps FOwnBuffer true: with it false, FreeAndNilPageBuffer would only drop
    // the pointer and the buffer would never reach the pool again.
    if (Value && FPageBuffer == Value && FPooledBuffer) {
        // The pool's buffer stays the page's own, to be given back there.
        assert(Own && "a page's pooled buffer lent to it as a borrowed one");
        return;
    }
    // The same pointer given again is kept as it is, not freed under its new holder.
    if (FPageBuffer != Value) FreeAndNilPageBuffer();
    FPageBuffer = Value;
    FOwnBuffer = Own;
}

void TVOZPage::AllocPageBuffer() {
    FreeAndNilPageBuffer();
    // The manager sets FPooledBuffer to tell whether the buffer came from its pool, which decides
    // where FreeAndNilPageBuffer returns it.
    FPageBuffer = LPageManager->TakeZeroedBuffer(FPooledBuffer);
    FOwnBuffer = true;
    InitHeader();
}

void TVOZPage::TakeBufferForRead() {
    FreeAndNilPageBuffer();
    FPageBuffer = LPageManager->TakeBufferForRead(FPooledBuffer);
    FOwnBuffer = true;
}

void TVOZPage::InitHeader() {
    // A page whose header area is smaller than a disk header has no disk header, so it is left
    // untouched.
    if (!FPageBuffer || PageHeaderSize() < diskpage::HeaderSize) return;
    uint8_t* h = FPageBuffer;
    std::memset(h, 0, diskpage::HeaderSize);
    std::memcpy(h + diskpage::Signature, "VOZP", 4);
    rtl::StoreI32(h + diskpage::State, 0);
    rtl::StoreU16(h + diskpage::PageType, 0);
    rtl::StoreI32(h + diskpage::NextPageNo, -1);
    rtl::StoreU32(h + diskpage::CRC32, 0);
    rtl::StoreI32(h + diskpage::ObjectID, -1);
    rtl::StoreI32(h + diskpage::RecordIDPageNo, -1);
    rtl::StoreU16(h + diskpage::RecordIDPageItemNo, 0);
}

void TVOZPage::ClearPageBuffer() {
    if (FPageBuffer) std::memset(FPageBuffer, 0, PageSize());
}

void TVOZPage::FreeAndNilPageBuffer() {
    if (!FPageBuffer) return;
    if (FOwnBuffer && FPooledBuffer) {
        uint8_t* buffer = FPageBuffer;
        FPageBuffer = nullptr;
        // Cleared so that a later buffer from the memory manager is not sent to the pool.
        FPooledBuffer = false;
        LPageManager->GiveBackBuffer(buffer);
    } else if (FOwnBuffer) {
        MemoryManager().FreeAndNillMem(FPageBuffer);
    } else {
        FPageBuffer = nullptr;
    }
}

void TVOZPage::EnlargePageBuffer(int32_t NewSize) {
    if (!FPageBuffer) throw EVOZException(err::E20038);
    if (NewSize < PageSize()) throw EVOZException(err::E20039);
    if (FOwnBuffer && !FPooledBuffer) {
        MemoryManager().ReallocMem(FPageBuffer, NewSize);
    } else {
        // A borrowed buffer, or one of the pool's, which are all PageSize
        // bytes: the page moves into a block of its own.
        auto* owned = static_cast<uint8_t*>(MemoryManager().AllocMem(NewSize));
        // Only PageSize bytes are copied, because the old buffer holds no more; the bytes beyond
        // that are left as allocated.
        std::memcpy(owned, FPageBuffer, PageSize());
        FreeAndNilPageBuffer();
        FPageBuffer = owned;
        FOwnBuffer = true;
    }
}

void TVOZPage::FitPageBuffer() {
    // Only an owned, non-pooled block larger than a page qualifies, for example one enlarged to
    // twice PageSize for a split.
    if (!FPageBuffer || !FOwnBuffer || FPooledBuffer || MemoryManager().GetMemoryBufferSize(FPageBuffer) <= PageSize())
        return;
    bool pooled = false;
    uint8_t* fitted = nullptr;
    try {
        fitted = LPageManager->TakeBufferForRead(pooled);
    } catch (...) {
        // Only a shrink, asked for after the change it follows is done: the
        // grown buffer serves on rather than the change being reported as
        // failed.
        return;
    }
    std::memcpy(fitted, FPageBuffer, PageSize());
    MemoryManager().FreeAndNillMem(FPageBuffer);
    FPageBuffer = fitted;
    // FOwnBuffer stays true; FPooledBuffer follows where the new buffer came from.
    FPooledBuffer = pooled;
}

int32_t TVOZPage::HeaderState() const { return rtl::LoadI32(FPageBuffer + diskpage::State); }
void TVOZPage::SetHeaderState(int32_t Value) { rtl::StoreI32(FPageBuffer + diskpage::State, Value); }
uint16_t TVOZPage::HeaderPageType() const { return rtl::LoadU16(FPageBuffer + diskpage::PageType); }
void TVOZPage::SetHeaderPageType(uint16_t Value) { rtl::StoreU16(FPageBuffer + diskpage::PageType, Value); }

void TVOZPage::Synchronize() {
    if (!LPageManager->MultiUser()) return;
    const int32_t NewState = LPageManager->InternalReadPageState(FPageNo);
    const bool hasHeader = FPageBuffer && PageHeaderSize() >= diskpage::HeaderSize;
    // When the state matches, or the page was deleted, only State is written back. Any other
    // state, or a page with no header to compare, means the whole page is read again.
    if (hasHeader && (NewState == DELETED_PAGE_STATE || NewState == HeaderState()))
        SetHeaderState(NewState);
    else
        LPageManager->InternalReadPage(this);
}

bool TVOZPage::GetTableState(int32_t SessionID, int32_t& TableState) const {
    int32_t TableID = 0;
    return GetTableState(SessionID, TableState, TableID);
}

bool TVOZPage::GetTableState(int32_t SessionID, int32_t& TableState, int32_t& TableID) const {
    // Offset by two, so SessionID -2 uses slot 0 and -1 uses slot 1; anything lower, or beyond the
    // vector, answers false.
    const int64_t index = int64_t(SessionID) + 2;
    if (index < 0 || index >= static_cast<int64_t>(FTableStates.size())) return false;
    const TVOZPageTableStateInfo& tag = FTableStates[static_cast<size_t>(index)];
    TableState = tag.TableState;
    TableID = tag.TableID;
    return tag.IsTableStateValueAssigned;
}

void TVOZPage::SetTableState(int32_t SessionID, int32_t TableState, int32_t TableID) {
    const int64_t index = int64_t(SessionID) + 2;
    if (index < 0) return;  // no such session
    // New slots are default-constructed as unassigned, so GetTableState answers false for them
    // until they are set.
    if (index >= static_cast<int64_t>(FTableStates.size())) FTableStates.resize(static_cast<size_t>(index) + 1);
    FTableStates[static_cast<size_t>(index)] = {TableState, true, TableID};
}

}  // namespace voz
