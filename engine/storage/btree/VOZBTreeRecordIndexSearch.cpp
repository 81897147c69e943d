// The record index's range scans, range estimates and distinct filtering.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/btree/VOZBTreeRecordIndexImpl.h"
#include "engine/storage/core/VOZRecordBitmap.h"

namespace voz {

bool TVOZBTreeRecordIndex::HasNoEqualKeys(int32_t SessionID, int32_t TableStamp) {
    if (TableStamp != -1 && TableStamp == FNoEqualKeysStamp) return FNoEqualKeys;
    if (!FKeyRef) MakeKeyRef();
    bool none = true;
    TVOZKeyPath first;
    if (FIndexDef->RootPageNo() != -1 && GetFirstPosition(SessionID, first)) {
        TVOZKeyRefState state(*FKeyRef);
        FKeyRef->SetCompareFieldCount(FKeyRef->GetPartCount());
        const size_t keySize = static_cast<size_t>(FKeyRef->ShortKeySize());
        TVOZShortKey previous(*FKeyRef);
        std::vector<uint8_t> previousReference;
        bool havePrevious = false;
        TVOZBTreePage& pages = Pages();
        TVOZBTreeLinkWalk walk;
        for (int32_t no = first.Items[static_cast<size_t>(first.Count - 1)].PageNo; no != -1 && none;) {
            walk.Step(no);
            TVOZBTreePageHold leaf(pages);
            pages.GetIndexPage(SessionID, no, leaf.Ptr());
            if (!leaf->IsLeaf() || leaf->KeyPrefixSize() != keySize) throw EVOZException(err::E20070);
            const size_t referenceSize = leaf->ReferenceSize();
            for (int32_t i = 0; i < leaf->EntryCount() && none; ++i) {
                const uint8_t* key = leaf->GetPKey(i);
                const uint8_t* reference = leaf->GetPReference(i);
                // Cut text parts equal on their prefixes are decided on the
                // records' whole values.
                if (havePrevious && previousReference.size() == referenceSize &&
                    FKeyRef->CompareShortKeys(previous.get(), key, true, SessionID, previousReference.data(),
                                              reference) == 0)
                    none = false;
                std::memcpy(previous.get(), key, keySize);
                previousReference.assign(reference, reference + referenceSize);
                havePrevious = true;
            }
            no = leaf->RightPageNo();
        }
    }
    FNoEqualKeys = none;
    FNoEqualKeysStamp = TableStamp;
    return none;
}

bool TVOZBTreeRecordIndex::FindByScanCondition(int32_t SessionID, const TVOZNativeError& Code, bool First,
                                               const TVOZScanSearchCondition& Condition, int32_t CompareFieldCount,
                                               bool PartialCompare, TVOZKeyPath& Position,
                                               TVOZFoundRecordID* Found) {
    if (!Condition.KeyRecordBuffer) throw EVOZException(err::E20078);
    // The leaf the descent ends on is noted for the reads that follow.
    TVOZLeafNoteArm note(Pages(), FSearchLeaf);
    if (FIndexDef->RootPageNo() == -1) throw EVOZException(Code);
    TVOZKeyRefState state(*FKeyRef);
    FKeyRef->SetCompareFieldCount(CompareFieldCount);
    TVOZShortKey key(*FKeyRef);
    FKeyRef->MakeShortKeyFromRecordBuffer(Condition.KeyRecordBuffer, key.get());
    FKeyRef->SetPartialCompare(Condition.KeyRecordBuffer, PartialCompare);
    Position.Clear();
    const TVOZDescent descent = DescendByCondition(SessionID, First, key.get(), Condition.Condition, Position, Found);
#ifndef NDEBUG
    if (descent != TVOZDescent::Undecided) {
        // A debug build searches the general way as well: the first try
        // answers as the whole search does.
        TVOZKeyPath general;
        const bool found = WithRoot(SessionID, Code, [&](TVOZBTreePage& root) {
            return root.FindByCondition(SessionID, First, key.get(), Condition.Condition, general);
        });
        bool same = found == (descent == TVOZDescent::Found) && (!found || general.Count == Position.Count);
        for (int32_t i = 0; same && found && i < general.Count; ++i) {
            const TVOZKeyPathItem& a = general.Items[static_cast<size_t>(i)];
            const TVOZKeyPathItem& b = Position.Items[static_cast<size_t>(i)];
            same = a.PageNo == b.PageNo && a.EntryNo == b.EntryNo && a.EntryCount == b.EntryCount;
        }
        assert(same && "the descent's first try answers as the general search");
    }
#endif
    if (descent != TVOZDescent::Undecided) return descent == TVOZDescent::Found;
    // The general search reads no id: the caller reads it at the path.
    if (Found) Found->Known = false;
    Position.Clear();
    return WithRoot(SessionID, Code, [&](TVOZBTreePage& root) {
        return root.FindByCondition(SessionID, First, key.get(), Condition.Condition, Position);
    });
}

bool TVOZBTreeRecordIndex::FindByScanConditionOnLeafOf(int32_t SessionID, bool First,
                                                      const TVOZScanSearchCondition& Condition,
                                                      int32_t CompareFieldCount, bool PartialCompare,
                                                      const TVOZKeyPath& Near, TVOZKeyPath& Position,
                                                      bool* HoldsValue) {
    if (!Condition.KeyRecordBuffer || Near.Count < 1 || Near.Count > MaxKeyPathLevels) return false;
    // A leaf whose keys compare in place is searched without a record read:
    // it is read without lending it.
    const bool inPlace = !FKeyRef->HasCutParts();
    const int32_t leafNo = Near.Items[static_cast<size_t>(Near.Count - 1)].PageNo;
    return WithLeaf(SessionID, leafNo, inPlace, [&](TVOZBTreePage& leaf) {
        if (!leaf.IsLeaf() || leaf.EntryCount() == 0) return false;
        TVOZKeyRefState state(*FKeyRef);
        FKeyRef->SetCompareFieldCount(CompareFieldCount);
        TVOZShortKey key(*FKeyRef);
        FKeyRef->MakeShortKeyFromRecordBuffer(Condition.KeyRecordBuffer, key.get());
        FKeyRef->SetPartialCompare(Condition.KeyRecordBuffer, PartialCompare);
        TVOZKeyPath path;
        path.Assign(Near);
        path.DeleteLastItem();
        if (!leaf.FindByCondition(SessionID, First, key.get(), Condition.Condition, path)) return false;
        // The entries meeting a condition lie together in the index's order:
        // one found with a neighbour on this leaf that does not meet it is
        // the first (or last) of them all. One at the leaf's edge may have
        // more beyond it.
        const int32_t entry = path.Items[static_cast<size_t>(path.Count - 1)].EntryNo;
        if (First ? entry == 0 : entry == leaf.EntryCount() - 1) return false;
        Position.Assign(path);
        if (HoldsValue) *HoldsValue = EntryHoldsValueOn(leaf, entry);
        return true;
    });
}

bool TVOZBTreeRecordIndex::KeyHoldsNull(const uint8_t* RecordBuffer, int32_t FieldCount) const {
    if (!FKeyRef || !RecordBuffer) return false;
    const int32_t n = std::min(FieldCount, FKeyRef->GetPartCount());
    for (int32_t i = 0; i < n; ++i)
        if (CheckNullFlag(FKeyRef->Parts[static_cast<size_t>(i)].FieldNo, RecordBuffer)) return true;
    return false;
}

int32_t TVOZBTreeRecordIndex::KeyEntrySize() const {
    return FKeyRef ? FKeyRef->ShortKeySize() + FKeyRef->ReferenceSize() : 0;
}

bool TVOZBTreeRecordIndex::EntryHoldsValue(int32_t SessionID, const TVOZKeyPath& Position) {
    if (Position.Count < 1 || Position.Count > MaxKeyPathLevels || FKeyRef->GetPartCount() == 0) return false;
    const TVOZKeyPathItem& item = Position.Items[static_cast<size_t>(Position.Count - 1)];
    return WithLeaf(SessionID, item.PageNo, true,
                    [&](TVOZBTreePage& leaf) { return EntryHoldsValueOn(leaf, item.EntryNo); });
}

bool TVOZBTreeRecordIndex::EntryHoldsValueOn(const TVOZBTreePage& Leaf, int32_t EntryNo) const {
    if (FKeyRef->GetPartCount() == 0) return false;
    const int32_t offset = FKeyRef->Parts[0].OffsetInShortKeyBuffer;
    if (!Leaf.IsLeaf() || EntryNo < 0 || EntryNo >= Leaf.EntryCount() || offset < 0 ||
        offset >= Leaf.KeyPrefixSize())
        return false;
    return Leaf.GetPKey(EntryNo)[offset] != BTreeKeyIsNull;
}

bool TVOZBTreeRecordIndex::FindRangeBound(int32_t SessionID, const TVOZNativeError& Code, bool First,
                                          const TVOZScanSearchCondition& Condition, int32_t CompareFieldCount,
                                          bool PartialCompare, bool ExcludeNullKeys, TVOZKeyPath& Position,
                                          const TVOZKeyPath* Near, TVOZFoundRecordID* Found) {
    if (Found) Found->Known = false;
    // What EntryHoldsValue says of an entry found on the near leaf, read
    // while that leaf is in hand (a descent's entry is read afterwards).
    bool leafHoldsValue = false;
    bool onNearLeaf = false;
    if (Near && FindByScanConditionOnLeafOf(SessionID, First, Condition, CompareFieldCount, PartialCompare, *Near,
                                            Position, &leafHoldsValue)) {
        onNearLeaf = true;
#ifndef NDEBUG
        // A debug build descends anyway and checks that the leaf told.
        TVOZKeyPath descended;
        const bool found =
            FindByScanCondition(SessionID, Code, First, Condition, CompareFieldCount, PartialCompare, descended);
        const TVOZKeyPathItem& a = descended.Items[static_cast<size_t>(std::max(descended.Count - 1, 0))];
        const TVOZKeyPathItem& b = Position.Items[static_cast<size_t>(Position.Count - 1)];
        assert(found && descended.Count == Position.Count && a.PageNo == b.PageNo && a.EntryNo == b.EntryNo &&
               "an entry found on a leaf near is the one a descent finds");
#endif
    } else if (!FindByScanCondition(SessionID, Code, First, Condition, CompareFieldCount, PartialCompare, Position,
                                    Found)) {
        return false;
    }
    if (!ExcludeNullKeys) return true;
    // Under three-valued logic nothing compares with NULL.
    if (Condition.ThreeValuedLogic && KeyHoldsNull(Condition.KeyRecordBuffer, Condition.KeyFieldCount)) return false;
    // NULL sorts lowest, so the entries whose first column holds a value lie
    // above NULL on an ascending column and below it on a descending one.
    const TVOZKeyRecordSource* source = FKeyRef->TableData();
    if (!source || FKeyRef->GetPartCount() == 0) throw EVOZException(err::E20078);
    const TVOZKeyPart& first = FKeyRef->Parts[0];
    // Those entries lie together at one end of the index, so an entry found
    // among them stays where it is: only one found among the NULLs moves.
    // A condition that only entries with a value can meet (equal to, or
    // from the NULL end away from, a value) needs no second search.
    // A partial comparison (a text's start) is left to the search: an empty
    // start may meet what a NULL holds.
    const bool valuesOnly =
        Condition.KeyRecordBuffer && !PartialCompare && CompareFieldCount >= 1 && first.FieldNo >= 0 &&
        first.FieldNo / 8 < Condition.KeyRecordBufferSize && !CheckNullFlag(first.FieldNo, Condition.KeyRecordBuffer) &&
        (Condition.Condition == scEqual ||
         (first.Descending ? Condition.Condition == scLower || Condition.Condition == scLowerEqual
                           : Condition.Condition == scGreater || Condition.Condition == scGreaterEqual));
    // An entry found that holds a value in its first column lies among the
    // entries with a value, so it stays, whatever the condition: reading
    // its leaf, in the cache after the search, costs less than the second
    // search.
#ifdef NDEBUG
    if (valuesOnly || (onNearLeaf ? leafHoldsValue : EntryHoldsValue(SessionID, Position))) return true;
#else
    const bool holdsValue = EntryHoldsValue(SessionID, Position);
    assert((!onNearLeaf || holdsValue == leafHoldsValue) && "the near leaf read the entry as a second read does");
#endif
    std::vector<uint8_t> nullKey(static_cast<size_t>(source->GetMemoryRecordBufferSize()), 0);
    if (first.FieldNo / 8 >= static_cast<int32_t>(nullKey.size())) throw EVOZException(err::E20078);
    SetNullFlag(true, first.FieldNo, nullKey.data());
    TVOZScanSearchCondition notNull(true);
    notNull.KeyRecordBuffer = nullKey.data();
    notNull.KeyRecordBufferSize = static_cast<int32_t>(nullKey.size());
    notNull.KeyFieldCount = 1;
    notNull.Condition = first.Descending ? scLower : scGreater;
    TVOZKeyPath bound;
    const bool found = FindByScanCondition(SessionID, Code, First, notNull, 1, false, bound);
    const int32_t order = found ? Position.Compare(bound) : 0;
    // A debug build searches anyway and checks that the search was not needed.
    assert((!valuesOnly || (found && !(First ? order < 0 : order > 0))) &&
           "an entry meeting a condition on a value is an entry with a value");
    assert((!holdsValue || (found && !(First ? order < 0 : order > 0))) &&
           "an entry with a value found by a search stays where it is");
    if (!found) return false;
    if (First ? order < 0 : order > 0) {
        Position.Assign(bound);
        // The id read was of the entry the search found, not of this one.
        if (Found) Found->Known = false;
    }
    return true;
}

namespace {

// Writes a key's parts one after the other into room sized beforehand.
class TKeyWriter {
public:
    explicit TKeyWriter(uint8_t* At) : FAt(At) {}
    void Raw(const void* Bytes, size_t Size) {
        std::memcpy(FAt, Bytes, Size);
        FAt += Size;
    }
    template <class T>
    void Put(const T& Value) {
        Raw(&Value, sizeof Value);
    }

private:
    uint8_t* FAt;
};

int32_t ConditionKeySize(const TVOZScanSearchCondition* Condition) {
    return Condition && Condition->KeyRecordBuffer ? std::max(Condition->KeyRecordBufferSize, 0) : -1;
}

// The bytes AppendCondition writes.
size_t ConditionPartSize(const TVOZScanSearchCondition* Condition) {
    if (!Condition) return 1;
    return 1 + sizeof(int32_t) * 4 + 2 + static_cast<size_t>(std::max(ConditionKeySize(Condition), 0));
}

void AppendCondition(TKeyWriter& Key, const TVOZScanSearchCondition* Condition) {
    Key.Put(static_cast<uint8_t>(Condition != nullptr));
    if (!Condition) return;
    Key.Put(static_cast<int32_t>(Condition->Condition));
    Key.Put(Condition->KeyFieldCount);
    Key.Put(Condition->IndexID);
    Key.Put(static_cast<uint8_t>(Condition->PartialCompare));
    Key.Put(static_cast<uint8_t>(Condition->ThreeValuedLogic));
    const int32_t size = ConditionKeySize(Condition);
    Key.Put(size);
    if (size > 0) Key.Raw(Condition->KeyRecordBuffer, static_cast<size_t>(size));
}

}  // namespace

void TVOZBTreeRecordIndex::MakeRangeKey(std::vector<uint8_t>& Key, int32_t TableState, bool GoForward,
                                        const TVOZScanSearchCondition* StartScanCondition,
                                        const TVOZScanSearchCondition* EndScanCondition, bool ExcludeNullKeys) const {
    const int32_t objectID = FIndexDef->ObjectID(), rootPageNo = FIndexDef->RootPageNo();
    Key.resize(sizeof objectID + sizeof rootPageNo + sizeof TableState + 2 + ConditionPartSize(StartScanCondition) +
               ConditionPartSize(EndScanCondition));
    TKeyWriter writer(Key.data());
    writer.Put(objectID);
    writer.Put(rootPageNo);
    writer.Put(TableState);
    writer.Put(static_cast<uint8_t>(GoForward));
    writer.Put(static_cast<uint8_t>(ExcludeNullKeys));
    AppendCondition(writer, StartScanCondition);
    AppendCondition(writer, EndScanCondition);
}

void TVOZBTreeRecordIndex::KeyRangeCache(TVOZBTreeSearchInfo& Info, bool GoForward,
                                         const TVOZScanSearchCondition* StartScanCondition,
                                         const TVOZScanSearchCondition* EndScanCondition, bool ExcludeNullKeys) {
    // Built where the last step built its own, so that a step allocates
    // nothing.
    std::vector<uint8_t>& key = Info.RangeCache->StepRangeKey;
    MakeRangeKey(key, Info.TableState, GoForward, StartScanCondition, EndScanCondition, ExcludeNullKeys);
    TVOZIndexPositionCache& cache = *Info.RangeCache;
    if (key == cache.RangeKey) return;
    cache.ClearRange();
    cache.RangeKey.swap(key);
}

bool TVOZBTreeRecordIndex::FindScanBound(int32_t SessionID, TVOZBTreeSearchInfo& Info, bool IsEnd, bool First,
                                         const TVOZScanSearchCondition& Condition, int32_t CompareFieldCount,
                                         bool PartialCompare, bool ExcludeNullKeys, TVOZKeyPath& Position) {
    if (!Info.RangeCache || Info.RangeCache->RangeKey.empty())
        return FindRangeBound(SessionID, err::E20078, First, Condition, CompareFieldCount, PartialCompare,
                              ExcludeNullKeys, Position);
    TVOZIndexPositionCache::TRangeBound& bound = IsEnd ? Info.RangeCache->RangeEnd : Info.RangeCache->RangeStart;
    if (!bound.Known) {
        bound.Found = FindRangeBound(SessionID, err::E20078, First, Condition, CompareFieldCount, PartialCompare,
                                     ExcludeNullKeys, bound.Position);
        bound.Known = true;
    }
#ifndef NDEBUG
    else {
        // A debug build searches anyway: a kept end is the end the index
        // has now.
        TVOZKeyPath fresh;
        const bool found = FindRangeBound(SessionID, err::E20078, First, Condition, CompareFieldCount, PartialCompare,
                                          ExcludeNullKeys, fresh);
        assert(found == bound.Found && (!found || fresh.Compare(bound.Position) == 0) &&
               "a kept end of a range must be the end the index has now");
    }
#endif
    if (bound.Found) Position.Assign(bound.Position);
    return bound.Found;
}

bool TVOZBTreeRecordIndex::GetCurrentPosition(int32_t SessionID, bool Restart, bool GoForward,
                                              const TVOZScanSearchCondition* StartScanCondition,
                                              const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID,
                                              bool ExcludeNullKeys, TVOZBTreeSearchInfo& Info) {
    TVOZKeyPath& current = *Info.CurrentPosition;
    if (!StartScanCondition) {
        if (Restart) return GetPosition(SessionID, true, GoForward, current);
        if (Info.KnownOwnPosition) {
            current.Assign(*Info.KnownOwnPosition);
            return true;
        }
        return GetIndexPosition(SessionID, RecordID, RecordBuffer, current);
    }
    if (!FindScanBound(SessionID, Info, false, GoForward, *StartScanCondition, StartScanCondition->KeyFieldCount,
                       StartScanCondition->PartialCompare, ExcludeNullKeys, current))
        return false;
    if (Restart) return true;
    // Going on from the cursor's record: when it lies before the range, the
    // scan must land on the range's first entry with its next step, so the
    // position goes one entry back (there is one: the cursor's record lies
    // before it).
    TVOZKeyPath own;
    if (Info.KnownOwnPosition)
        own.Assign(*Info.KnownOwnPosition);
    else if (!GetIndexPosition(SessionID, RecordID, RecordBuffer, own))
        return false;
    const int32_t order = own.Compare(current);
    if (GoForward ? order < 0 : order > 0)
        return GoForward ? GetPriorPosition(SessionID, current) : GetNextPosition(SessionID, current);
    current.Assign(own);
    return true;
}

bool TVOZBTreeRecordIndex::GetEndPosition(int32_t SessionID, bool GoForward,
                                          const TVOZScanSearchCondition* StartScanCondition,
                                          const TVOZScanSearchCondition* EndScanCondition, bool ExcludeNullKeys,
                                          TVOZBTreeSearchInfo& Info) {
    Info.DropEndPosition();
    if (!StartScanCondition) return true;
    const TVOZScanSearchCondition& end = EndScanCondition ? *EndScanCondition : *StartScanCondition;
    std::unique_ptr<TVOZKeyPath> position = Info.TakeEndRoom();
    const bool found = FindScanBound(SessionID, Info, true, !GoForward, end, end.KeyFieldCount,
                                     StartScanCondition->PartialCompare, ExcludeNullKeys, *position);
    if (!found) {
        // Its room is kept for the next end.
        Info.EndPosition = std::move(position);
        Info.DropEndPosition();
        return false;
    }
    Info.EndPosition = std::move(position);
    return true;
}

bool TVOZBTreeRecordIndex::FindRecord(int32_t SessionID, bool Restart, bool GoForward,
                                      const TVOZScanSearchCondition* StartScanCondition,
                                      const TVOZScanSearchCondition* EndScanCondition, const uint8_t* RecordBuffer,
                                      TVOZPageItemID& RecordID, TVOZIndexSearchInfo* SearchInfo) {
    if (!SearchInfo) throw EVOZException(err::E20077);
    auto* info = SearchInfo->AsBTree();
    if (!info || (Restart && info->Started)) throw EVOZException(err::E20078);
    assert(!(info->FirstEntryOnly && info->Started) && "a search for one entry takes no second step");
    // A range drawn from a three-valued comparison holds no NULL key, at
    // either end: the scan then finds what the comparison itself accepts.
    const bool excludeNullKeys = (StartScanCondition && StartScanCondition->ThreeValuedLogic) ||
                                 (EndScanCondition && EndScanCondition->ThreeValuedLogic);
    bool result = true;
    if (info->RangeCache && (Restart || !info->Started))
        KeyRangeCache(*info, GoForward, StartScanCondition, EndScanCondition, excludeNullKeys);
    if (Restart || !info->Started)
        result = GetCurrentPosition(SessionID, Restart, GoForward, StartScanCondition, RecordBuffer, RecordID,
                                    excludeNullKeys, *info);
    if (result && !info->Started) {
        // A search for one entry only, bounded by the condition that found
        // it, is within its range once found: the last entry meeting that
        // condition cannot lie before the first.
        const bool endIsStart =
            info->FirstEntryOnly && Restart && (!EndScanCondition || EndScanCondition == StartScanCondition);
        if (!endIsStart) {
            result = GetEndPosition(SessionID, GoForward, StartScanCondition, EndScanCondition, excludeNullKeys, *info);
        } else {
#ifndef NDEBUG
            // A debug build searches anyway and checks that the end holds
            // the entry found.
            const bool endFound =
                GetEndPosition(SessionID, GoForward, StartScanCondition, EndScanCondition, excludeNullKeys, *info);
            const int32_t order = !endFound || !info->EndPosition ? 0
                                  : CompareRecordPositionsInIndex(info->CurrentPosition.get(), info->EndPosition.get());
            assert(endFound && (GoForward ? order <= 0 : order >= 0) && "the first entry of a range lies within it");
#endif
            info->DropEndPosition();
        }
    }
    if (result && !Restart) result = GetPosition(SessionID, false, GoForward, *info->CurrentPosition);
    // Every entry returned lies within the range, the first one included: a
    // start beyond the end (an empty range) returns nothing.
    if (result && info->EndPosition) {
        const int32_t order = CompareRecordPositionsInIndex(info->CurrentPosition.get(), info->EndPosition.get());
        result = GoForward ? order <= 0 : order >= 0;
    }
    if (result) {
        GetScanRecordID(SessionID, GoForward, *info, RecordID);
        if (!info->Started) {
            info->GoForward = GoForward;
            info->Started = true;
        }
    }
    return result;
}

bool TVOZBTreeRecordIndex::FindEqualEntry(int32_t SessionID, bool GoForward, const TVOZScanSearchCondition& Condition,
                                          TVOZKeyPath& Position, TVOZPageItemID& RecordID) {
    assert(Condition.Condition == scEqual && !Condition.PartialCompare && Condition.KeyRecordBuffer &&
           "an equal entry is looked for by a whole key");
    // What FindRecord does for the first step of such a scan: the range's
    // end would only bound entries after this one, and the caller takes
    // none.
    TVOZFoundRecordID entry;
    const bool found = FindRangeBound(SessionID, err::E20078, GoForward, Condition, Condition.KeyFieldCount, false,
                                      Condition.ThreeValuedLogic, Position, nullptr, &entry);
    if (found) {
        if (entry.Known) {
            RecordID = entry.ID;
#ifndef NDEBUG
            // A debug build reads it at the path as well.
            TVOZPageItemID atPath;
            GetRecordID(SessionID, Position, atPath);
            assert(atPath == RecordID && "the id read during the descent is the one at the path found");
#endif
        } else {
            GetRecordID(SessionID, Position, RecordID);
        }
    }
#ifndef NDEBUG
    {
        // A debug build runs the scan's first step as well: it finds the
        // same entry, or none.
        std::unique_ptr<TVOZIndexSearchInfo> info = CreateSearchInfo();
        info->AsBTree()->FirstEntryOnly = true;
        TVOZPageItemID scanned;
        const bool scanFound = FindRecord(SessionID, true, GoForward, &Condition, nullptr, nullptr, scanned, info.get());
        const bool same = scanFound == found &&
                          (!found || (scanned == RecordID && info->AsBTree()->CurrentPosition->Compare(Position) == 0));
        FreeSearchInfo(info);
        assert(same && "an equal entry found by one search is the one the scan's first step finds");
    }
#endif
    return found;
}

int64_t TVOZBTreeRecordIndex::GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                                        const TVOZScanSearchCondition& RangeCondition1,
                                                        const TVOZScanSearchCondition& RangeCondition2,
                                                        TVOZIndexPositionCache* KeepEndsIn, int32_t TableState) {
    if (FIndexDef->RootPageNo() == -1) throw EVOZException(err::E20125);
    const bool firstStarts = CompareConditions(RangeCondition1, RangeCondition2) < 0;
    const TVOZScanSearchCondition& start = firstStarts ? RangeCondition1 : RangeCondition2;
    const TVOZScanSearchCondition& end = firstStarts ? RangeCondition2 : RangeCondition1;
    const bool excludeNullKeys = start.ThreeValuedLogic || end.ThreeValuedLogic;
    TVOZKeyPath first, last;
    const bool foundFirst =
        FindRangeBound(SessionID, err::E20125, true, start, start.KeyFieldCount, false, excludeNullKeys, first);
    // The end of a short range lies on the leaf of its start, mostly.
    const bool foundLast = foundFirst && FindRangeBound(SessionID, err::E20125, false, end, start.KeyFieldCount,
                                                        false, excludeNullKeys, last, &first);
    // A forward scan of this range searches its ends with these arguments
    // when its start compares whole keys and its end as many columns: the
    // ends go to its range cache under the key that scan makes, the
    // table's state in it, so it takes them only for this very range of
    // this table as it is now.
    if (KeepEndsIn && !start.PartialCompare && end.KeyFieldCount == start.KeyFieldCount) {
        TVOZIndexPositionCache& cache = *KeepEndsIn;
        cache.ClearRange();
        MakeRangeKey(cache.RangeKey, TableState, true, &start, &end, excludeNullKeys);
        cache.RangeStart.Known = true;
        cache.RangeStart.Found = foundFirst;
        if (foundFirst) cache.RangeStart.Position.Assign(first);
        cache.RangeEnd.Known = foundFirst;
        cache.RangeEnd.Found = foundLast;
        if (foundLast) cache.RangeEnd.Position.Assign(last);
    }
    if (!foundFirst || !foundLast) return 0;
    if (TableRecordCount <= 0) return 0;
    const double estimate = std::round((last.GetApproxRecNoInPercents() - first.GetApproxRecNoInPercents()) *
                                       static_cast<double>(TableRecordCount));
    if (!(estimate > 0)) return 0;
    if (estimate >= static_cast<double>(TableRecordCount)) return TableRecordCount;
    return static_cast<int64_t>(estimate);
}

void TVOZBTreeRecordIndex::ApplyDistinctToRecordBitmap(int32_t SessionID, TVOZRecordBitmap* Bitmap,
                                                       int32_t DistinctFieldCount) {
    if (!Bitmap) throw EVOZException(err::E20076);
    TVOZKeyPath path;
    if (!GetFirstPosition(SessionID, path)) return;
    TVOZKeyRefState state(*FKeyRef);
    FKeyRef->SetCompareFieldCount(DistinctFieldCount);
    const int32_t indexID = FIndexDef->ObjectID();
    TVOZShortKey remembered(*FKeyRef), current(*FKeyRef);
    uint8_t rememberedRef[TVOZPageItemID::StoredSize] = {};
    uint8_t currentRef[TVOZPageItemID::StoredSize] = {};
    bool haveRemembered = false;
    TVOZBTreePage& pages = Pages();
    do {
        if (!Bitmap->IsRecordVisible(indexID, path)) continue;
        {
            const TVOZKeyPathItem& item = path.Items[static_cast<size_t>(path.Count - 1)];
            TVOZBTreePageHold leaf(pages);
            pages.GetIndexPage(SessionID, item.PageNo, leaf.Ptr());
            if (!leaf->IsLeaf() || item.EntryNo >= leaf->EntryCount()) throw EVOZException(err::E20068);
            const size_t keySize =
                std::min<size_t>(leaf->KeyPrefixSize(), static_cast<size_t>(FKeyRef->ShortKeySize()));
            std::memcpy(current.get(), leaf->GetPKey(item.EntryNo), keySize);
            std::memcpy(currentRef, leaf->GetPReference(item.EntryNo), sizeof currentRef);
        }
        if (haveRemembered &&
            FKeyRef->CompareShortKeys(current.get(), remembered.get(), true, SessionID, currentRef, rememberedRef) ==
                0) {
            Bitmap->HideRecord(indexID, path);
            continue;
        }
        std::memcpy(remembered.get(), current.get(), static_cast<size_t>(FKeyRef->ShortKeySize()));
        std::memcpy(rememberedRef, currentRef, sizeof rememberedRef);
        haveRemembered = true;
    } while (GetNextPosition(SessionID, path));
}

}  // namespace voz
