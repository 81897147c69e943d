// The leaf controller: searches, inserts and deletes on the entries of one
// leaf page, which hold the tree's keys and references.

#include <cstring>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"

namespace voz {

// On a leaf the flag, session and key are ignored: Reference1 is ordered against the reference
// stored in entry Entry2Index alone.
int32_t TVOZBTreeLeafController::CompareEntries(bool, int32_t, const uint8_t*, const uint8_t* Reference1,
                                                int32_t Entry2Index) {
    return CompareReferences(Reference1, Entry2Index);
}

// Both outputs are optional (a null pointer skips that copy), and the key copy is only the stored
// prefix of KeyPrefixSize bytes; an index outside 0..EntryCount()-1 throws E20004 naming this
// page.
void TVOZBTreeLeafController::CopyEntry(int32_t i, uint8_t* Key, uint8_t* Reference) const {
    if (i < 0 || i >= FPage->EntryCount()) throw EVOZException::Fmt(err::E20004, FPage->PageNo());
    if (Key) std::memcpy(Key, GetPKey(i), FPage->KeyPrefixSize());
    if (Reference) std::memcpy(Reference, GetPReference(i), FPage->ReferenceSize());
}

void TVOZBTreeLeafController::GetFirstKey(int32_t, uint8_t* Key) { CopyEntry(0, Key, nullptr); }
// On an empty leaf the index here is -1, so CopyEntry throws instead of reading; callers that may
// meet an empty leaf test the count first.
void TVOZBTreeLeafController::GetLastKey(int32_t, uint8_t* Key) { CopyEntry(FPage->EntryCount() - 1, Key, nullptr); }
void TVOZBTreeLeafController::GetFirstEntry(int32_t, uint8_t* Key, uint8_t* Reference) {
    CopyEntry(0, Key, Reference);
}
void TVOZBTreeLeafController::GetLastEntry(int32_t, uint8_t* Key, uint8_t* Reference) {
    CopyEntry(FPage->EntryCount() - 1, Key, Reference);
}

bool TVOZBTreeLeafController::GetFirstPosition(int32_t, TVOZKeyPath& Position) {
    if (FPage->EntryCount() == 0) return false;
    // The item records the entry count beside the entry number so that later moves through the
    // path can tell whether this entry is the page's last.
    Position.AddItem(FPage->PageNo(), 0, FPage->EntryCount());
    return true;
}

bool TVOZBTreeLeafController::GetLastPosition(int32_t, TVOZKeyPath& Position) {
    if (FPage->EntryCount() == 0) return false;
    Position.AddItem(FPage->PageNo(), FPage->EntryCount() - 1, FPage->EntryCount());
    return true;
}

// Without a key the references are scanned in order and the first match wins. With a key, the
// search lands on the first entry holding that key, then steps right through its duplicates until
// the reference matches. It gives up at the page end or at the first different key. A null
// reference accepts the first entry with the key, and on failure EntryNo stays -1.
bool TVOZBTreeLeafController::FindEntryOnPage(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                              int32_t& EntryNo) {
    EntryNo = -1;
    const int32_t count = FPage->EntryCount();
    if (!Key) {
        for (int32_t i = 0; i < count; ++i)
            if (CompareReferences(Reference, i) == 0) {
                EntryNo = i;
                return true;
            }
        return false;
    }
    TVOZKeyPathPosition pt = kppUnknown;
    int32_t position = GetKeyPosition(true, SessionID, Key, Reference, 0, &pt, kstFirst);
    if (pt != kppOnKey) return false;
    if (Reference) {
        while (CompareReferences(Reference, position) != 0) {
            ++position;
            if (position >= count || CompareKeys(false, -1, Key, position) != 0) return false;
        }
    }
    EntryNo = position;
    return true;
}

bool TVOZBTreeLeafController::FindEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                        TVOZKeyPath& Position) {
    int32_t entry = -1;
    if (!FindEntryOnPage(SessionID, Key, Reference, entry)) return false;
    Position.AddItem(FPage->PageNo(), entry, FPage->EntryCount());
    return true;
}

// Finds the lowest entry on this page that meets the condition. For keys [10,20,20,30] and Key 20:
// if the kstFirst search lands on 1, scLower matches entry 0 (1-1=0); if kstLast lands on key at
// 2, scGreater gives entry 3, which is below count 4. For Key 10, scLower gets 0-1=-1, so nothing
// matches.
bool TVOZBTreeLeafController::FindFirstByCondition(int32_t SessionID, const uint8_t* Key,
                                                   TVOZSearchCondition Operator, int32_t& EntryNo) {
    const int32_t count = FPage->EntryCount();
    EntryNo = -1;
    if (count == 0) return false;
    TVOZKeyPathPosition pt = kppUnknown;
    const auto search = [&](TVOZKeySearchType type) {
        return static_cast<int32_t>(GetKeyPosition(true, SessionID, Key, nullptr, 0, &pt, type));
    };
    int32_t entry = -1;
    bool match = false;
    switch (Operator) {
        case scNone:
            entry = 0;
            match = true;
            break;
        case scEqual:
            entry = search(kstFirst);
            match = pt == kppOnKey;
            break;
        // Any lower entry makes entry 0 the first match; the search only decides whether one
        // exists.
        case scLower:
            entry = 0;
            match = search(kstFirst) - 1 >= 0;
            break;
        case scGreater: {
            const int32_t p = search(kstLast);
            entry = pt == kppOnKey ? p + 1 : p;
            match = entry < count;
            break;
        }
        case scLowerEqual: {
            const int32_t p = search(kstFirst);
            entry = 0;
            match = (pt == kppOnKey ? p : p - 1) >= 0;
            break;
        }
        case scGreaterEqual:
            entry = search(kstFirst);
            match = entry < count;
            break;
    }
    if (match) EntryNo = entry;
    return match;
}

// Mirror of FindFirstByCondition for the highest matching entry. For keys [10,20,20,30],
// scLowerEqual with Key 20 lands on key at 2 and returns 2. With Key 25 it is not on a key, p=3,
// so it returns 2.
bool TVOZBTreeLeafController::FindLastByCondition(int32_t SessionID, const uint8_t* Key,
                                                  TVOZSearchCondition Operator, int32_t& EntryNo) {
    const int32_t count = FPage->EntryCount();
    EntryNo = -1;
    if (count == 0) return false;
    TVOZKeyPathPosition pt = kppUnknown;
    const auto search = [&](TVOZKeySearchType type) {
        return static_cast<int32_t>(GetKeyPosition(true, SessionID, Key, nullptr, 0, &pt, type));
    };
    int32_t entry = -1;
    bool match = false;
    switch (Operator) {
        case scNone:
            entry = count - 1;
            match = true;
            break;
        case scEqual:
            entry = search(kstLast);
            match = pt == kppOnKey;
            break;
        case scLower:
            entry = search(kstFirst) - 1;
            match = entry >= 0;
            break;
        case scGreater: {
            const int32_t p = search(kstLast);
            entry = count - 1;
            match = (pt == kppOnKey ? p + 1 : p) < count;
            break;
        }
        case scLowerEqual: {
            const int32_t p = search(kstLast);
            entry = pt == kppOnKey ? p : p - 1;
            match = entry >= 0;
            break;
        }
        case scGreaterEqual:
            entry = count - 1;
            // The last entry satisfies greater-or-equal exactly when the key's insertion point
            // lies before the page end.
            match = search(kstAny) < count;
            break;
    }
    if (match) EntryNo = entry;
    return match;
}

bool TVOZBTreeLeafController::FindByCondition(int32_t SessionID, bool First, const uint8_t* Key,
                                              TVOZSearchCondition Operator, TVOZKeyPath& Position) {
    int32_t entry = -1;
    const bool found = First ? FindFirstByCondition(SessionID, Key, Operator, entry)
                             : FindLastByCondition(SessionID, Key, Operator, entry);
    // The path gains this level only on success, so a failed search leaves Position as it was.
    if (found) Position.AddItem(FPage->PageNo(), entry, FPage->EntryCount());
    return found;
}

void TVOZBTreeLeafController::InsertLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                              TVOZKeyPath& KeyPath) {
    // Key and reference together pick the slot, so equal keys are kept ordered by reference.
    const int32_t position = GetKeyPosition(true, SessionID, Key, Reference, 0, nullptr, kstAny);
    InsertEntry(Key, Reference, position);
    // On overflow this page's path item is not added here and the page goes to Split; otherwise
    // the page is marked dirty and the path gets its item.
    if (IsOverflow()) {
        Split(SessionID, KeyPath, position);
    } else {
        FPage->SetIsDirty(true);
        KeyPath.AddItem(FPage->PageNo(), position, FPage->EntryCount());
    }
}

bool TVOZBTreeLeafController::DeleteLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                              TVOZKeyPath& KeyPath) {
    int32_t entry = -1;
    if (!FindEntryOnPage(SessionID, Key, Reference, entry)) return false;
    DeleteEntry(entry);
    // The page is marked dirty before any merge, so the deletion is kept even if TryMerge changes
    // nothing.
    FPage->SetIsDirty(true);
    if (CanUnderflow()) TryMerge(SessionID, KeyPath);
    return true;
}

void TVOZBTreeLeafController::FreeAllPages(int32_t SessionID, bool KeepRootPage) {
    // A leaf frees only itself; the root survives when KeepRootPage is set, as EmptyIndex needs.
    if (FPage->IsRoot() && KeepRootPage) return;
    FPage->RemoveIndexPage(SessionID, FPage->PageNo());
}

void TVOZBTreeLeafController::CheckIntegrity(int32_t, TVOZKeyPath&) {
    TVOZBTreeKeyRef* ref = GetKeyRef();
    // With cut parts two keys may tie on their prefixes in either order of
    // their references.
    const bool exact = ref->FShortKeySize == ref->FFullKeySize;
    // The i + 1 bound keeps the loop from running on an empty or one-entry page.
    for (int32_t i = 0; i + 1 < FPage->EntryCount(); ++i) {
        const int32_t c = CompareKeys(false, -1, GetPKey(i), i + 1);
        const int32_t r = CompareReferences(GetPReference(i), i + 1);
        if (c > 0 || (exact && c == 0 && r >= 0))
            throw EVOZException::Fmt(err::E20028, FPage->PageNo(), i);
    }
}

}  // namespace voz
