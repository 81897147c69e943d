/*
 * Keeps one process-wide set of expression services behind a mutex, lets a caller swap in a new
 * set and get the old one back, and sends expression creation and the non-constant check through
 * whichever set is current. The TVOZExpression methods here are defaults that do nothing or return
 * false. The one exception is IsEmptyWithout, which takes the chosen conditions' nodes out, tests
 * for emptiness, then puts those nodes back.
 */
#include "engine/storage/VOZExpressionIntf.h"

#include <algorithm>
#include <mutex>

#include "engine/foundation/VOZVariant.h"
#include "engine/storage/btree/VOZScanConditions.h"

namespace voz {

namespace {

std::mutex& ServicesLock() {
    static std::mutex m;
    return m;
}

// Built on first call and only read or written while ServicesLock is held.
TVOZExpressionServices& Services() {
    static TVOZExpressionServices s;
    return s;
}

// Hands back a copy taken under the lock, so callers run the service functions without holding it.
TVOZExpressionServices CurrentServices() {
    std::lock_guard<std::mutex> guard(ServicesLock());
    return Services();
}

}  // namespace

void TVOZExpression::ParseForFilter(TVOZCursor*, const std::u16string&, bool, bool) {}

void TVOZExpression::ParseForLocate(TVOZCursor*, const std::u16string&, const rtl::Variant&, bool, bool) {}

void TVOZExpression::ParseForIsAnyRecordMatchCondition(TVOZCursor*, const std::u16string&, TVOZDataOperator,
                                                       const TVOZVariant&) {}

void TVOZExpression::AssignCursor(TVOZCursor*, void*, TVOZCursor*) {}

void TVOZExpression::AssignCursorBuffer(const uint8_t*, bool) {}

void TVOZExpression::CreateIndexScanConditions(const TVOZIndexDefs&, TVOZScanSearchConditionArray&, int32_t) {}

bool TVOZExpression::ExtendMultiFieldIndexCondition(TVOZScanSearchCondition&, const TVOZIndexDef&) { return false; }

void TVOZExpression::RemoveExtractedNodes(const TVOZScanSearchConditionArray&, int32_t, int32_t) {}

void TVOZExpression::AddNode(TVOZExpressionNode*) {}

bool TVOZExpression::IsEmptyWithout(const TVOZScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                                    int32_t ScanEndConditionNo) {
    // The nodes must be removed before IsEmpty so the answer reflects the expression without them;
    // the loop below then restores them.
    RemoveExtractedNodes(ScanConditions, ScanConditionNo, ScanEndConditionNo);
    const bool empty = IsEmpty();
    // Given back as the condition array gives its chosen conditions back.
    for (int32_t i = 0; i < ScanConditions.Count(); ++i) {
        // Only the two chosen conditions are restored; a condition number matching no index
        // restores nothing.
        if (i != ScanConditionNo && i != ScanEndConditionNo) continue;
        const TVOZScanSearchCondition* condition = ScanConditions.Items[static_cast<size_t>(i)].get();
        if (!condition) continue;
        // Taking the shorter of the two lists keeps the paired indexing in bounds when their sizes
        // differ.
        const size_t n = std::min(condition->ParentExpressions.size(), condition->ParentExpressionNodes.size());
        for (size_t j = 0; j < n; ++j)
            if (condition->ParentExpressions[j] == this) AddNode(condition->ParentExpressionNodes[j]);
    }
    return empty;
}
bool TVOZExpression::AppendScanConditionsKey(std::vector<uint8_t>&) { return false; }
bool TVOZExpression::AppendScanConditionsKeyParts(std::vector<uint8_t>& Shape, std::vector<uint8_t>& Values) {
    // Values is left empty and every key byte goes into Shape.
    Values.clear();
    return AppendScanConditionsKey(Shape);
}
bool TVOZExpression::ScanConditionsKeyPartsAre(const uint8_t*&, const uint8_t*, const uint8_t*&, const uint8_t*) {
    return false;
}
bool TVOZExpression::RefillIndexScanConditions(const TVOZIndexDefs&, TVOZScanSearchConditionArray&, int32_t) {
    return false;
}
void TVOZExpression::CreateIndexScanUnion(const TVOZIndexDefs&,
                                          std::vector<std::unique_ptr<TVOZScanSearchConditionArray>>&, int32_t) {}

TVOZExpressionServices RegisterExpressionServices(TVOZExpressionServices NewServices) {
    std::lock_guard<std::mutex> guard(ServicesLock());
    // The old set is handed back so the caller can register it again later.
    TVOZExpressionServices previous = std::move(Services());
    Services() = std::move(NewServices);
    return previous;
}

std::unique_ptr<TVOZExpression> CreateVOZExpression() {
    const TVOZExpressionServices s = CurrentServices();
    // Null when no creator has been registered.
    return s.CreateExpression ? s.CreateExpression() : nullptr;
}

bool IsNonConstantExpression(const TVOZVariant& Value) {
    try {
        // Non-strings, nulls and empty text return false before the lock is taken.
        if (!Value.IsStringDataType() || Value.IsNull() || Value.GetDataAsAnsiString().empty()) return false;
        const TVOZExpressionServices s = CurrentServices();
        // Without the SQL engine no text can be told apart from a constant.
        return s.IsNonConstantExpression ? s.IsNonConstantExpression(Value) : false;
    } catch (...) {
        // Any exception counts as a constant.
        return false;
    }
}

}  // namespace voz
