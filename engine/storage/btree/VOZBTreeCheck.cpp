// The node controller's integrity check. A fault raises an engine error
// naming the page and the entry; the leaf's own check is with the leaf.

#include <memory>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBTreePage.h"

namespace voz {

namespace {

struct KeyBufferFree {
    void operator()(uint8_t* p) const {
        if (p) TVOZBTreeKeyRef::FreeAndNilKeyBuffer(p);
    }
};
using KeyBufferPtr = std::unique_ptr<uint8_t, KeyBufferFree>;

KeyBufferPtr ReferenceBuffer(const TVOZBTreeKeyRef& Ref) {
    return KeyBufferPtr(static_cast<uint8_t*>(MemoryManager().AllocMem(Ref.FReferenceSize > 0 ? Ref.FReferenceSize : 1)));
}

}  // namespace

void TVOZBTreeNodeController::CheckIntegrity(int32_t SessionID, TVOZKeyPath& KeyPath) {
    const int32_t pageNo = FPage->PageNo();
    const int32_t count = FPage->EntryCount();
    for (int32_t i = 0; i < count; ++i) {
        if (KeyPath.PageExists(pageNo)) throw EVOZException::Fmt(err::E20032, pageNo, i);
        KeyPath.AddItem(pageNo, i, count);
        TVOZBTreePageHold child(*FPage);
        FPage->GetIndexPage(SessionID, ChildPageNo(i), child.Ptr());
        if (i > 0 && child->LeftPageNo() != ChildPageNo(i - 1)) throw EVOZException::Fmt(err::E20033, pageNo, i);
        if (i < count - 1 && child->RightPageNo() != ChildPageNo(i + 1))
            throw EVOZException::Fmt(err::E20034, pageNo, i);
        child->CheckIntegrity(SessionID, KeyPath);
        KeyPath.DeleteLastItem();
    }

    // Every separator lies between the last key of the subtree before it
    // and the first key of its own subtree; separators ascend; and where
    // keys are whole, equal keys on both sides of a separator ascend by
    // reference.
    TVOZBTreeKeyRef* ref = GetKeyRef();
    const bool exact = ref->FShortKeySize == ref->FFullKeySize;
    KeyBufferPtr lastKey(ref->AllocShortKeyBuffer()), firstKey(ref->AllocShortKeyBuffer());
    KeyBufferPtr lastReference = ReferenceBuffer(*ref), firstReference = ReferenceBuffer(*ref);
    for (int32_t i = 0; i + 1 < count; ++i) {
        if (i >= 1 && CompareKeys(false, -1, GetPKey(i), i + 1) > 0) throw EVOZException::Fmt(err::E20029, pageNo, i);
        {
            TVOZBTreePageHold left(*FPage), right(*FPage);
            FPage->GetIndexPage(SessionID, ChildPageNo(i), left.Ptr());
            left->GetLastEntry(SessionID, lastKey.get(), lastReference.get());
            FPage->GetIndexPage(SessionID, ChildPageNo(i + 1), right.Ptr());
            right->GetFirstEntry(SessionID, firstKey.get(), firstReference.get());
        }
        if (CompareKeys(false, -1, lastKey.get(), i + 1) > 0) throw EVOZException::Fmt(err::E20030, pageNo, i + 1);
        if (CompareKeys(false, -1, firstKey.get(), i + 1) < 0) throw EVOZException::Fmt(err::E20031, pageNo, i);
        if (exact && ref->CompareShortKeys(lastKey.get(), firstKey.get(), false, -1, nullptr, nullptr) == 0 &&
            TVOZBTreeKeyRef::CompareReferences(lastReference.get(), firstReference.get(), ref->FReferenceSize) >= 0)
            throw EVOZException::Fmt(err::E20194, pageNo, i + 1);
    }
}

}  // namespace voz
