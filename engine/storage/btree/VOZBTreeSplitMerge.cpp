// Splitting a page that overflows and merging a page that underflows, for
// leaves and nodes alike. The root keeps its page number: it splits into
// two new children and becomes a node over them.

#include <cassert>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// A child page number in the stored form of a node reference.
struct NodeReference {
    explicit NodeReference(int32_t PageNo) { rtl::StoreI32(Bytes, PageNo); }
    uint8_t Bytes[btreepage::NodeReferenceSize];
};

}  // namespace

void TVOZBTreePageController::GetParent(int32_t SessionID, TVOZKeyPath& KeyPath,
                                        std::unique_ptr<TVOZBTreePage>& Parent) {
    KeyPath.DecLevel();
    const int32_t parentNo = KeyPath.GetCurrentPageNo();
    if (parentNo == FPage->PageNo()) throw EVOZException::Fmt(err::E20035, parentNo);
    FPage->GetIndexPage(SessionID, parentNo, Parent);
    if (Parent->IsLeaf()) throw EVOZException::Fmt(err::E20004, parentNo);
}

namespace {

// A level link that names the page itself, or both links naming one page,
// would make a split or merge change the page through its own neighbour.
void CheckLinks(const TVOZBTreePage& Page) {
    const int32_t left = Page.LeftPageNo(), right = Page.RightPageNo();
    if (left == Page.PageNo() || right == Page.PageNo()) throw EVOZException::Fmt(err::E20035, Page.PageNo());
    if (left != -1 && left == right) throw EVOZException::Fmt(err::E20035, left);
}

}  // namespace

void TVOZBTreePageController::Split(int32_t SessionID, TVOZKeyPath& KeyPath, int32_t InsertedAt) {
    CheckLinks(*FPage);
    if (FPage->IsRoot())
        RootSplit(SessionID, KeyPath);
    else
        NonRootSplit(SessionID, KeyPath, InsertedAt);
    // The insert that overflowed the page grew its buffer; what is left
    // fits a page's buffer again.
    FPage->FitPageBuffer();
}

void TVOZBTreePageController::RootSplit(int32_t SessionID, TVOZKeyPath&) {
    TVOZBTreePageHold a(*FPage), b(*FPage);
    FPage->AddIndexPage(SessionID, a.Ptr());
    FPage->AddIndexPage(SessionID, b.Ptr());
    const int32_t count = FPage->EntryCount();
    const int32_t half = count / 2;
    a->CopyFrom(*FPage, 0, half);
    b->CopyFrom(*FPage, half, count - half);
    a->SetIsRoot(false);
    b->SetIsRoot(false);
    a->SetRightPageNo(b->PageNo());
    b->SetLeftPageNo(a->PageNo());
    a->SetIsDirty(true);
    b->SetIsDirty(true);

    FPage->SetIsLeaf(false);
    FPage->SetEntryCount(0);
    InsertEntry(nullptr, NodeReference(a->PageNo()).Bytes, 0);
    InsertEntry(b->GetPKey(0), NodeReference(b->PageNo()).Bytes, 1);
    FPage->SetIsDirty(true);
}

int32_t TVOZBTreePageController::SplitPoint(int32_t InsertedAt) {
    const int32_t count = FPage->EntryCount();
    if (InsertedAt < 1 || InsertedAt >= count) return count / 2;
    // An append at the right edge moves only the new entry: the next
    // appends fill the new page, and this one stays full.
    if (FPage->RightPageNo() == -1 && InsertedAt == count - 1) return count - 1;
    // A leaf whose entries before the new one are all of its key, the new
    // one placed right after them, holds the run of a key that grows at its
    // end (records come in ascending order): the entries before it get no
    // more of it. The leaf keeps them and the new entry, to be filled by
    // the next entries of the key, or all but the new entry when it ends
    // the leaf. Where other keys share the leaf before the new entry, they
    // may grow too, and the split stays in the middle; so it does when the
    // run is a few entries, which may be all the key ever gets.
    if (FPage->IsLeaf() && 4 * (InsertedAt + 1) >= count && CompareKeys(false, -1, GetPKey(0), InsertedAt) == 0) {
        if (InsertedAt == count - 1) return count - 1;
        if (CompareKeys(false, -1, GetPKey(InsertedAt), InsertedAt + 1) != 0) return InsertedAt + 1;
    }
    // Anywhere else the entries to come may land on either side, so both
    // get room.
    return count / 2;
}

void TVOZBTreePageController::NonRootSplit(int32_t SessionID, TVOZKeyPath& KeyPath, int32_t InsertedAt) {
    TVOZBTreePageHold right(*FPage), neighbour(*FPage), parent(*FPage);
    FPage->AddIndexPage(SessionID, right.Ptr());
    const int32_t count = FPage->EntryCount();
    const int32_t half = SplitPoint(InsertedAt);
    assert(half > 0 && half < count);
    right->CopyFrom(*FPage, half, count - half);
    right->SetRightPageNo(FPage->RightPageNo());
    right->SetLeftPageNo(FPage->PageNo());
    right->SetIsDirty(true);
    if (right->RightPageNo() != -1) {
        FPage->GetIndexPage(SessionID, right->RightPageNo(), neighbour.Ptr());
        neighbour->SetLeftPageNo(right->PageNo());
        neighbour->SetIsDirty(true);
    }
    FPage->SetRightPageNo(right->PageNo());
    FPage->SetEntryCount(static_cast<uint16_t>(half));
    FPage->SetIsDirty(true);

    // The new page's entry 0 is the first key of its subtree (on a node
    // it was a separator of this page).
    GetParent(SessionID, KeyPath, parent.Ptr());
    parent->InsertNodeEntry(SessionID, right->GetPKey(0), NodeReference(right->PageNo()).Bytes, KeyPath);
    parent->SetIsDirty(true);
    KeyPath.IncLevel();
}

bool TVOZBTreePageController::TryMerge(int32_t SessionID, TVOZKeyPath& KeyPath) {
    if (FPage->IsRoot()) return false;
    CheckLinks(*FPage);
    const int32_t left = FPage->LeftPageNo(), right = FPage->RightPageNo();
    if (left != -1 && TryMergeWithPage(SessionID, left, KeyPath)) return true;
    return right != -1 && TryMergeWithPage(SessionID, right, KeyPath);
}

bool TVOZBTreePageController::TryMergeWithPage(int32_t SessionID, int32_t PageNo, TVOZKeyPath& KeyPath) {
    TVOZBTreePageHold other(*FPage);
    FPage->GetIndexPage(SessionID, PageNo, other.Ptr());
    if (other->IsLeaf() != FPage->IsLeaf() || other->IsRoot()) throw EVOZException::Fmt(err::E20004, PageNo);
    if (!CanMergeWithPage(*other)) return false;
    if (PageNo == FPage->LeftPageNo())
        MergeWithLeftPage(SessionID, *other, KeyPath);
    else
        MergeWithRightPage(SessionID, *other, KeyPath);
    FPage->RemoveIndexPage(SessionID, FPage->PageNo());
    return true;
}

void TVOZBTreePageController::MergeWithLeftPage(int32_t SessionID, TVOZBTreePage& LeftPage, TVOZKeyPath& KeyPath) {
    TVOZBTreePageHold neighbour(*FPage), parent(*FPage);
    if (FPage->RightPageNo() != -1) {
        FPage->GetIndexPage(SessionID, FPage->RightPageNo(), neighbour.Ptr());
        neighbour->SetLeftPageNo(FPage->LeftPageNo());
        neighbour->SetIsDirty(true);
    }
    GetParent(SessionID, KeyPath, parent.Ptr());
    // This page's entry 0 stops being first: its key must separate.
    if (!FPage->IsLeaf() && FPage->EntryCount() > 0) FPage->GetFirstKey(SessionID, GetPKey(0));
    LeftPage.AppendFrom(*FPage, 0, FPage->EntryCount());
    LeftPage.SetRightPageNo(FPage->RightPageNo());
    LeftPage.SetIsDirty(true);
    parent->DeleteNodeEntry(SessionID, KeyPath, true);
}

void TVOZBTreePageController::MergeWithRightPage(int32_t SessionID, TVOZBTreePage& RightPage,
                                                 TVOZKeyPath& KeyPath) {
    TVOZBTreePageHold parent(*FPage);
    if (FPage->LeftPageNo() != -1) {
        TVOZBTreePageHold neighbour(*FPage);
        FPage->GetIndexPage(SessionID, FPage->LeftPageNo(), neighbour.Ptr());
        neighbour->SetRightPageNo(FPage->RightPageNo());
        neighbour->SetIsDirty(true);
    }
    GetParent(SessionID, KeyPath, parent.Ptr());
    // The right page's entry 0 stops being first: its key must separate.
    if (!RightPage.IsLeaf() && RightPage.EntryCount() > 0) RightPage.GetFirstKey(SessionID, RightPage.GetPKey(0));
    RightPage.InsertFrom(*FPage, 0, FPage->EntryCount());
    RightPage.SetLeftPageNo(FPage->LeftPageNo());
    RightPage.SetIsDirty(true);
    parent->DeleteNodeEntry(SessionID, KeyPath, false);
}

}  // namespace voz
