// The node controller's changes: descending to the leaf of an insert or a
// delete, taking the entry of a split child, giving up the entry of a
// merged child, shrinking the tree and freeing a subtree.

#include <cassert>
#include <memory>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

struct KeyBufferFree {
    void operator()(uint8_t* p) const {
        if (p) TVOZBTreeKeyRef::FreeAndNilKeyBuffer(p);
    }
};
using KeyBufferPtr = std::unique_ptr<uint8_t, KeyBufferFree>;

// The item of KeyPath's current level, which must stand for Page.
TVOZKeyPathItem& CurrentItem(TVOZKeyPath& KeyPath, const TVOZBTreePage& Page) {
    if (KeyPath.ItemNo < 0 || KeyPath.ItemNo >= KeyPath.Count) throw EVOZException::Fmt(err::E20003, KeyPath.ItemNo);
    TVOZKeyPathItem& item = KeyPath.Items[static_cast<size_t>(KeyPath.ItemNo)];
    assert(item.PageNo == Page.PageNo());
    if (item.EntryNo < 0 || item.EntryNo >= Page.EntryCount()) throw EVOZException::Fmt(err::E20004, Page.PageNo());
    return item;
}

}  // namespace

int32_t TVOZBTreeNodeController::InsertStep(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                            TVOZKeyPath& KeyPath) {
    if (FPage->EntryCount() == 0) throw EVOZException::Fmt(err::E20004, FPage->PageNo());
    TVOZKeyPathPosition pt = kppUnknown;
    int32_t p = GetKeyPosition(false, SessionID, Key, Reference, 1, &pt, kstAny);
    if (pt == kppBeforeKey) --p;
    KeyPath.AddItem(FPage->PageNo(), p, FPage->EntryCount());
    return ChildPageNo(p);
}

void TVOZBTreeNodeController::InsertLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                              TVOZKeyPath& KeyPath) {
    const int32_t childNo = InsertStep(SessionID, Key, Reference, KeyPath);
    TVOZBTreePageHold child(*FPage);
    FPage->GetIndexPage(SessionID, childNo, child.Ptr());
    child->InsertLeafEntry(SessionID, Key, Reference, KeyPath);
}

bool TVOZBTreeNodeController::DeleteLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                              TVOZKeyPath& KeyPath) {
    if (FPage->EntryCount() == 0) return false;
    TVOZKeyPathPosition pt = kppUnknown;
    int32_t p = GetKeyPosition(false, SessionID, Key, Reference, 1, &pt, kstAny);
    if (pt == kppBeforeKey) --p;
    KeyPath.AddItem(FPage->PageNo(), p, FPage->EntryCount());
    TVOZBTreePageHold child(*FPage);
    FPage->GetIndexPage(SessionID, ChildPageNo(p), child.Ptr());
    return child->DeleteLeafEntry(SessionID, Key, Reference, KeyPath);
}

void TVOZBTreeNodeController::InsertNodeEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                              TVOZKeyPath& KeyPath) {
    const int32_t count = FPage->EntryCount();
    const int32_t position = count > 1 ? CurrentItem(KeyPath, *FPage).EntryNo + 1 : count;
    InsertEntry(Key, Reference, position);
    if (IsOverflow())
        Split(SessionID, KeyPath, position);
    else
        FPage->SetIsDirty(true);
}

void TVOZBTreeNodeController::DeleteNodeEntry(int32_t SessionID, TVOZKeyPath& KeyPath, bool MergeWithLeft) {
    const int32_t e = CurrentItem(KeyPath, *FPage).EntryNo;
    const int32_t count = FPage->EntryCount();
    // The separator above the subtree whose first key the merge changed
    // becomes that subtree's first key, read from its leaf: the key stored
    // in an entry 0 or an old separator need not be one.
    int32_t level = -1, entry = -1;
    if (MergeWithLeft) {
        // Entries went to the left neighbour. Only when the merged child was
        // this page's first does this subtree begin anew (with child 1), and
        // the separator is that of the nearest level where it is not first.
        if (e == 0 && count > 1) {
            for (int32_t l = KeyPath.ItemNo - 1; l >= 0; --l)
                if (KeyPath.Items[static_cast<size_t>(l)].EntryNo > 0) {
                    level = l;
                    entry = KeyPath.Items[static_cast<size_t>(l)].EntryNo;
                    break;
                }
        }
    } else {
        // Entries went to the front of the right neighbour: the subtree that
        // holds it, right of the nearest level where the path is not on the
        // last entry, now begins with them.
        for (int32_t l = KeyPath.ItemNo; l >= 0; --l) {
            const TVOZKeyPathItem& item = KeyPath.Items[static_cast<size_t>(l)];
            const int32_t itemCount = l == KeyPath.ItemNo ? count : item.EntryCount;
            if (item.EntryNo < itemCount - 1) {
                level = l;
                entry = item.EntryNo + 1;
                break;
            }
        }
    }
    if (level >= 0) {
        KeyBufferPtr key(GetKeyRef()->AllocShortKeyBuffer());
        if (MergeWithLeft) {
            TVOZBTreePageHold child(*FPage);
            FPage->GetIndexPage(SessionID, ChildPageNo(1), child.Ptr());
            child->GetFirstKey(SessionID, key.get());
        }
        const int32_t pageNo = KeyPath.Items[static_cast<size_t>(level)].PageNo;
        TVOZBTreePageHold other(*FPage);
        TVOZBTreePage* page = FPage;
        if (pageNo != FPage->PageNo()) {
            FPage->GetIndexPage(SessionID, pageNo, other.Ptr());
            page = other.operator->();
        }
        if (page->IsLeaf() || entry >= page->EntryCount()) throw EVOZException::Fmt(err::E20004, pageNo);
        if (!MergeWithLeft) {
            TVOZBTreePageHold child(*FPage);
            FPage->GetIndexPage(SessionID, page->NodeController().ChildPageNo(entry), child.Ptr());
            child->GetFirstKey(SessionID, key.get());
        }
        page->UpdateKey(entry, key.get());
        page->SetIsDirty(true);
    }

    DeleteEntry(e);
    FPage->SetIsDirty(true);
    if (!CanUnderflow()) return;
    if (TryMerge(SessionID, KeyPath)) return;
    if (FPage->IsRoot()) {
        if (FPage->EntryCount() == 1) {
            DecreaseTreeDepth(SessionID);
        } else if (FPage->EntryCount() == 0) {
            // Nothing left below the root: it is an empty leaf again.
            FPage->SetIsLeaf(true);
            FPage->SetIsDirty(true);
        }
    }
}

void TVOZBTreeNodeController::DecreaseTreeDepth(int32_t SessionID) {
    // A root with one child has nothing to choose: it takes the child's
    // place, as often as the child has a single child itself.
    for (int32_t level = 0; !FPage->IsLeaf() && FPage->EntryCount() == 1; ++level) {
        if (level >= MaxKeyPathLevels) throw EVOZException::Fmt(err::E20035, FPage->PageNo());
        const int32_t childNo = ChildPageNo(0);
        if (childNo == FPage->PageNo()) throw EVOZException::Fmt(err::E20035, childNo);
        TVOZBTreePageHold child(*FPage);
        FPage->GetIndexPage(SessionID, childNo, child.Ptr());
        FPage->CopyFrom(*child, 0, child->EntryCount());
        FPage->SetIsRoot(true);
        FPage->SetLeftPageNo(-1);
        FPage->SetRightPageNo(-1);
        FPage->SetIsDirty(true);
        FPage->RemoveIndexPage(SessionID, childNo);
    }
}

void TVOZBTreeNodeController::FreeAllPages(int32_t SessionID, bool KeepRootPage) {
    FreeSubtree(SessionID, KeepRootPage, 0);
}

void TVOZBTreeNodeController::FreeSubtree(int32_t SessionID, bool KeepRootPage, int32_t Level) {
    if (FPage->PageNo() == -1) return;
    if (Level >= MaxKeyPathLevels) throw EVOZException::Fmt(err::E20035, FPage->PageNo());
    for (int32_t i = 0; i < FPage->EntryCount(); ++i) {
        TVOZBTreePageHold child(*FPage);
        FPage->GetIndexPage(SessionID, ChildPageNo(i), child.Ptr());
        if (child->IsLeaf())
            child->LeafController().FreeAllPages(SessionID, KeepRootPage);
        else
            child->NodeController().FreeSubtree(SessionID, KeepRootPage, Level + 1);
    }
    if (FPage->IsRoot() && KeepRootPage) return;
    FPage->RemoveIndexPage(SessionID, FPage->PageNo());
}

}  // namespace voz
