// The record index: its tree's making, emptying and dropping, and the
// entries of record changes.
#include <algorithm>
#include <cassert>

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/btree/VOZBTreeRecordIndexImpl.h"

namespace voz {

TVOZBTreeSearchInfo::TVOZBTreeSearchInfo() : CurrentPosition(std::make_unique<TVOZKeyPath>()) {}
TVOZBTreeSearchInfo::~TVOZBTreeSearchInfo() = default;

// Recycle sets every member back and IsAsNew compares every one, but the
// end position's room, which holds nothing a scan reads.
static_assert(sizeof(TVOZBTreeSearchInfo) == 104, "a new search state member: Recycle and IsAsNew must cover it");

void TVOZBTreeSearchInfo::DropEndPosition() {
    if (EndPosition && !FEndRoom) FEndRoom = std::move(EndPosition);
    EndPosition.reset();
}

std::unique_ptr<TVOZKeyPath> TVOZBTreeSearchInfo::TakeEndRoom() {
    if (!FEndRoom) return std::make_unique<TVOZKeyPath>();
    std::unique_ptr<TVOZKeyPath> room = std::move(FEndRoom);
    // What a new path holds that a search may read before it writes it.
    room->Clear();
    room->PositionType = kppUnknown;
    room->IndexState = 0;
#ifndef NDEBUG
    // Past the count as a recycled current position (see Recycle).
    room->Items.fill(TVOZKeyPathItem{PoisonedPathPageNo, -1, -1});
#endif
    return room;
}

void TVOZBTreeSearchInfo::Recycle() {
    GoForward = false;
    Started = false;
    DropEndPosition();
    if (CurrentPosition) {
        // What a new path holds, set in place: a new path built and copied
        // over it cost more than the allocation it spares.
        static_assert(sizeof(TVOZKeyPath) == sizeof(TVOZKeyPathItem) * MaxKeyPathLevels + 16,
                      "a new key path member: Recycle and IsAsNew must set and compare it");
        TVOZKeyPath& path = *CurrentPosition;
        // Its items are left as they are: a path is read only up to its
        // count, and a search adds each item before it reads it (as on a
        // path Clear emptied). A debug build fills them with an entry of no
        // page, so that a read of one fails where a new path's zeros would
        // pass unnoticed.
#ifndef NDEBUG
        path.Items.fill(TVOZKeyPathItem{PoisonedPathPageNo, -1, -1});
#endif
        path.Count = 0;
        path.ItemNo = 0;
        path.PositionType = kppUnknown;
        path.IndexState = 0;
    } else {
        CurrentPosition = std::make_unique<TVOZKeyPath>();
    }
    KnownOwnPosition = nullptr;
    RangeCache = nullptr;
    TableState = 0;
    FirstEntryOnly = false;
    ReadsLeafIDs = false;
    LeafPageNo = -1;
    LeafFirstEntryNo = 0;
    LeafChanges = 0;
    LeafIDs.clear();
    assert(IsAsNew());
}

bool TVOZBTreeSearchInfo::IsAsNew() const {
    const TVOZKeyPath fresh;
    // The items past the count are not compared: nothing reads them.
    const bool sameCurrent = CurrentPosition && CurrentPosition->Count == fresh.Count &&
                             CurrentPosition->ItemNo == fresh.ItemNo &&
                             CurrentPosition->PositionType == fresh.PositionType &&
                             CurrentPosition->IndexState == fresh.IndexState;
    return !GoForward && !Started && !EndPosition && sameCurrent && !KnownOwnPosition && !RangeCache &&
           TableState == 0 && !FirstEntryOnly && !ReadsLeafIDs && LeafPageNo == -1 && LeafFirstEntryNo == 0 &&
           LeafChanges == 0 && LeafIDs.empty();
}

TVOZBTreeRecordIndex::TVOZBTreeRecordIndex(TVOZIndexHost* IndexManager) : TVOZIndex(IndexManager) {}
TVOZBTreeRecordIndex::~TVOZBTreeRecordIndex() = default;

TVOZBTreePage& TVOZBTreeRecordIndex::Pages() {
    if (!FPages) {
        // An index is opened or created before it is used; a key reference
        // is what its pages are read with.
        if (!FKeyRef) MakeKeyRef();
        FPages = std::make_unique<TVOZBTreePage>(LIndexManager->GetPageManager(*this), FKeyRef.get());
    }
    return *FPages;
}

void TVOZBTreeRecordIndex::GetLeaf(int32_t SessionID, int32_t PageNo, TVOZBTreePageHold& Leaf) {
    TVOZBTreePage& pages = Pages();
    if (!pages.GetRecalledIndexPage(SessionID, FSearchLeaf, PageNo, Leaf.Ptr()))
        pages.GetIndexPage(SessionID, PageNo, Leaf.Ptr());
}

void TVOZBTreeRecordIndex::MakeKeyRef() {
    auto keyRef = std::make_unique<TVOZRecordKeyRef>();
    keyRef->Assign(*FIndexDef, LIndexManager->GetKeyRecordSource());
    keyRef->SetReferenceSize(TVOZPageItemID::StoredSize);
    FPages.reset();
    FKeyRef = std::move(keyRef);
}

void TVOZBTreeRecordIndex::AddRoot(int32_t SessionID, TVOZIndexDef& aIndexDef) {
    TVOZBTreePage& pages = Pages();
    TVOZBTreePageHold root(pages);
    pages.AddIndexPage(SessionID, root.Ptr());
    root->InitAsRoot();
    root->SetIsDirty(true);
    aIndexDef.SetRootPageNo(root->PageNo());
    FIndexDef->SetRootPageNo(root->PageNo());
}

void TVOZBTreeRecordIndex::CreateIndex(int32_t SessionID, TVOZIndexDef& aIndexDef,
                                       const TVOZRecordEnumerator* Records) {
    ++FChanges;
    TVOZIndex::CreateIndex(SessionID, aIndexDef, Records);
    MakeKeyRef();
    AddRoot(SessionID, aIndexDef);
    if (Records && *Records)
        (*Records)([&](const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) {
            InsertRecord(SessionID, RecordBuffer, RecordID);
        });
}

void TVOZBTreeRecordIndex::OpenIndex(const TVOZIndexDef& aIndexDef) {
    ++FChanges;
    TVOZIndex::OpenIndex(aIndexDef);
    MakeKeyRef();
}

void TVOZBTreeRecordIndex::DropIndex(int32_t SessionID) {
    ++FChanges;
    WithRoot(SessionID, err::E20119, [&](TVOZBTreePage& root) { root.FreeAllPages(SessionID, false); });
    FIndexDef->SetRootPageNo(-1);
}

void TVOZBTreeRecordIndex::EmptyIndex(int32_t SessionID) {
    ++FChanges;
    WithRoot(SessionID, err::E20120, [&](TVOZBTreePage& root) {
        root.FreeAllPages(SessionID, true);
        root.InitAsRoot();
        root.SetIsDirty(true);
    });
}

void TVOZBTreeRecordIndex::CheckIntegrity(int32_t SessionID) {
    if (FIndexDef->RootPageNo() == -1) return;
    WithRoot(SessionID, err::E20121, [&](TVOZBTreePage& root) {
        TVOZKeyPath path;
        root.CheckIntegrity(SessionID, path);
    });
}

void TVOZBTreeRecordIndex::RebuildTemporaryIndex(int32_t SessionID, const TVOZRecordEnumerator& Records) {
    DropIndex(SessionID);
    CreateIndex(SessionID, *FIndexDef, &Records);
}

void TVOZBTreeRecordIndex::InsertRecord(int32_t SessionID, const uint8_t* RecordBuffer,
                                        const TVOZPageItemID& RecordID) {
    if (FIndexDef->RootPageNo() == -1) throw EVOZException(err::E20127);
    Pages();  // makes the key reference of an index not used yet
    TVOZShortKey key(*FKeyRef);
    FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, key.get());
    uint8_t ref[TVOZPageItemID::StoredSize];
    RecordID.SaveTo(ref);
    const bool noted = FInsertLeaf.Changes == FChanges;
    ++FChanges;
    if (noted && FInsertLeaf.Try && InsertAtNotedLeaf(SessionID, key.get(), ref)) return;
    TVOZKeyPath path;
    InsertByDescent(SessionID, key.get(), ref, path);
    NoteInsertLeaf(SessionID, path, noted);
}

void TVOZBTreeRecordIndex::InsertByDescent(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                           TVOZKeyPath& KeyPath) {
    TVOZBTreePage& pages = Pages();
    TVOZPageManager& cache = *pages.IndexPageManager();
    TVOZBTreePageHold page(pages);
    int32_t no = FIndexDef->RootPageNo();
    // A node's item goes on the path before its child is got, so that a
    // damaged tree ends at the levels a path holds (20003).
    for (;;) {
        TVOZRememberedPage& memo = FNodeMemos[static_cast<uint32_t>(no) % NodeMemoCount];
        const TVOZRememberedPage* leafMemo = KeyPath.Count > 0 ? FLeafMemos.Find(no) : nullptr;
        if (!pages.GetRecalledIndexPage(SessionID, memo, no, page.Ptr()) &&
            !(leafMemo && pages.GetRecalledIndexPage(SessionID, *leafMemo, no, page.Ptr()))) {
            pages.GetIndexPage(SessionID, no, page.Ptr());
            if (!page->IsLeaf()) {
                memo = cache.Remember(SessionID, page->Page());
            } else if (KeyPath.Count > 0 && page->Page()->IsDirty()) {
                FLeafMemos.Put(no, cache.Remember(SessionID, page->Page()));
            }
        }
        if (page->IsLeaf()) break;
        no = page->NodeController().InsertStep(SessionID, Key, Reference, KeyPath);
        pages.PutIndexPage(page.Ptr());
    }
    page->InsertLeafEntry(SessionID, Key, Reference, KeyPath);
}

bool TVOZBTreeRecordIndex::InsertAtNotedLeaf(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference) {
    TVOZBTreePage& pages = Pages();
    TVOZPageManager& cache = *pages.IndexPageManager();
    TVOZBTreePageHold leaf(pages);
    if (!pages.GetRecalledIndexPage(SessionID, FInsertLeaf.Page, FInsertLeaf.PageNo, leaf.Ptr())) return false;
    const int32_t count = leaf->EntryCount();
    TVOZBTreeLeafController& entries = leaf->LeafController();
    if (!leaf->IsLeaf() || leaf->IsRoot() || count == 0 || !entries.CanAddEntry()) return false;
    const bool last = leaf->RightPageNo() == -1;
    // Past the end of the last leaf, one comparison with its last entry
    // settles it; else the leaf is searched.
    TVOZKeyPathPosition on = kppUnknown;
    int32_t position = -1;
    if (last) position = entries.GetKeyPosition(true, SessionID, Key, Reference, count - 1, &on, kstAny);
    if (position != count) position = entries.GetKeyPosition(true, SessionID, Key, Reference, 0, &on, kstAny);
    // An entry between two of the leaf's lies in its part of the tree; at
    // either end only when no leaf lies beyond that end.
    const bool belongs = on != kppOnKey && ((position > 0 && position < count) || (position == count && last) ||
                                            (position == 0 && leaf->LeftPageNo() == -1));
    if (!belongs) return false;
    assert(LeafOfDescent(SessionID, Key, Reference) == FInsertLeaf.PageNo &&
           "the noted leaf is not the one a descent finds");
    entries.InsertEntry(Key, Reference, position);
    leaf->SetIsDirty(true);
    FInsertLeaf.Page = cache.Remember(SessionID, leaf->Page());
    FInsertLeaf.Changes = FChanges;
    ++FNotedLeafInserts;
    return true;
}

void TVOZBTreeRecordIndex::NoteInsertLeaf(int32_t SessionID, const TVOZKeyPath& Path, bool WasNoted) {
    const int32_t before = WasNoted ? FInsertLeaf.PageNo : -1;
    FInsertLeaf = {};
    // A path of the root alone notes nothing. A split ends the path above
    // the leaf; the page found is then no leaf.
    if (Path.Count < 2 || Path.Count > MaxKeyPathLevels) return;
    bool last = true, first = true;
    for (int32_t i = 0; i < Path.Count && (last || first); ++i) {
        const TVOZKeyPathItem& item = Path.Items[static_cast<size_t>(i)];
        last = last && item.EntryNo == item.EntryCount - 1;
        first = first && item.EntryNo == 0;
    }
    const int32_t leafNo = Path.Items[static_cast<size_t>(Path.Count - 1)].PageNo;
    FInsertLeaf.PageNo = leafNo;
    FInsertLeaf.Changes = FChanges;
    // Inserts that land on leaves one after the other are not tried
    // against the last one's: only its number is noted, and the page is
    // got once a second insert in a row lands on it.
    if (!last && !first && leafNo != before) return;
    TVOZBTreePage& pages = Pages();
    TVOZBTreePageHold leaf(pages);
    pages.GetIndexPage(SessionID, leafNo, leaf.Ptr());
    if (!leaf->IsLeaf() || leaf->IsRoot()) return;
    FInsertLeaf.Page = pages.IndexPageManager()->Remember(SessionID, leaf->Page());
    FInsertLeaf.Try = true;
}

int32_t TVOZBTreeRecordIndex::LeafOfDescent(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference) {
    TVOZBTreePage& pages = Pages();
    TVOZBTreePageHold page(pages);
    TVOZKeyPath path;
    int32_t no = FIndexDef->RootPageNo();
    for (;;) {
        pages.GetIndexPage(SessionID, no, page.Ptr());
        if (page->IsLeaf()) return no;
        no = page->NodeController().InsertStep(SessionID, Key, Reference, path);
        pages.PutIndexPage(page.Ptr());
    }
}

void TVOZBTreeRecordIndex::DeleteRecord(int32_t SessionID, const uint8_t* RecordBuffer,
                                        const TVOZPageItemID& RecordID) {
    ++FChanges;
    WithRoot(SessionID, err::E20027, [&](TVOZBTreePage& root) {
        TVOZShortKey key(*FKeyRef);
        FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, key.get());
        uint8_t ref[TVOZPageItemID::StoredSize];
        RecordID.SaveTo(ref);
        TVOZKeyPath path;
        if (!root.DeleteLeafEntry(SessionID, key.get(), ref, path)) throw EVOZException(err::E20027);
    });
}

void TVOZBTreeRecordIndex::UpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer,
                                        const uint8_t* NewRecordBuffer, const TVOZPageItemID& RecordID,
                                        bool BeforeNewRecordIsStored) {
    ++FChanges;
    {
        TVOZFullKeyPair keys(*FKeyRef);
        FKeyRef->MakeFullKeyFromRecordBuffer(OldRecordBuffer, keys.First());
        FKeyRef->MakeFullKeyFromRecordBuffer(NewRecordBuffer, keys.Second());
        if (FKeyRef->CompareFullKeys(keys.First(), keys.Second()) == 0) return;
    }
    if (!BeforeNewRecordIsStored) {
        InsertRecord(SessionID, NewRecordBuffer, RecordID);
        return;
    }
    WithRoot(SessionID, err::E20250, [&](TVOZBTreePage& root) {
        TVOZShortKey key(*FKeyRef);
        FKeyRef->MakeShortKeyFromRecordBuffer(OldRecordBuffer, key.get());
        uint8_t ref[TVOZPageItemID::StoredSize];
        RecordID.SaveTo(ref);
        TVOZKeyPath path;
        if (!root.DeleteLeafEntry(SessionID, key.get(), ref, path)) throw EVOZException(err::E20250);
    });
}

bool TVOZBTreeRecordIndex::CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) {
    if (!FIndexDef->Primary() && !FIndexDef->Unique()) return true;
    return WithRoot(SessionID, err::E20126, [&](TVOZBTreePage& root) {
        TVOZKeyRefState state(*FKeyRef);
        TVOZShortKey key(*FKeyRef);
        // The record stands for itself where a cut text must be decided on
        // the whole value.
        FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, key.get());
        TVOZKeyPath path;
        return !root.FindByCondition(SessionID, true, key.get(), scEqual, path);
    });
}

bool TVOZBTreeRecordIndex::CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer,
                                           const uint8_t* NewRecordBuffer) {
    if (CompareRecordBuffersByIndex(OldRecordBuffer, NewRecordBuffer, FKeyRef->GetPartCount()) == 0) return true;
    return CanInsertRecord(SessionID, NewRecordBuffer);
}

int32_t TVOZBTreeRecordIndex::CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                                          int32_t IndexFieldCount) {
    if (!FKeyRef) MakeKeyRef();
    TVOZKeyRefState state(*FKeyRef);
    // Keys of whole numbers are the records' own bytes: compared where
    // they stand, without making the two keys (a range's bounds checked
    // at every run, a record tested against a condition).
    if (FKeyRef->FCompareKind == kckWholeNumbers) {
        const int32_t order = FKeyRef->CompareWholeNumberRecords(Buffer1, Buffer2, IndexFieldCount);
#ifndef NDEBUG
        FKeyRef->SetCompareFieldCount(IndexFieldCount);
        TVOZFullKeyPair keys(*FKeyRef);
        FKeyRef->MakeFullKeyFromRecordBuffer(Buffer1, keys.First());
        FKeyRef->MakeFullKeyFromRecordBuffer(Buffer2, keys.Second());
        assert(order == FKeyRef->CompareFullKeys(keys.First(), keys.Second()) &&
               "records compared in place order otherwise than their keys");
#endif
        return order;
    }
    FKeyRef->SetCompareFieldCount(IndexFieldCount);
    TVOZFullKeyPair keys(*FKeyRef);
    FKeyRef->MakeFullKeyFromRecordBuffer(Buffer1, keys.First());
    FKeyRef->MakeFullKeyFromRecordBuffer(Buffer2, keys.Second());
    return FKeyRef->CompareFullKeys(keys.First(), keys.Second());
}

int32_t TVOZBTreeRecordIndex::CompareConditions(const TVOZScanSearchCondition& Condition1,
                                                const TVOZScanSearchCondition&) {
    switch (Condition1.Condition) {
        case scGreater:
        case scGreaterEqual:
            return -1;
        case scLower:
        case scLowerEqual:
            return 1;
        default:
            return 0;
    }
}

int32_t TVOZBTreeRecordIndex::GetMaxEntriesPerPage() {
    if (!FKeyRef) MakeKeyRef();
    return Pages().IndexPageManager()->PageDataSize() / (FKeyRef->ShortKeySize() + 4);
}

std::unique_ptr<TVOZIndexSearchInfo> TVOZBTreeRecordIndex::CreateSearchInfo() {
    if (!FSpareSearchInfo) return std::make_unique<TVOZBTreeSearchInfo>();
    // Recycled when it was given back: it holds nothing of that search.
    assert(FSpareSearchInfo->AsBTree() && FSpareSearchInfo->AsBTree()->IsAsNew());
    return std::move(FSpareSearchInfo);
}

void TVOZBTreeRecordIndex::FreeSearchInfo(std::unique_ptr<TVOZIndexSearchInfo>& SearchInfo) {
    TVOZBTreeSearchInfo* info = SearchInfo ? SearchInfo->AsBTree() : nullptr;
    // One is kept: searches nest (a union's ranges, a filter that reads the
    // table) only now and then.
    if (!info || FSpareSearchInfo) {
        SearchInfo.reset();
        return;
    }
    info->Recycle();
    FSpareSearchInfo = std::move(SearchInfo);
}

std::unique_ptr<TVOZKeyPath> TVOZBTreeRecordIndex::CreateIndexPosition() { return std::make_unique<TVOZKeyPath>(); }

void TVOZBTreeRecordIndex::FreeIndexPosition(std::unique_ptr<TVOZKeyPath>& IndexPosition) { IndexPosition.reset(); }

}  // namespace voz
