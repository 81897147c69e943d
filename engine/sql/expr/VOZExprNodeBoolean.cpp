// The Boolean node: the connectives with three-valued logic, IN, BETWEEN,
// LIKE and the NULL tests, and the NULL tests' use of indexes.
#include "engine/foundation/VOZConverts.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/btree/VOZScanConditions.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZExprNodeBoolean::TVOZExprNodeBoolean(bool CaseInsensitive, bool PartialKey)
    : TVOZExprNode(CaseInsensitive, PartialKey) {
    FValue->Clear(bftLogical);
}

TVOZExprNodeBoolean::TVOZExprNodeBoolean(TVOZDataOperator Op, bool CaseInsensitive, bool PartialKey,
                                         const std::u16string& aEscapeStr)
    : TVOZExprNode(Op, CaseInsensitive, PartialKey), FEscapeStr(aEscapeStr) {
    FValue->Clear(bftLogical);
}

TVOZExprNodeBoolean::TVOZExprNodeBoolean(TVOZDataOperator Op, TVOZExprNodePtr Node, bool CaseInsensitive,
                                         bool PartialKey)
    : TVOZExprNode(Op, std::move(Node), CaseInsensitive, PartialKey) {
    FValue->Clear(bftLogical);
}

TVOZExprNodeBoolean::TVOZExprNodeBoolean(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2,
                                         bool CaseInsensitive, bool PartialKey)
    : TVOZExprNode(Op, std::move(Node1), std::move(Node2), CaseInsensitive, PartialKey) {
    FValue->Clear(bftLogical);
}

TVOZExprNodeBoolean::TVOZExprNodeBoolean(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2,
                                         TVOZExprNodePtr Node3, bool CaseInsensitive, bool PartialKey)
    : TVOZExprNode(Op, std::move(Node1), std::move(Node2), std::move(Node3), CaseInsensitive, PartialKey) {
    FValue->Clear(bftLogical);
}

namespace {

// Three-valued truth of a box: -1 NULL, else 0 or 1.
int Truth(const TVOZVariant& v) { return v.IsNull() ? -1 : v.GetDataAsBoolean() ? 1 : 0; }

// Per-record work allocates nothing: a Boolean box keeps its bytes and
// is overwritten in place, a NULL only raises its flag.
void SetTruth(TVOZVariant& box, int t) {
    if (box.DataType() != bftLogical || box.IsDataLinked()) box.Clear(bftLogical);
    if (t < 0)
        box.SetNull(bftLogical);
    else
        box.SetDataAsBoolean(t == 1);
}

bool IsEqualOrGreater(TVOZCompareResult r) { return r == cmprEqual || r == cmprGreater; }
bool IsEqualOrLower(TVOZCompareResult r) { return r == cmprEqual || r == cmprLower; }

}  // namespace

TVOZVariant& TVOZExprNodeBoolean::GetDataValue() {
    SetTruth(*FValue, -1);
    switch (FOperator) {
        case doNOT: {
            const int t = Truth(Child(0)->GetDataValue());
            SetTruth(*FValue, t < 0 ? -1 : 1 - t);
            break;
        }
        case doAND: {
            // False decides at once; otherwise NULL wins over True.
            int result = 1;
            for (int32_t i = 0; i < ChildCount(); ++i) {
                const int t = Truth(Child(i)->GetDataValue());
                if (t == 0) {
                    result = 0;
                    break;
                }
                if (t < 0) result = -1;
            }
            SetTruth(*FValue, result);
            break;
        }
        case doOR: {
            int result = 0;
            for (int32_t i = 0; i < ChildCount(); ++i) {
                const int t = Truth(Child(i)->GetDataValue());
                if (t == 1) {
                    result = 1;
                    break;
                }
                if (t < 0) result = -1;
            }
            SetTruth(*FValue, result);
            break;
        }
        case doIN:
        case doNOTIN:
            bIn();
            if (FOperator == doNOTIN && !FValue->IsNull()) SetTruth(*FValue, FValue->GetDataAsBoolean() ? 0 : 1);
            break;
        case doBETWEEN:
        case doNOTBETWEEN:
            Between();
            if (FOperator == doNOTBETWEEN && !FValue->IsNull())
                SetTruth(*FValue, FValue->GetDataAsBoolean() ? 0 : 1);
            break;
        case doLIKE:
        case doNOTLIKE:
            Like();
            if (FOperator == doNOTLIKE && !FValue->IsNull()) SetTruth(*FValue, FValue->GetDataAsBoolean() ? 0 : 1);
            break;
        case doISNULL:
        case doISNOTNULL: {
            // A column's NULL test reads its NULL flag: a BLOB column,
            // which is never a value, can be tested too.
            auto* column = AsFieldNode(Child(0));
            const bool isNull = column ? column->IsNullValue() : Child(0)->GetDataValue().IsNull();
            SetTruth(*FValue, isNull == (FOperator == doISNULL) ? 1 : 0);
            break;
        }
        case doEXISTS:
            if (ChildCount() == 1 && Child(0)->AsSubquery()) {
                SetTruth(*FValue, Child(0)->AsSubquery()->Exists() ? 1 : 0);
                break;
            }
            throw EVOZException::Fmt(err::E30116, GetOperatorName(FOperator));
        default:
            throw EVOZException::Fmt(err::E30116, GetOperatorName(FOperator));
    }
    return *FValue;
}

void TVOZExprNodeBoolean::bIn() {
    const TVOZVariant& value = Child(0)->GetDataValue();
    // Over a subquery the value is looked up among its rows, a NULL too (it
    // finds a NULL row): never NULL.
    if (ChildCount() == 2 && Child(1)->AsSubquery()) {
        SetTruth(*FValue, Child(1)->AsSubquery()->IsValueIn(value) ? 1 : 0);
        return;
    }
    if (value.IsNull()) return;  // NULL
    // A list member never depends on the value's box, so the value is read
    // in place. IN lists compare strings without regard to case.
    int result = 0;
    for (int32_t i = 1; i < ChildCount(); ++i) {
        if (value.Compare(Child(i)->GetDataValue(), true, true, false) == cmprEqual) {
            result = 1;
            break;
        }
    }
    SetTruth(*FValue, result);
}

void TVOZExprNodeBoolean::Between() {
    const TVOZVariant& value = Child(0)->GetDataValue();
    const TVOZVariant& low = Child(1)->GetDataValue();
    const TVOZVariant& high = Child(2)->GetDataValue();
    if (value.IsNull() || low.IsNull() || high.IsNull()) return;
    const bool inside =
        IsEqualOrGreater(value.Compare(low, true, true, false)) && IsEqualOrLower(value.Compare(high, true, true, false));
    SetTruth(*FValue, inside ? 1 : 0);
}

void TVOZExprNodeBoolean::Like() {
    const TVOZVariant& value = Child(0)->GetDataValue();
    const TVOZVariant& pattern = Child(1)->GetDataValue();
    if (pattern.IsNull()) return;
    // A NULL value is matched as an empty text of the pattern's type.
    const TVOZBaseFieldType valueType = value.IsNull() ? pattern.DataType() : value.DataType();
    const TVOZBaseFieldType common = GetCommonDataType(valueType, pattern.DataType(), false);
    if (!IsStringFieldType(common)) throw EVOZException::Fmt(err::E30120, std::string("LIKE"));
    const bool escaped = !FEscapeStr.empty();
    bool match;
    if (IsWideStringFieldType(common)) {
        const std::u16string text = value.IsNull() ? std::u16string() : value.GetDataAsWideString();
        match = IsWideStrMatchPattern(text, pattern.GetDataAsWideString(), escaped, escaped ? FEscapeStr[0] : u'\0',
                                      FCaseInsensitive);
    } else {
        const std::string escape = escaped ? rtl::WideToCp1256(FEscapeStr.substr(0, 1)) : std::string();
        const std::string text = value.IsNull() ? std::string() : value.GetDataAsAnsiString();
        match = IsStrMatchPattern(text, pattern.GetDataAsAnsiString(), escaped, escape.empty() ? '\0' : escape[0],
                                  FCaseInsensitive);
    }
    SetTruth(*FValue, match ? 1 : 0);
}

// ---------------------------------------------------------------------------
// IS [NOT] NULL and indexes

TVOZExprNodeField* TVOZExprNodeBoolean::NullTestField() const {
    if ((FOperator != doISNULL && FOperator != doISNOTNULL) || ChildCount() < 1) return nullptr;
    if (!CanUseNodeAsField(Child(0))) return nullptr;
    return TVOZExprNodeComparison::GetFieldNode(Child(0));
}

bool TVOZExprNodeBoolean::CanUseIndex(int32_t IndexColumnNo, TVOZSearchCondition ConditionSearchOperator,
                                      const TVOZIndexDef& IndexDef, int32_t SessionID) {
    TVOZExprNodeField* field = NullTestField();
    if (field == nullptr || field->Cursor() == nullptr || field->FieldNo() == -1) return false;
    if (IndexColumnNo < 0 || IndexColumnNo >= IndexDef.GetColumnCount()) return false;
    // UPPER(x) IS NULL is x IS NULL: the wrapper keeps NULL as it is.
    const std::string indexColumn = rtl::WideToCp1256(IndexDef.GetIndexColumn(IndexColumnNo)->FieldName());
    if (AnsiUpperCase(indexColumn) != AnsiUpperCase(field->FieldName())) return false;
    if (IndexColumnNo == 0) return !IndexDef.Temporary() || IndexDef.SessionID() == SessionID;
    // A NULL in a further key column meets the first column's NULL rule:
    // a condition that refuses NULL keys would find nothing. Tested per
    // record instead.
    (void)ConditionSearchOperator;
    return false;
}

void TVOZExprNodeBoolean::AddAsIndexScanCondition(TVOZScanSearchConditionArray& ScanConditions,
                                                  const TVOZIndexDef& IndexDef, TVOZExpression* Expression) {
    TVOZExprNodeField* field = NullTestField();
    if (field == nullptr || field->Cursor() == nullptr) throw EVOZException(err::E20254);
    if (IndexDef.GetColumnCount() == 0) throw EVOZException(err::E20255);
    TVOZCursor* cursor = field->Cursor();
    // NULL sorts first in index order: IS NOT NULL is everything after it.
    const bool descending = IndexDef.GetIndexColumn(0)->Descending();
    // Made for the array, which takes it over with its key buffer.
    auto condition =
        NewScanCondition(cursor, IndexDef, FOperator == doISNULL ? scEqual : descending ? scLower : scGreater, false);
    TVOZVariant null;
    FillScanCondition(null, cursor, field->FieldNo(), Expression, *condition);
    ScanConditions.AddCondition(std::move(condition));
}

void TVOZExprNodeBoolean::ExtendIndexScanCondition(TVOZScanSearchCondition& ScanCondition,
                                                   const TVOZIndexDef& /*IndexDef*/, TVOZExpression* Expression) {
    TVOZExprNodeField* field = NullTestField();
    if (field == nullptr || field->Cursor() == nullptr) return;
    TVOZVariant null;
    FillScanCondition(null, field->Cursor(), field->FieldNo(), Expression, ScanCondition);
}

}  // namespace voz
