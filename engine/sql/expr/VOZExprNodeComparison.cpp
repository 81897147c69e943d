// The comparison node: two-valued or three-valued comparison of two
// operands, and the comparisons that an index range can serve instead of
// a test per record.
//
// A conjunct served by an index is taken out of the filter while the range
// is scanned, so the range must select exactly the records the comparison
// accepts. That holds only where the index compares what the comparison
// compares: the constant written into the key keeps its meaning in the
// column's type (an INTEGER column against the text '9' compares as text
// record by record, but would compare as the number 9 in the key), the
// case rule is the index's, and NULL keys are treated by the comparison's
// own logic (ThreeValuedLogic on the scan condition). Every other
// comparison is tested record by record.
#include <cstring>
#include <limits>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/btree/VOZScanConditions.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace voz {

TVOZExprNodeComparison::TVOZExprNodeComparison(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2,
                                               bool TrueFalseNullLogic, bool CaseInsensitive, bool PartialKey)
    : TVOZExprNodeComparison(Op, qUNDEFINED, std::move(Node1), std::move(Node2), TrueFalseNullLogic, CaseInsensitive,
                             PartialKey) {}

TVOZExprNodeComparison::TVOZExprNodeComparison(TVOZDataOperator Op, TVOZQuantifier Quantifier, TVOZExprNodePtr Node1,
                                               TVOZExprNodePtr Node2, bool TrueFalseNullLogic, bool CaseInsensitive,
                                               bool PartialKey)
    : TVOZExprNode(Op, std::move(Node1), std::move(Node2), CaseInsensitive, PartialKey),
      F3ValueLogic(TrueFalseNullLogic),
      FQuantifier(Quantifier) {
    FValue->Clear(bftLogical);
}

void TVOZExprNodeComparison::PatchWideStrings() {
    TVOZExprNodeField* field = nullptr;
    TVOZExprNodeConst* constant = nullptr;
    for (int32_t i = 0; i < ChildCount(); ++i) {
        TVOZExprNode* child = Child(i);
        if (!child) continue;
        if (TVOZExprNodeField* f = child->AsField()) field = f;
        if (TVOZExprNodeConst* c = child->AsConst()) constant = c;
    }
    if (!field || !constant || field->FieldNo() == -1) return;
    const TVOZBaseFieldType columnType = field->BaseFieldType();
    if (!IsStringFieldType(columnType) || IsWideStringFieldType(columnType)) return;
    // Only a text the code page holds without loss becomes 8-bit: a lossy
    // one would compare '?' in place of the characters it lost.
    constant->Value().TryToReduceWideStringToAnsiString();
}

TVOZVariant& TVOZExprNodeComparison::GetDataValue() {
    if (FQuantifier != qUNDEFINED) {  // ALL and ANY compare against a subquery
        TVOZExprNodeSubqueryIntf* subquery = ChildCount() == 2 ? Child(1)->AsSubquery() : nullptr;
        if (subquery == nullptr) throw EVOZException::Fmt(err::E30117, GetOperatorName(FOperator));
        const bool result = subquery->QuantifiedCompare(FOperator, FQuantifier, Child(0)->GetDataValue());
        FValue->Clear(bftLogical);
        FValue->SetDataAsBoolean(result);
        return *FValue;
    }
    GetDataValueByCompare();
    return *FValue;
}

void TVOZExprNodeComparison::GetDataValueByCompare() {
    const TVOZVariant& left = Child(0)->GetDataValue();
    const TVOZVariant& right = Child(1)->GetDataValue();
    const TVOZCompareResult r = left.Compare(right, F3ValueLogic, FCaseInsensitive, FPartialKey);
    bool result;
    switch (FOperator) {
        case doEQ: result = r == cmprEqual; break;
        case doNE: result = F3ValueLogic ? r == cmprLower || r == cmprGreater : r != cmprEqual; break;
        case doGT: result = r == cmprGreater; break;
        case doLT: result = r == cmprLower; break;
        case doGE: result = r == cmprEqual || r == cmprGreater; break;
        case doLE: result = r == cmprEqual || r == cmprLower; break;
        default: throw EVOZException::Fmt(err::E30117, GetOperatorName(FOperator));
    }
    // Overwritten in place: no allocation per record.
    if (FValue->DataType() != bftLogical || FValue->IsDataLinked()) FValue->Clear(bftLogical);
    FValue->SetDataAsBoolean(result);
}

// ---------------------------------------------------------------------------
// Indexes

TVOZExprNodeField* TVOZExprNodeComparison::GetFieldNode(TVOZExprNode* Node) {
    if (!Node) return nullptr;
    if (TVOZExprNodeField* field = Node->AsField()) return field;
    if ((Node->Operator() == doUPPER || Node->Operator() == doLOWER) && Node->ChildCount() > 0 && Node->Child(0))
        return Node->Child(0)->AsField();
    return nullptr;
}

void TVOZExprNodeComparison::GetFieldAndConstNodes(TVOZExprNode*& FieldNode, TVOZExprNode*& ConstNode) {
    FieldAndConstNodes(FieldNode, ConstNode, true);
}

void TVOZExprNodeComparison::FieldAndConstNodes(TVOZExprNode*& FieldNode, TVOZExprNode*& ConstNode,
                                                bool LookAtCase) {
    FieldNode = nullptr;
    ConstNode = nullptr;
    if (ChildCount() != 2) return;
    if (CanUseNodeAsConst(Child(1)))
        ConstNode = Child(1);
    else if (CanUseNodeAsConst(Child(0)))
        ConstNode = Child(0);
    if (CanUseNodeAsField(Child(0))) FieldNode = Child(0);
    if (CanUseNodeAsField(Child(1))) FieldNode = Child(1);
    // Both sides the same node kind: no column against a constant.
    if (FieldNode == ConstNode) FieldNode = nullptr;
    if (!FieldNode || !ConstNode || !LookAtCase) return;
    const bool upper = FieldNode->Operator() == doUPPER, lower = FieldNode->Operator() == doLOWER;
    if (upper || lower) {
        // UPPER(x) = 'abc' holds for no record: only a constant already in
        // the wrapper's case can be looked up case-insensitively.
        const TVOZExprNodeConst* constant = ConstNode->AsConst();
        if (!constant || (upper && !constant->IsUpperCase()) || (lower && !constant->IsLowerCase())) {
            FieldNode = nullptr;
            ConstNode = nullptr;
        }
    }
}

namespace {

bool IsIntType(TVOZBaseFieldType t) {
    return t == bftSignedInt8 || t == bftSignedInt16 || t == bftSignedInt32 || t == bftSignedInt64 ||
           t == bftUnsignedInt8 || t == bftUnsignedInt16 || t == bftUnsignedInt32;
}

bool IntFits(int64_t v, TVOZBaseFieldType t) {
    switch (t) {
        case bftSignedInt8: return v >= INT8_MIN && v <= INT8_MAX;
        case bftSignedInt16: return v >= INT16_MIN && v <= INT16_MAX;
        case bftSignedInt32: return v >= INT32_MIN && v <= INT32_MAX;
        case bftSignedInt64: return true;
        case bftUnsignedInt8: return v >= 0 && v <= UINT8_MAX;
        case bftUnsignedInt16: return v >= 0 && v <= UINT16_MAX;
        case bftUnsignedInt32: return v >= 0 && v <= static_cast<int64_t>(UINT32_MAX);
        default: return false;
    }
}

// Whether the constant, written into a key of the column's type, is
// compared there as the comparison compares it record by record.
bool KeepsMeaningInColumn(const TVOZVariant& Value, TVOZBaseFieldType ColumnType) {
    if (Value.IsNull()) return true;  // only the null flag is written
    const TVOZBaseFieldType type = Value.DataType();
    if (GetCommonDataType(ColumnType, type, true) == ColumnType) return true;
    // A whole number that the column's integer type holds compares the same.
    if (IsIntType(ColumnType) && IsIntType(type) && type != bftUnsignedInt32)
        return IntFits(Value.GetDataAsSignedInt64(), ColumnType);
    if (IsIntType(ColumnType) && type == bftUnsignedInt32)
        return IntFits(static_cast<int64_t>(Value.GetDataAsUnsignedInt32()), ColumnType);
    return false;
}

// Whether the index column is the field: the same name in upper case,
// compared through the code page's case table without upper-cased copies
// (a cursor asks this for every condition at every read of a range).
bool IndexColumnIsField(const TVOZIndexDef& IndexDef, int32_t Column, const std::string& FieldName) {
    const std::u16string& column = IndexDef.GetIndexColumn(Column)->FieldName();
    // A short name of ASCII letters (nearly every one) is its own 8-bit
    // text, byte for character: it is compared without a converted copy.
    constexpr size_t kShort = 64;
    if (column.size() <= kShort) {
        char bytes[kShort];
        size_t n = 0;
        for (; n < column.size() && column[n] < 0x80; ++n) bytes[n] = static_cast<char>(column[n]);
        if (n == column.size()) return rtl::Cp1256SameUpperCase(std::string_view(bytes, n), FieldName);
    }
    return rtl::Cp1256SameUpperCase(rtl::WideToCp1256(column), FieldName);
}

}  // namespace

bool TVOZExprNodeComparison::ColumnServes(const TVOZIndexDef& IndexDef, int32_t IndexColumnNo,
                                          const TVOZExprNode* FieldNode, TVOZExprNodeField& Field) const {
    const TVOZBaseFieldType columnType = Field.BaseFieldType();
    if (IsBLOBFieldType(columnType)) return false;
    const bool wrapped = FieldNode != &Field;
    if (IsStringFieldType(columnType)) {
        if (IndexDef.GetIndexColumn(IndexColumnNo)->CaseInsensitive() != (wrapped || FCaseInsensitive)) return false;
    } else if (wrapped) {
        return false;
    }
    if (FPartialKey) return false;
    switch (FOperator) {
        case doEQ: return true;
        case doGT: case doLT: case doGE: case doLE:
            // The case-folded order of UPPER(x) is not the order of x's
            // upper-case forms for every text: equality only.
            return !wrapped;
        default: return false;
    }
}

bool TVOZExprNodeComparison::CanUseIndex(int32_t IndexColumnNo, TVOZSearchCondition ConditionSearchOperator,
                                         const TVOZIndexDef& IndexDef, int32_t SessionID) {
    if (FQuantifier != qUNDEFINED) return false;
    TVOZExprNode *fieldNode, *constNode;
    GetFieldAndConstNodes(fieldNode, constNode);
    if (!fieldNode || !constNode) return false;
    TVOZExprNodeField* field = GetFieldNode(fieldNode);
    if (!field || !field->Cursor() || field->FieldNo() == -1) return false;
    // The constant side must be a value now: an enclosing query's column
    // has one only while that query runs.
    TVOZExprNodeConst* constant = constNode->AsConst();
    if (!constant) return false;
    if (IndexColumnNo < 0 || IndexColumnNo >= IndexDef.GetColumnCount()) return false;
    if (!IndexColumnIsField(IndexDef, IndexColumnNo, field->FieldName())) return false;
    if (IndexColumnNo == 0 && IndexDef.Temporary() && IndexDef.SessionID() != SessionID) return false;
    if (!ColumnServes(IndexDef, IndexColumnNo, fieldNode, *field)) return false;
    const TVOZBaseFieldType columnType = field->BaseFieldType();
    if (!KeepsMeaningInColumn(constant->Value(), columnType)) return false;
    if (IsStringFieldType(columnType) && constant->GetDataSize() >= field->GetDataSize()) return false;
    // A further key column takes an equality with a value: a NULL there
    // would meet the first column's NULL rule, which is not its own (the
    // condition refuses NULL keys as a whole or not at all), while a value
    // never equals a NULL key under either logic.
    if (IndexColumnNo > 0)
        return FOperator == doEQ && ConditionSearchOperator == scEqual && !constant->Value().IsNull();
    return true;
}

bool TVOZExprNodeComparison::IndexServes(const TVOZIndexDef& IndexDef, int32_t SessionID, TVOZCursor*& BoundTo) {
    // CanUseIndex for the first column, less what the value decides.
    if (FQuantifier != qUNDEFINED) return false;
    TVOZExprNode *fieldNode, *constNode;
    FieldAndConstNodes(fieldNode, constNode, false);
    if (!fieldNode || !constNode) return false;
    TVOZExprNodeField* field = GetFieldNode(fieldNode);
    if (!field || !field->Cursor() || field->FieldNo() == -1 || !constNode->AsConst()) return false;
    if (IndexDef.GetColumnCount() < 1 || !IndexColumnIsField(IndexDef, 0, field->FieldName())) return false;
    if (IndexDef.Temporary() && IndexDef.SessionID() != SessionID) return false;
    if (!ColumnServes(IndexDef, 0, fieldNode, *field)) return false;
    BoundTo = field->Cursor();
    return true;
}

bool TVOZExprNodeComparison::ValueServes() {
    // The rest of CanUseIndex: the constant's case under UPPER or LOWER,
    // a number the column holds, a text shorter than the column.
    TVOZExprNode *fieldNode, *constNode;
    GetFieldAndConstNodes(fieldNode, constNode);
    if (!fieldNode || !constNode) return false;
    TVOZExprNodeField* field = GetFieldNode(fieldNode);
    TVOZExprNodeConst* constant = constNode->AsConst();
    if (!field || !constant) return false;
    const TVOZBaseFieldType columnType = field->BaseFieldType();
    if (!KeepsMeaningInColumn(constant->Value(), columnType)) return false;
    return !(IsStringFieldType(columnType) && constant->GetDataSize() >= field->GetDataSize());
}

bool TVOZExprNodeComparison::ValueDecides() {
    TVOZExprNode *fieldNode, *constNode;
    FieldAndConstNodes(fieldNode, constNode, false);
    TVOZExprNodeField* field = fieldNode ? GetFieldNode(fieldNode) : nullptr;
    TVOZExprNodeConst* constant = constNode ? constNode->AsConst() : nullptr;
    if (!field || !constant || fieldNode != field) return true;
    const TVOZBaseFieldType columnType = field->BaseFieldType();
    if (IsStringFieldType(columnType)) return true;
    // KeepsMeaningInColumn: a NULL, or a type the column's own takes in,
    // whatever the value.
    const TVOZVariant& value = constant->Value();
    return !value.IsNull() && GetCommonDataType(columnType, value.DataType(), true) != columnType;
}

TVOZSearchCondition TVOZExprNodeComparison::IndexScanKind(const TVOZExprNode* FieldNode,
                                                          const TVOZIndexDef& IndexDef) const {
    const TVOZDataOperator op = FieldNode == Child(1) ? ReverseComparisonOperator(FOperator) : FOperator;
    const bool descending = IndexDef.GetIndexColumn(0)->Descending();
    switch (op) {
        case doEQ: return scEqual;
        case doGT: return descending ? scLower : scGreater;
        case doLT: return descending ? scGreater : scLower;
        case doGE: return descending ? scLowerEqual : scGreaterEqual;
        case doLE: return descending ? scGreaterEqual : scLowerEqual;
        default: throw EVOZException::Fmt(err::E30117, GetOperatorName(FOperator));
    }
}

void TVOZExprNodeComparison::AddAsIndexScanCondition(TVOZScanSearchConditionArray& ScanConditions,
                                                     const TVOZIndexDef& IndexDef, TVOZExpression* Expression) {
    TVOZExprNode *fieldNode, *constNode;
    GetFieldAndConstNodes(fieldNode, constNode);
    if (!fieldNode || !constNode) throw EVOZException(err::E20055);
    TVOZExprNodeField* field = GetFieldNode(fieldNode);
    if (!field || !field->Cursor()) throw EVOZException(err::E20054);
    if (IndexDef.GetColumnCount() == 0) throw EVOZException(err::E20057);
    TVOZCursor* cursor = field->Cursor();

    // Made for the array, which takes it over with its key buffer.
    auto condition = NewScanCondition(cursor, IndexDef, IndexScanKind(fieldNode, IndexDef), FPartialKey);
    condition->ThreeValuedLogic = F3ValueLogic;
    FillScanCondition(constNode->GetDataValue(), cursor, field->FieldNo(), Expression, *condition);
    ScanConditions.AddCondition(std::move(condition));
}

bool TVOZExprNodeComparison::RefillFits(const TVOZScanSearchCondition& ScanCondition, const TVOZIndexDef& IndexDef,
                                        TKeyRefill& Noted) {
    TVOZExprNode *fieldNode, *constNode;
    GetFieldAndConstNodes(fieldNode, constNode);
    if (!fieldNode || !constNode || IndexDef.GetColumnCount() == 0) return false;
    TVOZExprNodeField* field = GetFieldNode(fieldNode);
    // Everything but the key's value is what AddAsIndexScanCondition would
    // make now.
    if (!field || !field->Cursor() || !ScanCondition.KeyRecordBuffer || ScanCondition.Expression ||
        !ScanCondition.CreatedFromExpression || ScanCondition.IndexID != IndexDef.ObjectID() ||
        ScanCondition.KeyRecordBufferSize != field->Cursor()->RecordBufferSize() || ScanCondition.KeyFieldCount != 1)
        return false;
    Noted = {field, constNode, IndexDef.ObjectID(), IndexScanKind(fieldNode, IndexDef)};
    return NotedRefillFits(ScanCondition, Noted);
}

bool TVOZExprNodeComparison::NotedRefillFits(const TVOZScanSearchCondition& ScanCondition,
                                             const TKeyRefill& Noted) const {
    const TVOZCursor* cursor = Noted.Field->Cursor();
    return cursor && ScanCondition.KeyRecordBuffer && !ScanCondition.Expression &&
           ScanCondition.CreatedFromExpression && ScanCondition.IndexID == Noted.IndexID &&
           ScanCondition.KeyRecordBufferSize == cursor->RecordBufferSize() && ScanCondition.KeyFieldCount == 1 &&
           ScanCondition.Condition == Noted.Kind && ScanCondition.PartialCompare == FPartialKey &&
           ScanCondition.ThreeValuedLogic == F3ValueLogic;
}

void TVOZExprNodeComparison::WriteRefillKey(TVOZScanSearchCondition& ScanCondition, const TKeyRefill& Noted) {
    // A fresh buffer is all zeros; the cursor writes the value and its null
    // flag. The value is lent, not copied: a cast of lent bytes goes into
    // a buffer of the borrower's own, so the constant keeps its value.
    std::memset(ScanCondition.KeyRecordBuffer, 0, static_cast<size_t>(ScanCondition.KeyRecordBufferSize));
    TVOZCursor* cursor = Noted.Field->Cursor();
    const TVOZVariant& value = Noted.Constant->GetDataValue();
    // A value of the column's own type needs no cast and no lent copy.
    if (cursor->SetOwnTypeFieldValue(value, Noted.Field->FieldNo(), ScanCondition.KeyRecordBuffer)) return;
    TVOZVariant key;
    key.Assign(value, false);
    cursor->SetFieldValue(key, Noted.Field->FieldNo(), true, ScanCondition.KeyRecordBuffer);
}

bool TVOZExprNodeComparison::RefillIndexScanCondition(TVOZScanSearchCondition& ScanCondition,
                                                      const TVOZIndexDef& IndexDef, TKeyRefill& Noted) {
    if (!RefillFits(ScanCondition, IndexDef, Noted)) return false;
    WriteRefillKey(ScanCondition, Noted);
    return true;
}

bool TVOZExprNodeComparison::RefillNotedIndexScanCondition(TVOZScanSearchCondition& ScanCondition,
                                                           const TKeyRefill& Noted,
                                                           [[maybe_unused]] const TVOZIndexDef& IndexDef) {
    if (!NotedRefillFits(ScanCondition, Noted)) return false;
#ifndef NDEBUG
    TKeyRefill fresh;
    assert(RefillFits(ScanCondition, IndexDef, fresh) && fresh == Noted &&
           "a noted refill of a condition differs from the one asked afresh");
#endif
    WriteRefillKey(ScanCondition, Noted);
    return true;
}

void TVOZExprNodeComparison::ExtendIndexScanCondition(TVOZScanSearchCondition& ScanCondition,
                                                      const TVOZIndexDef& /*IndexDef*/, TVOZExpression* Expression) {
    TVOZExprNode *fieldNode, *constNode;
    GetFieldAndConstNodes(fieldNode, constNode);
    if (!fieldNode || !constNode) return;
    TVOZExprNodeField* field = GetFieldNode(fieldNode);
    if (!field || !field->Cursor()) return;
    FillScanCondition(constNode->GetDataValue(), field->Cursor(), field->FieldNo(), Expression, ScanCondition);
}

}  // namespace voz
