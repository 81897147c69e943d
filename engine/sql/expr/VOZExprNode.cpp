// The node base class, the constant node and the unit's operator helpers.
#include "engine/sql/expr/VOZExprNode.h"

#include <algorithm>
#include <cassert>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/btree/VOZScanConditions.h"

namespace voz {

// Any operator not listed, such as doUNDEFINED or doCAST, gets "unknown".
std::string GetOperatorName(TVOZDataOperator Op) {
    switch (Op) {
        case doEQ: return "=";
        case doNE: return "<>";
        case doGT: return ">";
        case doLT: return "<";
        case doGE: return ">=";
        case doLE: return "<=";
        case doNOT: return "NOT";
        case doAND: return "AND";
        case doOR: return "OR";
        case doLIKE: return "LIKE";
        case doNOTLIKE: return "NOT LIKE";
        case doISNULL: return "IS NULL";
        case doISNOTNULL: return "IS NOT NULL";
        case doADD: return "+";
        case doSUB: return "-";
        case doMUL: return "*";
        case doDIV: return "/";
        case doCONCAT: return "||";
        case doUPPER: return "UPPER";
        case doLOWER: return "LOWER";
        case doTRIM: return "TRIM";
        case doLTRIM: return "LTRIM";
        case doRTRIM: return "RTRIM";
        case doSUM: return "SUM";
        case doAVG: return "AVG";
        case doMIN: return "MIN";
        case doMAX: return "MAX";
        case doCOUNT: return "COUNT";
        case doCOUNTALL: return "COUNT(*)";
        default: return "unknown";
    }
}

// Swapping operands mirrors the order: a > b is b < a, and = and <> are symmetric, so they map to
// themselves.
TVOZDataOperator ReverseComparisonOperator(TVOZDataOperator Op) {
    switch (Op) {
        case doEQ: return doEQ;
        case doNE: return doNE;
        case doGT: return doLT;
        case doLT: return doGT;
        case doGE: return doLE;
        case doLE: return doGE;
        default: return doUNDEFINED;
    }
}

// Negation: NOT (a > b) becomes a <= b, and NOT (a = b) becomes a <> b.
TVOZDataOperator InvertComparisonOperator(TVOZDataOperator Op) {
    switch (Op) {
        case doEQ: return doNE;
        case doNE: return doEQ;
        case doGT: return doLE;
        case doLT: return doGE;
        case doGE: return doLT;
        case doLE: return doGT;
        default: return doUNDEFINED;
    }
}

// Splits on ';', trims each piece, and upper-cases it. For example, " a ; b;" gives {"A", "B"},
// "a;;b" gives {"A", "", "B"}, and an empty string gives no names.
std::vector<std::string> FillFieldNames(const std::string& FieldNames) {
    std::vector<std::string> names;
    // Every byte up to space counts as blank, control characters included. The unsigned char cast
    // keeps bytes above 127 from counting as blank.
    auto blank = [](unsigned char c) { return c <= ' '; };
    size_t pos = 0;
    while (pos < FieldNames.size()) {
        size_t end = FieldNames.find(';', pos);
        if (end == std::string::npos) end = FieldNames.size();
        size_t first = pos, last = end;
        while (first < last && blank(static_cast<unsigned char>(FieldNames[first]))) ++first;
        while (last > first && blank(static_cast<unsigned char>(FieldNames[last - 1]))) --last;
        names.push_back(AnsiUpperCase(std::string_view(FieldNames).substr(first, last - first)));
        // After the last piece end equals size, so pos passes size and the loop ends. After a
        // final ';', pos equals size, so no empty name follows.
        pos = end + 1;
    }
    return names;
}

// ---------------------------------------------------------------------------
// TVOZExprNode

TVOZExprNode::TVOZExprNode(bool CaseInsensitive, bool PartialKey)
    : TVOZExprNode(doUNDEFINED, CaseInsensitive, PartialKey) {}

// Every constructor delegates here, so each node gets its own value box, starting with type
// bftUnknown.
TVOZExprNode::TVOZExprNode(TVOZDataOperator Op, bool CaseInsensitive, bool PartialKey)
    : FOperator(Op),
      FValue(std::make_unique<TVOZVariant>(bftUnknown)),
      FCaseInsensitive(CaseInsensitive),
      FPartialKey(PartialKey) {}

TVOZExprNode::TVOZExprNode(TVOZDataOperator Op, TVOZExprNodePtr Node, bool CaseInsensitive, bool PartialKey)
    : TVOZExprNode(Op, CaseInsensitive, PartialKey) {
    // Children go through AddChild, so even construction counts as a shape change.
    AddChild(std::move(Node));
}

TVOZExprNode::TVOZExprNode(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2, bool CaseInsensitive,
                           bool PartialKey)
    : TVOZExprNode(Op, CaseInsensitive, PartialKey) {
    AddChild(std::move(Node1));
    AddChild(std::move(Node2));
}

TVOZExprNode::TVOZExprNode(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2, TVOZExprNodePtr Node3,
                           bool CaseInsensitive, bool PartialKey)
    : TVOZExprNode(Op, CaseInsensitive, PartialKey) {
    AddChild(std::move(Node1));
    AddChild(std::move(Node2));
    AddChild(std::move(Node3));
}

// Freeing a node changes the shape of its tree, so answers kept about any tree stop holding.
TVOZExprNode::~TVOZExprNode() { NoteShapeChange(); }

// The base versions of the tree walks pass each call to every non-null child.
void TVOZExprNode::PatchWideStrings() {
    for (auto& child : FChildren)
        if (child) child->PatchWideStrings();
}

bool TVOZExprNode::IsAggregated() {
    for (auto& child : FChildren)
        if (child && child->IsAggregated()) return true;
    return false;
}

void TVOZExprNode::Init() {
    for (auto& child : FChildren)
        if (child) child->Init();
}

void TVOZExprNode::Accumulate() {
    for (auto& child : FChildren)
        if (child) child->Accumulate();
}

void TVOZExprNode::AssignAO(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    for (auto& child : FChildren)
        if (child) child->AssignAO(AO, ParentQueryAO, ParentCursor);
}

void TVOZExprNode::AssignCursor(TVOZCursor* Cursor, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    for (auto& child : FChildren)
        if (child) child->AssignCursor(Cursor, ParentQueryAO, ParentCursor);
}

void TVOZExprNode::AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields) {
    for (auto& child : FChildren)
        if (child) child->AssignCursorBuffer(Buffer, ApplyToParentQueryFields);
}

// Folds the children's types left to right through GetCommonDataType, starting from the first
// non-null child. No children, only null ones, or no common type leave aftUnknown and throw 30283.
TVOZAdvancedFieldType TVOZExprNode::GetDataType() {
    TVOZAdvancedFieldType result = aftUnknown;
    bool first = true;
    for (auto& child : FChildren) {
        if (!child) continue;
        result = first ? child->GetDataType() : GetCommonDataType(result, child->GetDataType(), false);
        first = false;
    }
    if (result == aftUnknown) throw EVOZException(err::E30283);
    return result;
}

// The sum is taken in 64 bits and clamped, so two string children of 2,000,000,000 bytes each give
// INT32_MAX rather than wrapping negative.
int32_t TVOZExprNode::GetDataSize() {
    if (!IsStringFieldType(AdvancedFieldTypeToBaseFieldType(GetDataType()))) return 0;
    if (FOperator != doADD && FOperator != doCONCAT && FOperator != doCAST) return 0;
    int64_t size = 0;
    for (auto& child : FChildren)
        if (child) size += child->GetDataSize();
    return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

// Stops at the first child that cannot be bound.
bool TVOZExprNode::CanBeAssigned(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor, bool ForHavingClause) {
    for (auto& child : FChildren)
        if (child && !child->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause)) return false;
    return true;
}

void TVOZExprNode::ReplacePseudonyms(const std::vector<TVOZColumnAlias>& Aliases) {
    for (auto& child : FChildren)
        if (child) child->ReplacePseudonyms(Aliases);
}

bool TVOZExprNode::CanBeUsedInGroupBy(const std::string& GroupByFields) {
    for (auto& child : FChildren)
        if (child && !child->CanBeUsedInGroupBy(GroupByFields)) return false;
    return true;
}

void TVOZExprNode::AddChild(TVOZExprNodePtr Node) {
    FChildren.push_back(std::move(Node));
    NoteShapeChange();
}

// The pointer is moved out before the slot is erased, so the node survives and passes to the
// caller. Later children shift down one place. The range check is an assert, so it runs only in
// debug builds.
TVOZExprNodePtr TVOZExprNode::ExtractChild(int32_t i) {
    assert(i >= 0 && i < ChildCount());
    TVOZExprNodePtr node = std::move(FChildren[static_cast<size_t>(i)]);
    FChildren.erase(FChildren.begin() + i);
    NoteShapeChange();
    return node;
}

TVOZExprNodePtr TVOZExprNode::ExtractChild(const TVOZExprNode* Node) {
    const int32_t i = IndexOfChild(Node);
    // A node that is not a direct child returns nullptr, with neither the children nor the shape
    // count touched.
    return i < 0 ? nullptr : ExtractChild(i);
}

// This is like ExtractChild, except the change is not counted, since the node returns to the same
// tree through TakeBackChild and the expression's set of nodes stays the same.
TVOZExprNodePtr TVOZExprNode::LendChild(const TVOZExprNode* Node) {
    const int32_t i = IndexOfChild(Node);
    if (i < 0) return nullptr;
    TVOZExprNodePtr node = std::move(FChildren[static_cast<size_t>(i)]);
    FChildren.erase(FChildren.begin() + i);
    return node;
}

// This is a linear search comparing raw pointers, and it returns -1 for nullptr or a node that is
// not a direct child.
int32_t TVOZExprNode::IndexOfChild(const TVOZExprNode* Node) const {
    if (Node == nullptr) return -1;
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == Node) return static_cast<int32_t>(i);
    return -1;
}

bool TVOZExprNode::CanUseNodeAsField(const TVOZExprNode* Node) {
    if (!Node) return false;
    // A column of the enclosing query is fixed for one run of the inner query, so it counts as a
    // constant, not as a field.
    if (const TVOZExprNodeField* field = Node->AsField()) return !field->GetFromParent();
    // Only the first child of UPPER or LOWER is looked at, and it must itself be a column of this
    // query.
    if ((Node->Operator() == doUPPER || Node->Operator() == doLOWER) && Node->ChildCount() > 0) {
        const TVOZExprNode* child = Node->Child(0);
        const TVOZExprNodeField* inner = child ? child->AsField() : nullptr;
        return inner && !inner->GetFromParent();
    }
    return false;
}

bool TVOZExprNode::CanUseNodeAsConst(const TVOZExprNode* Node) {
    if (!Node) return false;
    if (Node->AsConst()) return true;
    const TVOZExprNodeField* field = Node->AsField();
    return field && field->GetFromParent();
}

void TVOZExprNode::FillScanCondition(const TVOZVariant& Value, TVOZCursor* Cursor, int32_t FieldNo,
                                     TVOZExpression* Expression, TVOZScanSearchCondition& ScanCondition) {
    // The cursor casts the value it writes in place: it gets a copy.
    TVOZVariant key;
    key.Assign(Value, true);
    // The key value is written before anything is counted, so a failed cast leaves KeyFieldCount
    // and both parent lists as they were.
    Cursor->SetFieldValue(key, FieldNo, true, ScanCondition.KeyRecordBuffer);
    // Reserve first, so that a failure cannot leave the two lists unequal.
    ScanCondition.ParentExpressions.reserve(ScanCondition.ParentExpressions.size() + 1);
    ScanCondition.ParentExpressionNodes.reserve(ScanCondition.ParentExpressionNodes.size() + 1);
    // After the reserves the two push_backs cannot reallocate, so the count and the lists grow
    // together.
    ++ScanCondition.KeyFieldCount;
    ScanCondition.ParentExpressions.push_back(Expression);
    ScanCondition.ParentExpressionNodes.push_back(this);
}

std::unique_ptr<TVOZScanSearchCondition> TVOZExprNode::NewScanCondition(TVOZCursor* Cursor,
                                                                        const TVOZIndexDef& IndexDef,
                                                                        TVOZSearchCondition Condition,
                                                                        bool PartialCompare) {
    // The condition gets a key buffer of its own, sized by the cursor's record, and starts with no
    // key column and no parent expression.
    auto condition = std::make_unique<TVOZScanSearchCondition>();
    condition->Condition = Condition;
    condition->KeyRecordBuffer = Cursor->AllocateRecordBuffer();
    condition->KeyRecordBufferSize = Cursor->RecordBufferSize();
    condition->KeyFieldCount = 0;
    condition->IndexID = IndexDef.ObjectID();
    condition->Expression = nullptr;
    condition->CreatedFromExpression = true;
    condition->PartialCompare = PartialCompare;
    return condition;
}

// ---------------------------------------------------------------------------
// TVOZExprNodeConst

TVOZExprNodeConst::TVOZExprNodeConst() : TVOZExprNode(false, false) {}

TVOZExprNodeConst::TVOZExprNodeConst(const TVOZVariant& Value) : TVOZExprNode(false, false) {
    FValue->Assign(Value, true);
}

// The bound value is copied now, and the link is kept so that TakeParameterValue and RunValue can
// read a later run's value.
std::unique_ptr<TVOZExprNodeConst> TVOZExprNodeConst::FromParameter(const TVOZParamLink& Bound) {
    auto node = std::make_unique<TVOZExprNodeConst>(Bound.Bound());
    node->LParameter = Bound;
    return node;
}

// The type follows the base type of the value the node holds.
TVOZAdvancedFieldType TVOZExprNodeConst::GetDataType() { return BaseFieldTypeToAdvancedFieldType(FValue->DataType()); }

int32_t TVOZExprNodeConst::GetDataSize() {
    if (FValue->IsNull() || !FValue->IsStringDataType()) return 0;
    const int32_t length = FValue->StrLen();
    // The size is in bytes: wide "abc" gives 6, ANSI "abc" gives 3, and NULL or a non-string gives
    // 0.
    return FValue->IsWideStringDataType() ? 2 * length : length;
}

bool TVOZExprNodeConst::IsLikePatternEqualToPartialComparePattern() const {
    assert(LParameter.MayReadValue() && "a placeholder's value read by a parse that may be kept");
    if (FValue->IsNull() || !FValue->IsStringDataType()) return false;
    const std::u16string text = FValue->GetDataAsWideString();
    // "ab%" gives true, since its only '%' is at index 2, which equals size minus 1. "%" alone is
    // too short, and in "a%b%" the first '%' sits at 1, not 3.
    return text.size() >= 2 && text.find(u'%') == text.size() - 1;
}

void TVOZExprNodeConst::TruncateForPartialCompare() {
    if (FValue->IsNull() || !FValue->IsStringDataType()) return;
    // No longer the placeholder's value as bound: copies keep this one.
    LParameter = {};
    const TVOZBaseFieldType type = FValue->DataType();
    if (FValue->IsWideStringDataType()) {
        std::u16string text = FValue->GetDataAsWideString();
        if (!text.empty()) text.pop_back();
        // Clear(type) keeps the string type, so "ab%" becomes "ab" of the same kind, and an empty
        // text stays empty.
        FValue->Clear(type);
        FValue->SetDataAsWideString(text);
    } else {
        std::string text = FValue->GetDataAsAnsiString();
        if (!text.empty()) text.pop_back();
        FValue->Clear(type);
        FValue->SetDataAsAnsiString(text);
    }
}

// The text is compared with its upper-cased copy, so text without letters, such as "123", is both
// upper case and lower case. NULL and non-strings give false.
bool TVOZExprNodeConst::IsUpperCase() const {
    if (FValue->IsNull() || !FValue->IsStringDataType()) return false;
    if (FValue->IsWideStringDataType()) {
        const std::u16string text = FValue->GetDataAsWideString();
        return text == WideUpperCase(text);
    }
    const std::string text = FValue->GetDataAsAnsiString();
    return text == AnsiUpperCase(text);
}

bool TVOZExprNodeConst::IsLowerCase() const {
    if (FValue->IsNull() || !FValue->IsStringDataType()) return false;
    if (FValue->IsWideStringDataType()) {
        const std::u16string text = FValue->GetDataAsWideString();
        return text == WideLowerCase(text);
    }
    const std::string text = FValue->GetDataAsAnsiString();
    return text == AnsiLowerCase(text);
}

}  // namespace voz
