// The node controller's searches: which children may hold what is looked
// for, trying them in order, and the first and last entries of a subtree.

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBTreePage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// A zeroed buffer of Size bytes for one comparison, in the object itself
// when it is small (a search comparing with a child's first entry does so
// at every equal key), from the engine heap when not.
class TScratch {
public:
    explicit TScratch(int32_t Size) {
        const size_t size = static_cast<size_t>(std::max<int32_t>(Size, 1));
        if (size <= sizeof(FLocal)) {
            std::memset(FLocal, 0, size);
            FBuffer = FLocal;
        } else {
            FBuffer = static_cast<uint8_t*>(MemoryManager().AllocMem(static_cast<int32_t>(size)));
        }
    }
    ~TScratch() {
        if (FBuffer != FLocal) MemoryManager().FreeAndNillMem(FBuffer);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    uint8_t* get() const { return FBuffer; }

private:
    uint8_t FLocal[64];
    uint8_t* FBuffer;
};

}  // namespace

int32_t TVOZBTreeNodeController::ChildPageNo(int32_t i) const {
    if (i < 0 || i >= FPage->EntryCount()) throw EVOZException::Fmt(err::E20004, FPage->PageNo());
    return rtl::LoadI32(GetPReference(i));
}

void TVOZBTreeNodeController::GetEdgeEntry(int32_t SessionID, bool Last, uint8_t* Key, uint8_t* Reference) {
    if (FPage->EntryCount() == 0) throw EVOZException::Fmt(err::E20004, FPage->PageNo());
    int32_t pageNo = ChildPageNo(Last ? FPage->EntryCount() - 1 : 0);
    // Down one page per level; a chain of nodes longer than a path can
    // record is a cycle of a damaged file.
    for (int32_t level = 1;; ++level) {
        if (level >= MaxKeyPathLevels) throw EVOZException::Fmt(err::E20035, pageNo);
        TVOZBTreePageHold child(*FPage);
        FPage->GetIndexPage(SessionID, pageNo, child.Ptr());
        if (child->IsLeaf()) {
            if (Last)
                child->LeafController().GetLastEntry(SessionID, Key, Reference);
            else
                child->LeafController().GetFirstEntry(SessionID, Key, Reference);
            return;
        }
        TVOZBTreeNodeController& node = child->NodeController();
        if (child->EntryCount() == 0) throw EVOZException::Fmt(err::E20004, pageNo);
        pageNo = node.ChildPageNo(Last ? child->EntryCount() - 1 : 0);
    }
}

void TVOZBTreeNodeController::GetFirstKey(int32_t SessionID, uint8_t* Key) {
    GetEdgeEntry(SessionID, false, Key, nullptr);
}
void TVOZBTreeNodeController::GetLastKey(int32_t SessionID, uint8_t* Key) {
    GetEdgeEntry(SessionID, true, Key, nullptr);
}
void TVOZBTreeNodeController::GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
    GetEdgeEntry(SessionID, false, Key, Reference);
}
void TVOZBTreeNodeController::GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
    GetEdgeEntry(SessionID, true, Key, Reference);
}

int32_t TVOZBTreeNodeController::CompareEntries(bool, int32_t SessionID, const uint8_t* Key1,
                                                const uint8_t* Reference1, int32_t Entry2Index) {
    TVOZBTreeKeyRef* ref = GetKeyRef();
    TScratch key(ref->FShortKeySize), reference(ref->FReferenceSize);
    {
        TVOZBTreePageHold child(*FPage);
        FPage->GetIndexPage(SessionID, ChildPageNo(Entry2Index), child.Ptr());
        child->GetFirstEntry(SessionID, key.get(), reference.get());
    }
    // Full keys are always allowed here: one exact entry is being placed.
    const int32_t cmp = ref->CompareShortKeys(Key1, key.get(), true, SessionID, Reference1, reference.get());
    if (cmp != 0) return cmp;
    return TVOZBTreeKeyRef::CompareReferences(Reference1, reference.get(), ref->FReferenceSize);
}

bool TVOZBTreeNodeController::GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position) {
    if (FPage->EntryCount() == 0) return false;
    TVOZBTreePageHold child(*FPage);
    FPage->GetIndexPage(SessionID, ChildPageNo(0), child.Ptr());
    Position.AddItem(FPage->PageNo(), 0, FPage->EntryCount());
    return child->GetFirstPosition(SessionID, Position);
}

bool TVOZBTreeNodeController::GetLastPosition(int32_t SessionID, TVOZKeyPath& Position) {
    const int32_t count = FPage->EntryCount();
    if (count == 0) return false;
    TVOZBTreePageHold child(*FPage);
    FPage->GetIndexPage(SessionID, ChildPageNo(count - 1), child.Ptr());
    Position.AddItem(FPage->PageNo(), count - 1, count);
    return child->GetLastPosition(SessionID, Position);
}

void TVOZBTreeNodeController::GetChildPagesToCheck(int32_t SessionID, const uint8_t* Key,
                                                   TVOZSearchCondition Condition, int32_t& StartEntryNo,
                                                   int32_t& EndEntryNo) {
    const int32_t count = FPage->EntryCount();
    StartEntryNo = 0;
    EndEntryNo = count - 1;
    if (!Key || Condition == scNone || count == 0) return;
    TVOZKeyPathPosition pt = kppUnknown;
    const auto search = [&](TVOZKeySearchType type) {
        return static_cast<int32_t>(GetKeyPosition(false, SessionID, Key, nullptr, 1, &pt, type));
    };
    // Keys equal to a separator may also end the child to its left: ranges
    // that start at a key start one child to the left of it.
    //
    // Where the tree cuts key parts, separators are prefixes: a key that
    // ties with them may lie before or after any key under them. The first
    // greater and the last lower key are then looked for under every
    // separator that ties, as for greater-or-equal and lower-or-equal.
    const bool cut = GetKeyRef()->FShortKeySize != GetKeyRef()->FFullKeySize;
    if (cut && Condition == scGreater) Condition = scGreaterEqual;
    if (cut && Condition == scLower) Condition = scLowerEqual;
    switch (Condition) {
        case scEqual: {
            const int32_t p = search(kstFirst);
            if (pt == kppOnKey) {
                StartEntryNo = p - 1;
                EndEntryNo = search(kstLast);
            } else {
                StartEntryNo = p - 1;
                EndEntryNo = StartEntryNo;
            }
            break;
        }
        case scLower:
            EndEntryNo = search(kstFirst) - 1;
            break;
        case scGreater: {
            const int32_t p = search(kstLast);
            StartEntryNo = pt == kppBeforeKey ? p - 1 : p;
            break;
        }
        case scLowerEqual: {
            const int32_t p = search(kstLast);
            EndEntryNo = pt == kppBeforeKey ? p - 1 : p;
            break;
        }
        case scGreaterEqual:
            StartEntryNo = search(kstFirst) - 1;
            break;
        case scNone:
            break;
    }
    StartEntryNo = std::clamp(StartEntryNo, int32_t(0), count - 1);
    EndEntryNo = std::clamp(EndEntryNo, int32_t(0), count - 1);
}

bool TVOZBTreeNodeController::FindEntryOnOneOfPages(int32_t SessionID, int32_t StartEntryNo, int32_t EndEntryNo,
                                                    const uint8_t* Key, const uint8_t* Reference,
                                                    TVOZKeyPath& Position) {
    const int32_t step = EndEntryNo >= StartEntryNo ? 1 : -1;
    for (int32_t i = StartEntryNo;; i += step) {
        TVOZBTreePageHold child(*FPage);
        FPage->GetIndexPage(SessionID, ChildPageNo(i), child.Ptr());
        Position.AddItem(FPage->PageNo(), i, FPage->EntryCount());
        if (child->FindEntry(SessionID, Key, Reference, Position)) return true;
        Position.DeleteLastItem();
        if (i == EndEntryNo) return false;
    }
}

bool TVOZBTreeNodeController::FindByConditionOnOneOfPages(int32_t SessionID, bool First, int32_t StartEntryNo,
                                                          int32_t EndEntryNo, const uint8_t* Key,
                                                          TVOZSearchCondition Operator, TVOZKeyPath& Position) {
    const int32_t step = EndEntryNo >= StartEntryNo ? 1 : -1;
    for (int32_t i = StartEntryNo;; i += step) {
        TVOZBTreePageHold child(*FPage);
        FPage->GetIndexPage(SessionID, ChildPageNo(i), child.Ptr());
        Position.AddItem(FPage->PageNo(), i, FPage->EntryCount());
        if (child->FindByCondition(SessionID, First, Key, Operator, Position)) return true;
        Position.DeleteLastItem();
        if (i == EndEntryNo) return false;
    }
}

bool TVOZBTreeNodeController::FindEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                        TVOZKeyPath& Position) {
    if (FPage->EntryCount() == 0) return false;
    int32_t start = 0, end = 0;
    GetChildPagesToCheck(SessionID, Key, scEqual, start, end);
    return FindEntryOnOneOfPages(SessionID, start, end, Key, Reference, Position);
}

bool TVOZBTreeNodeController::FindByCondition(int32_t SessionID, bool First, const uint8_t* Key,
                                              TVOZSearchCondition Operator, TVOZKeyPath& Position) {
    if (FPage->EntryCount() == 0) return false;
    int32_t start = 0, end = 0;
    GetChildPagesToCheck(SessionID, Key, Operator, start, end);
    // The last match is looked for from the right.
    return First ? FindByConditionOnOneOfPages(SessionID, true, start, end, Key, Operator, Position)
                 : FindByConditionOnOneOfPages(SessionID, false, end, start, Key, Operator, Position);
}

}  // namespace voz
