/*
 * Holds the search conditions that a scan is chosen from and kept in step with the filter
 * expressions they came from. A single condition either owns its key record buffer or borrows one
 * its creator lent, and only an owned buffer is ever freed. The array runs in this order:
 * CreateIndexScanConditionsFromExpressions appends conditions and lengthens multi-column ones,
 * then RemoveUnusedConditionsCreatedFromExpressions drops the derived ones no scan chose.
 * ExtractChosenConditionsFromExpressions then takes the chosen nodes out of the expressions, and
 * ReturnExtractedConditionsToExpressions puts them back after the scan; a shared flag pairs these
 * two calls.
 */
#include "engine/storage/btree/VOZScanConditions.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBase.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZScanSearchCondition

TVOZScanSearchCondition::TVOZScanSearchCondition(bool ExternalKeyRecordBuffer)
    : FExternalKeyRecordBuffer(ExternalKeyRecordBuffer) {}

// Exceptions cannot leave a destructor, so any failure while freeing is swallowed here.
TVOZScanSearchCondition::~TVOZScanSearchCondition() {
    try {
        ClearKeyRecordBuffer();
    } catch (...) {
        // A buffer written past its end is reported by the memory manager;
        // a destructor cannot pass that on.
    }
}

// A borrowed buffer belongs to its lender, so both the pointer and the size stay as they are. An
// owned buffer is freed and the size is reset to 0.
void TVOZScanSearchCondition::ClearKeyRecordBuffer() {
    if (FExternalKeyRecordBuffer || KeyRecordBuffer == nullptr) return;
    KeyRecordBufferSize = 0;
    MemoryManager().FreeAndNillMem(KeyRecordBuffer);
}

// The new memory is taken before the old buffer is freed, so a failing GetMem leaves the old
// buffer in place. Afterwards the condition owns the buffer, even if it borrowed one before.
uint8_t* TVOZScanSearchCondition::AllocKeyRecordBuffer(int32_t Size) {
    auto* buffer = static_cast<uint8_t*>(MemoryManager().GetMem(Size));
    ClearKeyRecordBuffer();
    FExternalKeyRecordBuffer = false;
    KeyRecordBuffer = buffer;
    KeyRecordBufferSize = Size;
    return buffer;
}

void TVOZScanSearchCondition::Assign(const TVOZScanSearchCondition& Source) {
    if (&Source == this) return;
    // Everything that can fail comes first, so a failure leaves this
    // condition as it was.
    uint8_t* buffer = nullptr;
    // A source without a buffer gives a copy without one, but KeyRecordBufferSize is still copied
    // below.
    if (Source.KeyRecordBuffer != nullptr) {
        buffer = static_cast<uint8_t*>(MemoryManager().GetMem(Source.KeyRecordBufferSize));
        std::memcpy(buffer, Source.KeyRecordBuffer, static_cast<size_t>(Source.KeyRecordBufferSize));
    }
    std::vector<TVOZExpression*> expressions;
    std::vector<TVOZExpressionNode*> nodes;
    // Copying the vectors may fail to allocate. The buffer taken above is then freed before the
    // failure is passed on.
    try {
        expressions = Source.ParentExpressions;
        nodes = Source.ParentExpressionNodes;
    } catch (...) {
        MemoryManager().FreeAndNillMem(buffer);
        throw;
    }

    Condition = Source.Condition;
    ClearKeyRecordBuffer();
    // A buffer the creator lent is not carried over: the copy owns its key,
    // or has none.
    KeyRecordBuffer = buffer;
    FExternalKeyRecordBuffer = false;
    KeyRecordBufferSize = Source.KeyRecordBufferSize;
    KeyFieldCount = Source.KeyFieldCount;
    IndexID = Source.IndexID;
    Expression = Source.Expression;
    CreatedFromExpression = Source.CreatedFromExpression;
    PartialCompare = Source.PartialCompare;
    ThreeValuedLogic = Source.ThreeValuedLogic;
    // Moving the vectors in does not allocate, so these last steps cannot fail part way.
    ParentExpressions = std::move(expressions);
    ParentExpressionNodes = std::move(nodes);
}

// ---------------------------------------------------------------------------
// TVOZScanSearchConditionArray

TVOZScanSearchCondition* TVOZScanSearchConditionArray::AddExpression(TVOZExpression* Expression) {
    // A new condition owns its buffer and has only its expression set.
    auto item = std::make_unique<TVOZScanSearchCondition>(false);
    item->Expression = Expression;
    Items.push_back(std::move(item));
    return Items.back().get();
}

// A condition with neither an expression nor an index is rejected. The array keeps a deep copy
// made by Assign, and the caller keeps its own condition.
TVOZScanSearchCondition* TVOZScanSearchConditionArray::AddCondition(const TVOZScanSearchCondition& ScanSearchCondition) {
    if (ScanSearchCondition.Expression == nullptr && ScanSearchCondition.IndexID == -1)
        throw EVOZException::Fmt(err::E10388, ScanSearchCondition.IndexID, Count());
    auto item = std::make_unique<TVOZScanSearchCondition>(false);
    item->Assign(ScanSearchCondition);
    Items.push_back(std::move(item));
    return Items.back().get();
}

// Takes ownership of the condition; a null pointer is caught only by the assert. If the condition
// is rejected, the pointer passed in is destroyed as the exception leaves.
TVOZScanSearchCondition* TVOZScanSearchConditionArray::AddCondition(
    std::unique_ptr<TVOZScanSearchCondition> ScanSearchCondition) {
    assert(ScanSearchCondition);
    if (ScanSearchCondition->Expression == nullptr && ScanSearchCondition->IndexID == -1)
        throw EVOZException::Fmt(err::E10388, ScanSearchCondition->IndexID, Count());
    Items.push_back(std::move(ScanSearchCondition));
    return Items.back().get();
}

// Erasing shifts every later item down by one, so any item number held elsewhere past ItemNo is
// stale afterwards.
void TVOZScanSearchConditionArray::Delete(int32_t ItemNo) {
    if (ItemNo < 0 || ItemNo >= Count()) throw EVOZException::Fmt(err::E10413, ItemNo, Count());
    if (!Items[ItemNo]) throw EVOZException(err::E10414);
    Items.erase(Items.begin() + ItemNo);
}

void TVOZScanSearchConditionArray::CreateIndexScanConditionsFromExpressions(const TVOZIndexDefs& IndexDefs,
                                                                             int32_t SessionID) {
    // Only the items present now: the expressions append behind them.
    const int32_t given = Count();
    for (int32_t i = 0; i < given; ++i)
        if (Items[i] && Items[i]->Expression) Items[i]->Expression->CreateIndexScanConditions(IndexDefs, *this, SessionID);

    std::vector<TVOZExpression*> expressions;
    for (const auto& item : Items)
        if (item && item->Expression) expressions.push_back(item->Expression);
    if (expressions.empty()) return;

    // This covers the items the expressions appended too. Items that carry an expression are
    // skipped, so only index conditions are lengthened.
    for (int32_t i = 0; i < Count(); ++i) {
        if (!Items[i] || Items[i]->Expression) continue;
        // An index the definitions do not hold (or not as an index) has no
        // further columns to fill.
        const auto* indexDef = dynamic_cast<const TVOZIndexDef*>(IndexDefs.GetDefByObjectId(Items[i]->IndexID));
        TryToExtendMultiFieldIndexCondition(i, indexDef, expressions);
    }
}

void TVOZScanSearchConditionArray::TryToExtendMultiFieldIndexCondition(int32_t ConditionNo, const TVOZIndexDef* IndexDef,
                                                                       const std::vector<TVOZExpression*>& Expressions) {
    assert(ConditionNo >= 0 && ConditionNo < Count());
    TVOZScanSearchCondition* condition = Items[ConditionNo].get();
    // A missing condition, an unknown index, or an index with a single column has nothing to
    // lengthen.
    if (condition == nullptr || IndexDef == nullptr) return;
    const int32_t columns = IndexDef->GetColumnCount();
    if (columns < 2) return;
    // Each successful pass fills one more column, so there are never more
    // passes than columns left to fill, even for an expression that claims
    // an extension it did not make.
    bool extended = true;
    // Example: 3 columns and KeyFieldCount 1 allow at most 2 passes. Each pass stops at the first
    // expression that extends the condition, and a pass where none does ends the loop.
    for (int32_t passes = columns - condition->KeyFieldCount;
         extended && passes > 0 && condition->KeyFieldCount < columns; --passes) {
        extended = false;
        for (TVOZExpression* expression : Expressions) {
            if (expression->ExtendMultiFieldIndexCondition(*condition, *IndexDef)) {
                extended = true;
                break;
            }
        }
    }
}

void TVOZScanSearchConditionArray::RemoveUnusedConditionsCreatedFromExpressions(int32_t& ScanConditionNo,
                                                                                int32_t& ScanEndConditionNo) {
    // The items before i never change, so after a delete the walk goes on at
    // i, which is where a restart from the first item would arrive.
    int32_t i = 0;
    while (i < Count()) {
        // The chosen conditions, empty slots and conditions not derived from an expression are all
        // kept.
        const bool chosen = i == ScanConditionNo || i == ScanEndConditionNo;
        if (chosen || !Items[i] || !Items[i]->CreatedFromExpression) {
            ++i;
            continue;
        }
        Delete(i);
        // Example: ScanConditionNo 3, ScanEndConditionNo 1 and a derived item at 2: deleting item
        // 2 makes ScanConditionNo 2 and leaves ScanEndConditionNo at 1.
        if (ScanConditionNo > i) --ScanConditionNo;
        if (ScanEndConditionNo > i) --ScanEndConditionNo;
    }
}

void TVOZScanSearchConditionArray::ExtractChosenConditionsFromExpressions(int32_t ScanConditionNo,
                                                                          int32_t ScanEndConditionNo) {
    // The flag is set before any node is removed, so the return still runs after an extract that
    // failed part way.
    FExtracted = true;
    for (int32_t i = 0; i < Count(); ++i)
        if (Items[i] && Items[i]->Expression)
            Items[i]->Expression->RemoveExtractedNodes(*this, ScanConditionNo, ScanEndConditionNo);
}

void TVOZScanSearchConditionArray::ReturnExtractedConditionsToExpressions(int32_t ScanConditionNo,
                                                                         int32_t ScanEndConditionNo) {
    // Runs after every scan, also a failed one: without an extract before
    // it, or a second time, it would put nodes into the filters twice.
    if (!FExtracted) return;
    FExtracted = false;
    for (int32_t i = 0; i < Count(); ++i) {
        // Only the two chosen positions gave up nodes, so only they get them back.
        if (i != ScanConditionNo && i != ScanEndConditionNo) continue;
        const TVOZScanSearchCondition* condition = Items[i].get();
        if (!condition) continue;
        // Nodes are paired with their expressions by position, and extra entries in the longer
        // list are ignored.
        const size_t n = std::min(condition->ParentExpressions.size(), condition->ParentExpressionNodes.size());
        for (size_t j = 0; j < n; ++j) condition->ParentExpressions[j]->AddNode(condition->ParentExpressionNodes[j]);
    }
}

// Two arrays match when they have the same count and, position by position, both slots are empty
// or both conditions have equal fields. Expressions are compared by pointer, and key buffers by
// their bytes.
bool SameScanConditions(const TVOZScanSearchConditionArray& A, const TVOZScanSearchConditionArray& B) {
    if (A.Count() != B.Count()) return false;
    for (int32_t i = 0; i < A.Count(); ++i) {
        const TVOZScanSearchCondition* a = A.Items[static_cast<size_t>(i)].get();
        const TVOZScanSearchCondition* b = B.Items[static_cast<size_t>(i)].get();
        if (!a || !b) {
            if (a != b) return false;
            continue;
        }
        if (a->Expression != b->Expression || a->Condition != b->Condition || a->IndexID != b->IndexID ||
            a->KeyFieldCount != b->KeyFieldCount || a->PartialCompare != b->PartialCompare ||
            a->ThreeValuedLogic != b->ThreeValuedLogic || a->CreatedFromExpression != b->CreatedFromExpression ||
            a->KeyRecordBufferSize != b->KeyRecordBufferSize || (a->KeyRecordBuffer == nullptr) != (b->KeyRecordBuffer == nullptr))
            return false;
        // The sizes were found equal above, so one length covers both buffers.
        if (a->KeyRecordBuffer &&
            std::memcmp(a->KeyRecordBuffer, b->KeyRecordBuffer, static_cast<size_t>(a->KeyRecordBufferSize)) != 0)
            return false;
    }
    return true;
}

}  // namespace voz
