// Pieces the record index's files share; not part of the unit's interface.
#pragma once

#include <cstring>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"

namespace voz {

// Restores the key reference's compare count (all parts) and switches its
// partial compare off when an operation ends, however it ends.
class TVOZKeyRefState {
public:
    explicit TVOZKeyRefState(TVOZRecordKeyRef& KeyRef) : FKeyRef(KeyRef) {}
    ~TVOZKeyRefState() {
        FKeyRef.SetPartialCompare(nullptr, false);
        FKeyRef.SetCompareFieldCount(FKeyRef.GetPartCount());
    }
    TVOZKeyRefState(const TVOZKeyRefState&) = delete;
    TVOZKeyRefState& operator=(const TVOZKeyRefState&) = delete;

private:
    TVOZRecordKeyRef& FKeyRef;
};

template <class F>
auto TVOZBTreeRecordIndex::WithRoot(int32_t SessionID, const TVOZNativeError& Code, F&& f) {
    const int32_t rootNo = FIndexDef->RootPageNo();
    if (rootNo == -1) throw EVOZException(Code);
    TVOZBTreePage& pages = Pages();
    TVOZBTreePageHold root(pages);
    // Every search starts here: a root that is a node is lent through its
    // memo, as the inserts' descents lend the nodes they pass.
    TVOZRememberedPage& memo = FNodeMemos[static_cast<uint32_t>(rootNo) % NodeMemoCount];
    if (!pages.GetRecalledIndexPage(SessionID, memo, rootNo, root.Ptr())) {
        pages.GetIndexPage(SessionID, rootNo, root.Ptr());
        if (!root->IsLeaf()) memo = pages.IndexPageManager()->Remember(SessionID, root->Page());
    }
    return f(*root);
}

template <class F>
auto TVOZBTreeRecordIndex::WithLeaf(int32_t SessionID, int32_t PageNo, bool Peek, F&& f) {
    if (Peek) {
        TVOZBTreePagePeek leaf(Pages());
        if (leaf.Recall(SessionID, FSearchLeaf, PageNo)) return f(*leaf);
    }
    TVOZBTreePageHold leaf(Pages());
    GetLeaf(SessionID, PageNo, leaf);
    return f(*leaf);
}

// A zeroed short key buffer of the index, freed on every way out. Every
// row inserted, deleted or checked for a unique key makes one: a short key
// of up to LocalSize bytes lives in the object itself, not on the heap.
class TVOZShortKey {
public:
    explicit TVOZShortKey(const TVOZBTreeKeyRef& KeyRef) {
        const int32_t size = KeyRef.ShortKeySize();
        if (size > 0 && size <= LocalSize) {
            std::memset(FLocal, 0, static_cast<size_t>(size));
            FBuffer = FLocal;
        } else {
            FBuffer = KeyRef.AllocShortKeyBuffer();
        }
    }
    ~TVOZShortKey() {
        if (FBuffer != FLocal) TVOZBTreeKeyRef::FreeAndNilKeyBuffer(FBuffer);
    }
    TVOZShortKey(const TVOZShortKey&) = delete;
    TVOZShortKey& operator=(const TVOZShortKey&) = delete;
    uint8_t* get() const { return FBuffer; }

private:
    static constexpr int32_t LocalSize = 64;
    uint8_t FLocal[LocalSize];
    uint8_t* FBuffer;
};

// Two zeroed full key buffers of the index, freed on every way out. The
// range estimate and the merge of a range's conditions compare two keys at
// every record search: keys of up to LocalSize bytes live in the object
// itself, not on the heap.
class TVOZFullKeyPair {
public:
    explicit TVOZFullKeyPair(const TVOZBTreeKeyRef& KeyRef) {
        const int32_t size = KeyRef.FullKeySize();
        if (size > 0 && size <= LocalSize) {
            FFirst = FLocal;
            FSecond = FLocal + LocalSize;
            std::memset(FFirst, 0, static_cast<size_t>(size));
            std::memset(FSecond, 0, static_cast<size_t>(size));
        } else {
            FFirst = KeyRef.AllocFullKeyBuffer();
            FSecond = KeyRef.AllocFullKeyBuffer();
        }
    }
    ~TVOZFullKeyPair() {
        if (FFirst == FLocal) return;
        TVOZBTreeKeyRef::FreeAndNilKeyBuffer(FFirst);
        TVOZBTreeKeyRef::FreeAndNilKeyBuffer(FSecond);
    }
    TVOZFullKeyPair(const TVOZFullKeyPair&) = delete;
    TVOZFullKeyPair& operator=(const TVOZFullKeyPair&) = delete;
    uint8_t* First() const { return FFirst; }
    uint8_t* Second() const { return FSecond; }

private:
    static constexpr int32_t LocalSize = 128;
    alignas(8) uint8_t FLocal[LocalSize * 2];
    uint8_t* FFirst;
    uint8_t* FSecond;
};

}  // namespace voz
