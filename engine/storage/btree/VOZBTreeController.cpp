// What both controllers share: comparing with entries, the binary search
// inside a page, the capacity rules, placing and removing one entry, and
// the cycle guard of level walks.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/btree/VOZWholeNumberBound.h"

namespace voz {

TVOZBTreeKeyRef* TVOZBTreePageController::GetKeyRef() const { return FPage->KeyRef(); }
uint8_t* TVOZBTreePageController::GetPKey(int32_t i) const { return FPage->GetPKey(i); }
uint8_t* TVOZBTreePageController::GetPReference(int32_t i) const { return FPage->GetPReference(i); }

int32_t TVOZBTreePageController::CompareKeys(bool MayUseFullKeys, int32_t SessionID, const uint8_t* Key1,
                                             int32_t Key2Index) {
    return GetKeyRef()->CompareShortKeys(Key1, GetPKey(Key2Index), MayUseFullKeys, SessionID, nullptr,
                                         GetPReference(Key2Index));
}

int32_t TVOZBTreePageController::CompareReferences(const uint8_t* Reference1, int32_t Reference2Index) {
    return TVOZBTreeKeyRef::CompareReferences(Reference1, GetPReference(Reference2Index), FPage->ReferenceSize());
}

namespace {

// The order of two key parts of 32 bits, ascending, of kind
// kckWholeNumbers: the null byte, then the value.
inline int32_t CompareOneWholeNumber(const uint8_t* Part1, const uint8_t* Part2) {
    const bool isNull1 = Part1[0] == BTreeKeyIsNull, isNull2 = Part2[0] == BTreeKeyIsNull;
    if (isNull1 || isNull2) return isNull1 == isNull2 ? 0 : isNull1 ? -1 : 1;
    const int32_t a = rtl::LoadI32(Part1 + 1), b = rtl::LoadI32(Part2 + 1);
    return a < b ? -1 : a > b ? 1 : 0;
}

// A key or reference of an entry: mostly a few bytes (a whole number and
// its null byte, a record id), copied here rather than by a call.
// Two copies of a fixed size that overlap cover every size between one
// and two of them.
inline void CopyEntryPart(uint8_t* To, const uint8_t* From, size_t Size) {
    if (Size >= 8 && Size <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, From, 8);
        std::memcpy(&tail, From + Size - 8, 8);
        std::memcpy(To, &head, 8);
        std::memcpy(To + Size - 8, &tail, 8);
    } else if (Size >= 4 && Size < 8) {
        uint32_t head, tail;
        std::memcpy(&head, From, 4);
        std::memcpy(&tail, From + Size - 4, 4);
        std::memcpy(To, &head, 4);
        std::memcpy(To + Size - 4, &tail, 4);
    } else {
        std::memcpy(To, From, Size);
    }
}

// The search of GetKeyPosition over the count entries of the controller's
// page from StartPosition, KeyOrder(i) being the searched key against entry
// i's key; ReferenceAt(i) is entry i's reference.
template <class KeyOrder, class ReferenceOrder>
uint16_t SearchEntries(TVOZBTreePageController& Controller, KeyOrder&& KeyAt, ReferenceOrder&& ReferenceAt,
                       bool MayUseFullKeys, int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                       int32_t StartPosition, int32_t count, TVOZKeyPathPosition* PositionType,
                       TVOZKeySearchType SearchType) {
    TVOZBTreeKeyRef& keyRef = *Controller.GetKeyRef();
    // A leaf orders equal keys by the references it holds (its
    // CompareEntries), compared here without the call.
    TVOZBTreePage& page = *Controller.Page();
    const bool leaf = &Controller == &page.LeafController();
    const int32_t referenceSize = page.ReferenceSize();
    const auto entryAt = [&](int32_t i) {
        int32_t cmp = KeyAt(i);
        if (cmp == 0 && Reference)
            cmp = leaf ? TVOZBTreeKeyRef::CompareReferences(Reference, ReferenceAt(i), referenceSize)
                       : Controller.CompareEntries(MayUseFullKeys, SessionID, Key, Reference, i);
        return cmp;
    };
    // Keys inserted in ascending order land behind the last entry of every
    // page they pass: one comparison with that entry settles it. A binary
    // search for such a key ends on the same entry with the same answer, so
    // the shortcut changes nothing but the count of comparisons; when the
    // key is not past the end the search below runs as ever.
    if (keyRef.FSearchPastEnd && count - 1 >= StartPosition && entryAt(count - 1) > 0) {
        if (PositionType) *PositionType = kppBeforeKey;
        return static_cast<uint16_t>(count);
    }
    int32_t lb = StartPosition, ub = count - 1;
    // The first probe is made even when the range is empty (a node with a
    // single entry probes it): every probe stays on an entry of the page.
    do {
        const int32_t m = (lb + ub) / 2;
        const int32_t cmp = entryAt(m);
        if (cmp < 0) {
            ub = m - 1;
        } else if (cmp > 0) {
            lb = m + 1;
        } else {
            keyRef.FSearchPastEnd = false;
            if (PositionType) *PositionType = kppOnKey;
            int32_t result = m;
            if (SearchType != kstAny) {
                // Equal keys only: the references of the run are not looked at.
                const int32_t step = SearchType == kstFirst ? -1 : 1;
                for (int32_t i = m + step; i >= StartPosition && i < count; i += step) {
                    if (KeyAt(i) != 0) break;
                    result = i;
                }
            }
            return static_cast<uint16_t>(result);
        }
    } while (lb <= ub);
    keyRef.FSearchPastEnd = lb == count;
    if (PositionType) *PositionType = kppBeforeKey;
    return static_cast<uint16_t>(lb);
}

// GetKeyPosition without a reference for the first or last of equal keys,
// over entries whose one key part is a 32-bit whole number in ascending
// order: the answer SearchEntries gives (entries in key order, StartPosition
// inside the page), found as the bound of the key among the entries from
// StartPosition, the order of each entry read as one number.
uint16_t SearchOneWholeNumber(TVOZBTreeKeyRef& KeyRef, const uint8_t* Key, const uint8_t* Entries, int64_t Size,
                              int32_t StartPosition, int32_t Count, TVOZKeyPathPosition* PositionType,
                              bool Last) {
    const int64_t key = WholeNumberOrder(Key);
    const auto orderAt = [&](int32_t i) { return WholeNumberOrder(Entries + i * Size); };
    // Keys inserted in ascending order lie past the last entry: one look
    // at it settles them, as in SearchEntries.
    const int32_t lo = KeyRef.FSearchPastEnd && orderAt(Count - 1) < key
                           ? Count
                           : WholeNumberBound(Entries, Size, StartPosition, Count, key, Last);
    const int32_t equal = Last ? lo - 1 : lo;
    if (equal >= StartPosition && equal < Count && orderAt(equal) == key) {
        KeyRef.FSearchPastEnd = false;
        if (PositionType) *PositionType = kppOnKey;
        return static_cast<uint16_t>(equal);
    }
    KeyRef.FSearchPastEnd = lo == Count;
    if (PositionType) *PositionType = kppBeforeKey;
    return static_cast<uint16_t>(lo);
}

}  // namespace

uint16_t TVOZBTreePageController::GetKeyPosition(bool MayUseFullKeys, int32_t SessionID, const uint8_t* Key,
                                                 const uint8_t* Reference, int32_t StartPosition,
                                                 TVOZKeyPathPosition* PositionType, TVOZKeySearchType SearchType) {
    const int32_t count = FPage->EntryCount();
    if (count == 0) {
        if (PositionType) *PositionType = kppEOF;
        return 0;
    }
    // The entries are found once, not at every probe: the last one lies in
    // the buffer, so do all before it.
    const int64_t size = FPage->EntrySize();
    const uint8_t* first = GetPKey(count - 1) - (count - 1) * size;
    const int32_t prefix = FPage->KeyPrefixSize();
    TVOZBTreeKeyRef& keyRef = *GetKeyRef();
    const auto referenceAt = [&](int32_t i) { return first + i * size + prefix; };
    switch (keyRef.FCompareKind) {
        case kckWholeNumbers:
            if (std::min(keyRef.CompareFieldCount(), keyRef.GetPartCount()) == 1) {
                // One part of 32 bits in ascending order, the most common
                // index: the part's layout is read once, not at every probe.
                const TVOZKeyPart& part = keyRef.Parts.front();
                const uint8_t* key = Key + part.OffsetInShortKeyBuffer;
                const uint8_t* entries = first + part.OffsetInShortKeyBuffer;
                if (part.DataType != bftSignedInt64 && !part.Descending && !Reference && SearchType != kstAny &&
                    StartPosition >= 0 && StartPosition < count) {
#ifndef NDEBUG
                    // A debug build searches the general way too, from the
                    // same past-the-end note, and checks the answer.
                    const bool pastEnd = keyRef.FSearchPastEnd;
                    TVOZKeyPathPosition generalType = kppUnknown;
                    const uint16_t general = SearchEntries(
                        *this, [&](int32_t i) { return CompareOneWholeNumber(key, entries + i * size); },
                        referenceAt, MayUseFullKeys, SessionID, Key, Reference, StartPosition, count, &generalType,
                        SearchType);
                    const bool generalPastEnd = keyRef.FSearchPastEnd;
                    keyRef.FSearchPastEnd = pastEnd;
                    TVOZKeyPathPosition type = kppUnknown;
                    const uint16_t found = SearchOneWholeNumber(keyRef, key, entries, size, StartPosition, count,
                                                                &type, SearchType == kstLast);
                    assert(found == general && type == generalType && keyRef.FSearchPastEnd == generalPastEnd &&
                           "the bound search answers as the general search");
                    if (PositionType) *PositionType = type;
                    return found;
#else
                    return SearchOneWholeNumber(keyRef, key, entries, size, StartPosition, count, PositionType,
                                                SearchType == kstLast);
#endif
                }
                if (part.DataType != bftSignedInt64 && !part.Descending)
                    return SearchEntries(
                        *this,
                        [&](int32_t i) {
                            const uint8_t* entry = entries + i * size;
                            assert(CompareOneWholeNumber(key, entry) ==
                                   keyRef.CompareWholeNumberKeys(Key, first + i * size));
                            return CompareOneWholeNumber(key, entry);
                        },
                        referenceAt, MayUseFullKeys, SessionID, Key, Reference, StartPosition, count, PositionType,
                        SearchType);
            }
            return SearchEntries(
                *this, [&](int32_t i) { return keyRef.CompareWholeNumberKeys(Key, first + i * size); }, referenceAt,
                MayUseFullKeys, SessionID, Key, Reference, StartPosition, count, PositionType, SearchType);
        case kckPageNumber:
            return SearchEntries(
                *this, [&](int32_t i) { return TVOZBTreeKeyRef::ComparePageNumberKeys(Key, first + i * size); },
                referenceAt, MayUseFullKeys, SessionID, Key, Reference, StartPosition, count, PositionType,
                SearchType);
        case kckGeneral:
            break;
    }
    return SearchEntries(
        *this,
        [&](int32_t i) {
            const uint8_t* entry = first + i * size;
            return keyRef.CompareShortKeys(Key, entry, MayUseFullKeys, SessionID, nullptr, entry + prefix);
        },
        referenceAt, MayUseFullKeys, SessionID, Key, Reference, StartPosition, count, PositionType, SearchType);
}

bool TVOZBTreePageController::CanAddEntry() const {
    return (int64_t(FPage->EntryCount()) + 1) * FPage->EntrySize() + FPage->EntriesOffset() <= FPage->PageDataSize();
}

bool TVOZBTreePageController::IsOverflow() const {
    return int64_t(FPage->EntryCount()) * FPage->EntrySize() + FPage->EntriesOffset() > FPage->PageDataSize();
}

bool TVOZBTreePageController::CanUnderflow() const {
    return int64_t(FPage->EntryCount()) * FPage->EntrySize() < (FPage->PageDataSize() - FPage->EntriesOffset()) / 2;
}

bool TVOZBTreePageController::CanMergeWithPage(const TVOZBTreePage& Page) const {
    // A page without entries gives nothing to its neighbour: it always
    // goes, so that no page of a tree but the root is ever left empty.
    if (FPage->EntryCount() == 0) return true;
    return (int64_t(FPage->EntryCount()) + Page.EntryCount()) * FPage->EntrySize() + FPage->EntriesOffset() <
           Page.PageDataSize();
}

void TVOZBTreePageController::EnlargePageBuffer() {
    FPage->EnlargePageBuffer(FPage->PageSize() + FPage->EntrySize());
}

void TVOZBTreePageController::InsertEntry(const uint8_t* Key, const uint8_t* Reference, int32_t Position) {
    const int32_t count = FPage->EntryCount();
    if (Position < 0 || Position > count) throw EVOZException::Fmt(err::E20004, FPage->PageNo());
    if (!CanAddEntry()) EnlargePageBuffer();
    const size_t size = static_cast<size_t>(FPage->EntrySize());
    const size_t prefix = FPage->KeyPrefixSize();
    // The place behind the last entry lies in the buffer, and so every
    // place before it.
    uint8_t* const end = GetPKey(count);
    uint8_t* const at = end - static_cast<size_t>(count - Position) * size;
    // Keys inserted in ascending order go behind the last entry: nothing
    // moves.
    if (at != end) std::memmove(at + size, at, static_cast<size_t>(end - at));
    if (Key)
        CopyEntryPart(at, Key, prefix);
    else
        std::memset(at, 0, prefix);
    CopyEntryPart(at + prefix, Reference, static_cast<size_t>(FPage->ReferenceSize()));
    FPage->SetEntryCount(static_cast<uint16_t>(count + 1));
}

void TVOZBTreePageController::DeleteEntry(int32_t Position) {
    const int32_t count = FPage->EntryCount();
    if (count == 0) throw EVOZException(err::E20025);
    if (Position < 0 || Position >= count) throw EVOZException::Fmt(err::E20004, FPage->PageNo());
    const size_t size = static_cast<size_t>(FPage->EntrySize());
    uint8_t* at = GetPKey(Position);
    std::memmove(at, at + size, static_cast<size_t>(count - Position - 1) * size);
    FPage->SetEntryCount(static_cast<uint16_t>(count - 1));
}

// ---------------------------------------------------------------------------
// TVOZBTreeLinkWalk: Brent's cycle finding over the pages a walk reaches.

void TVOZBTreeLinkWalk::Step(int32_t PageNo) {
    if (PageNo == -1) return;
    if (FSteps > 0 && PageNo == FMark) throw EVOZException::Fmt(err::E20035, PageNo);
    if (FSteps++ == 0) {
        FMark = PageNo;
        return;
    }
    if (++FLength == FPower) {
        FMark = PageNo;
        FPower *= 2;
        FLength = 0;
    }
}

}  // namespace voz
