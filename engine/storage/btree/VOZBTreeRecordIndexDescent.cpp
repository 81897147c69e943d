// The record index's descent of a search by condition, in one loop.
//
// The general search (TVOZBTreePage::FindByCondition) recurses through
// the controllers: each node gets and holds its child, tries the children
// that may hold the answer one after another and backs out of those that
// do not. A point look-up or the end of a short range almost always finds
// its entry under the first child each node tries, so this descent follows
// only that child, level after level, and leaves the rare other case to
// the general search. Nodes are read through the index's node memos
// without being lent (TVOZBTreePagePeek): a node's choice of its child asks
// the cache nothing, and the node is done with before the next page is
// asked for. Leaves whose keys compare in place are read so too, through
// the memos of the leaves searches reached.
#include <cassert>
#include <memory>

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/btree/VOZBTreeRecordIndexImpl.h"

namespace voz {

TVOZBTreeRecordIndex::TVOZDescent TVOZBTreeRecordIndex::DescendByCondition(int32_t SessionID, bool First,
                                                                           const uint8_t* Key,
                                                                           TVOZSearchCondition Operator,
                                                                           TVOZKeyPath& Position,
                                                                           TVOZFoundRecordID* Found) {
    TVOZBTreePage& pages = Pages();
    TVOZPageManager& cache = *pages.IndexPageManager();
    // A leaf whose keys have a cut part may read records to compare them:
    // it is searched only while held.
    const bool leafInPlace = !FKeyRef->HasCutParts();
    // Whether every node passed had one child to try: then the general
    // search, which tries no other, finds nothing either.
    bool onlyChild = true;
    int32_t no = FIndexDef->RootPageNo();
    // The item of the node above goes on the path once its child is got,
    // as the general search adds it.
    bool itemPending = false;
    TVOZKeyPathItem item;
    for (;;) {
        TVOZBTreePagePeek peek(pages);
        TVOZBTreePageHold held(pages);
        TVOZBTreePage* page = nullptr;
        TVOZRememberedPage& memo = FNodeMemos[static_cast<uint32_t>(no) % NodeMemoCount];
        const TVOZRememberedPage* leafMemo = leafInPlace ? FSearchLeafMemos.Find(no) : nullptr;
        if (peek.Recall(SessionID, memo, no) && (!peek->IsLeaf() || leafInPlace)) {
            page = &*peek;
            // A node since become a leaf (a root after merges): the reads
            // that follow on the leaf take it through the note too.
            if (page->IsLeaf()) FSearchLeaf = memo;
        } else if (leafInPlace && peek.Recall(SessionID, FSearchLeaf, no)) {
            page = &*peek;
        } else if (leafMemo && peek.Recall(SessionID, *leafMemo, no)) {
            page = &*peek;
            // The reads that follow on the leaf take it through the note.
            if (page->IsLeaf()) FSearchLeaf = *leafMemo;
        } else {
            // A leaf got here is noted in FSearchLeaf (the search armed it).
            pages.GetIndexPage(SessionID, no, held.Ptr());
            page = held.Ptr().get();
            if (!page->IsLeaf()) {
                memo = cache.Remember(SessionID, page->Page());
            } else if (leafInPlace) {
                FSearchLeafMemos.Put(no, cache.Remember(SessionID, page->Page()));
            }
        }
        if (itemPending) Position.AddItem(item.PageNo, item.EntryNo, item.EntryCount);
        const int32_t count = page->EntryCount();
        if (count == 0) return onlyChild ? TVOZDescent::NotFound : TVOZDescent::Undecided;
        if (page->IsLeaf()) {
            if (page->LeafController().FindByCondition(SessionID, First, Key, Operator, Position)) {
                // The entry's id is read while the leaf is in hand: a read
                // at the path afterwards would recall the leaf.
                if (Found) {
                    const int32_t entry = Position.Items[static_cast<size_t>(Position.Count - 1)].EntryNo;
                    assert(entry >= 0 && entry < count && "the leaf's search ends on one of its entries");
                    Found->ID = TVOZPageItemID::LoadFrom(page->GetPReference(entry));
                    Found->Known = true;
                }
                return TVOZDescent::Found;
            }
            return onlyChild ? TVOZDescent::NotFound : TVOZDescent::Undecided;
        }
        TVOZBTreeNodeController& node = page->NodeController();
        int32_t start = 0, end = 0;
        node.GetChildPagesToCheck(SessionID, Key, Operator, start, end);
        if (start != end) onlyChild = false;
        // The general search tries the first match from the left, the last
        // from the right.
        const int32_t entry = First ? start : end;
        item = {no, entry, count};
        itemPending = true;
        no = node.ChildPageNo(entry);
    }
}

}  // namespace voz
