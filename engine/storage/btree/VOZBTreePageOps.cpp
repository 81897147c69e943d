// The tree operations of an index page view: each goes to the controller
// that fits the page.

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"

namespace voz {

// The key size is checked only on a view of the root page; a view of any other page passes the
// entry straight to its controller.
void TVOZBTreePage::InsertLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                    TVOZKeyPath& KeyPath) {
    // A tree made before keys were held to the page size must not grow
    // pages that its splits cannot halve.
    if (IsRoot()) CheckKeySize(*LKeyRef, PageDataSize());
    Controller().InsertLeafEntry(SessionID, Key, Reference, KeyPath);
}

bool TVOZBTreePage::DeleteLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                    TVOZKeyPath& KeyPath) {
    return Controller().DeleteLeafEntry(SessionID, Key, Reference, KeyPath);
}

bool TVOZBTreePage::FindEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                              TVOZKeyPath& Position) {
    return Controller().FindEntry(SessionID, Key, Reference, Position);
}

bool TVOZBTreePage::GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position) {
    return Controller().GetFirstPosition(SessionID, Position);
}

bool TVOZBTreePage::GetLastPosition(int32_t SessionID, TVOZKeyPath& Position) {
    return Controller().GetLastPosition(SessionID, Position);
}

// Unlike the other lookups, this one answers false on an empty page without asking the controller,
// and Position is then left as the caller passed it.
bool TVOZBTreePage::FindByCondition(int32_t SessionID, bool First, const uint8_t* Key, TVOZSearchCondition Operator,
                                    TVOZKeyPath& Position) {
    if (EntryCount() == 0) return false;
    return Controller().FindByCondition(SessionID, First, Key, Operator, Position);
}

// KeepRootPage is false when the record index drops its tree and sets the root number to -1. It is
// true when the index empties the tree; the kept root is then made a fresh root again and marked
// dirty.
void TVOZBTreePage::FreeAllPages(int32_t SessionID, bool KeepRootPage) {
    Controller().FreeAllPages(SessionID, KeepRootPage);
}

// The record index calls this on the root with an empty path.
void TVOZBTreePage::CheckIntegrity(int32_t SessionID, TVOZKeyPath& KeyPath) {
    Controller().CheckIntegrity(SessionID, KeyPath);
}

void TVOZBTreePage::GetFirstKey(int32_t SessionID, uint8_t* Key) { Controller().GetFirstKey(SessionID, Key); }
void TVOZBTreePage::GetLastKey(int32_t SessionID, uint8_t* Key) { Controller().GetLastKey(SessionID, Key); }

void TVOZBTreePage::GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
    Controller().GetFirstEntry(SessionID, Key, Reference);
}

void TVOZBTreePage::GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) {
    Controller().GetLastEntry(SessionID, Key, Reference);
}

// Node entries go only to node pages: a leaf view raises 20020 before FNodeController is reached.
// FNodeController is used directly here, not through Controller().
void TVOZBTreePage::InsertNodeEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                    TVOZKeyPath& KeyPath) {
    if (IsLeaf()) throw EVOZException(err::E20020);
    FNodeController.InsertNodeEntry(SessionID, Key, Reference, KeyPath);
}

// As with inserts, a leaf view raises 20024 and nothing is changed.
void TVOZBTreePage::DeleteNodeEntry(int32_t SessionID, TVOZKeyPath& KeyPath, bool MergeWithLeft) {
    if (IsLeaf()) throw EVOZException(err::E20024);
    FNodeController.DeleteNodeEntry(SessionID, KeyPath, MergeWithLeft);
}

}  // namespace voz
