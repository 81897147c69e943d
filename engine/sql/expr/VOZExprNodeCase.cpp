// CAST and the three forms of CASE.
#include <algorithm>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"

namespace voz {

// ---------------------------------------------------------------------------
// CAST

TVOZExprNodeCast::TVOZExprNodeCast(TVOZExprNodePtr Node, TVOZAdvancedFieldType CastType,
                                   TVOZExprNodePtr CastSizeNode)
    : TVOZExprNode(doCAST, std::move(Node), false, false), FCastType(CastType) {
    // The optional size operand is owned as a child and also kept as a raw pointer for
    // GetDataValue and GetDataSize; Clone points the copy's pointer at the child in the same
    // place.
    if (CastSizeNode) {
        LCastSizeNode = CastSizeNode.get();
        AddChild(std::move(CastSizeNode));
    }
}

TVOZVariant& TVOZExprNodeCast::GetDataValue() {
    // Assign with true takes a copy, so casting and cutting change this node's box and not the
    // child's value.
    FValue->Assign(Child(0)->GetDataValue(), true);
    const TVOZBaseFieldType target = AdvancedFieldTypeToBaseFieldType(FCastType);
    if (!IsStringFieldType(target)) {
        FValue->Cast(target);
        return *FValue;
    }
    FValue->Cast(target);
    // Without a size operand, a text cast is capped at 4096 characters. With a size of 5,
    // 'abcdefgh' is cut to 'abcde'.
    const int32_t limit = LCastSizeNode ? LCastSizeNode->GetDataValue().GetDataAsSignedInt32() : 4096;
    if (FValue->IsNull() || FValue->StrLen() <= limit) return *FValue;
    // A negative size is clamped to zero, which gives an empty text.
    const size_t keep = static_cast<size_t>(std::max(limit, 0));
    if (IsWideStringFieldType(target)) {
        const std::u16string text = FValue->GetDataAsWideString().substr(0, keep);
        // Clearing before storing replaces the box's content with the shortened text in the target
        // type.
        FValue->Clear(target);
        FValue->SetDataAsWideString(text);
    } else {
        const std::string text = FValue->GetDataAsAnsiString().substr(0, keep);
        FValue->Clear(target);
        FValue->SetDataAsAnsiString(text);
    }
    return *FValue;
}

// The size operand is used when present, even for a non-text target. Otherwise a text target gets
// a width from the source type, such as 11 for a 32-bit integer, which fits "-2147483648".
int32_t TVOZExprNodeCast::GetDataSize() {
    if (LCastSizeNode) return LCastSizeNode->GetDataValue().GetDataAsSignedInt32();
    if (!IsStringFieldType(AdvancedFieldTypeToBaseFieldType(FCastType))) return 0;
    const TVOZAdvancedFieldType t = Child(0)->GetDataType();
    switch (t) {
        case aftChar: case aftString: case aftWideChar: case aftWideString: case aftBytes: case aftVarBytes:
        case aftBlob: case aftGraphic:
            return Child(0)->GetDataSize();
        case aftShortint: case aftAutoIncShortint: return 4;
        case aftSmallint: case aftAutoIncSmallint: return 6;
        case aftInteger: case aftAutoInc: case aftAutoIncInteger: return 11;
        case aftLargeint: case aftAutoIncLargeint: return 20;
        case aftByte: case aftAutoIncByte: return 3;
        case aftWord: case aftAutoIncWord: return 5;
        case aftCardinal: case aftAutoIncCardinal: return 10;
        case aftSingle: case aftDouble: case aftExtended: case aftDate: case aftTime: case aftDateTime:
        case aftTimeStamp:
            return 26;
        case aftBoolean: return 5;
        case aftCurrency: return 21;
        // Memos have no fixed length, so they get the same 4096 that GetDataValue uses as its
        // default cap.
        case aftMemo: case aftFormattedMemo: case aftWideMemo: return 4096;
        case aftGuid: return 38;
        default: throw EVOZException::Fmt(err::E30466, AftToStr(t));
    }
}

// ---------------------------------------------------------------------------
// CASE and COALESCE

TVOZExprNodeCase::TVOZExprNodeCase() : TVOZExprNode(false, false) {}

// Simple CASE: the input expression is compared with each WHEN in turn.
TVOZExprNodeCase::TVOZExprNodeCase(TVOZExprNodePtr InputExpression) : TVOZExprNode(false, false) {
    FInputExpression = InputExpression.get();
    AddChild(std::move(InputExpression));
}

// COALESCE: every child is a candidate, tried in order.
TVOZExprNodeCase::TVOZExprNodeCase(std::vector<TVOZExprNodePtr> Nodes) : TVOZExprNode(false, false) {
    FIsCoalesceExpression = true;
    for (auto& node : Nodes) AddChild(std::move(node));
}

// WHEN and result parts are paired by their position in the two lists, while the children own
// them.
void TVOZExprNodeCase::AddWhenExpression(TVOZExprNodePtr Node) {
    FWhenExpressions.push_back(Node.get());
    AddChild(std::move(Node));
}

void TVOZExprNodeCase::AddResultExpression(TVOZExprNodePtr Node) {
    FResultExpressions.push_back(Node.get());
    AddChild(std::move(Node));
}

void TVOZExprNodeCase::SetElseResultExpression(TVOZExprNodePtr Node) {
    FElseResultExpression = Node.get();
    AddChild(std::move(Node));
}

TVOZVariant& TVOZExprNodeCase::GetDataValue() {
    // The result starts as NULL in the box's current type, so when no branch is taken and there is
    // no ELSE, the result is NULL.
    FValue->SetNull(FValue->DataType());
    if (FIsCoalesceExpression) {
        for (int32_t i = 0; i < ChildCount(); ++i) {
            TVOZVariant& v = Child(i)->GetDataValue();
            if (!v.IsNull()) {
                // Assign with false lends the child's value rather than copying it.
                FValue->Assign(v, false);
                break;
            }
        }
        return *FValue;
    }
    // Only complete pairs are checked; a WHEN without a result is ignored.
    const size_t pairs = std::min(FWhenExpressions.size(), FResultExpressions.size());
    // The input is evaluated once per call, not once per WHEN.
    const TVOZVariant* input = FInputExpression ? &FInputExpression->GetDataValue() : nullptr;
    for (size_t i = 0; i < pairs; ++i) {
        TVOZVariant& when = FWhenExpressions[i]->GetDataValue();
        // A searched WHEN that is NULL (unknown) is not true: no branch.
        const bool taken = input ? input->Compare(when, false, true, false) == cmprEqual
                                 : !when.IsNull() && when.GetDataAsBoolean();
        if (taken) {
            FValue->Assign(FResultExpressions[i]->GetDataValue(), false);
            return *FValue;
        }
    }
    if (FElseResultExpression) FValue->Assign(FElseResultExpression->GetDataValue(), false);
    return *FValue;
}

// The type is folded through GetCommonDataType over the result branches and ELSE, not over the
// WHENs. With no branches it stays aftUnknown.
TVOZAdvancedFieldType TVOZExprNodeCase::GetDataType() {
    TVOZAdvancedFieldType result = aftUnknown;
    bool first = true;
    auto fold = [&](TVOZExprNode* n) {
        result = first ? n->GetDataType() : GetCommonDataType(result, n->GetDataType(), false);
        first = false;
    };
    if (FIsCoalesceExpression) {
        for (int32_t i = 0; i < ChildCount(); ++i) fold(Child(i));
        return result;
    }
    for (TVOZExprNode* n : FResultExpressions) fold(n);
    if (FElseResultExpression) fold(FElseResultExpression);
    return result;
}

// The width is the largest branch width: results of 10 and 20 give 20, and no branches give 0.
int32_t TVOZExprNodeCase::GetDataSize() {
    int32_t size = 0;
    if (FIsCoalesceExpression) {
        for (int32_t i = 0; i < ChildCount(); ++i) size = std::max(size, Child(i)->GetDataSize());
        return size;
    }
    for (TVOZExprNode* n : FResultExpressions) size = std::max(size, n->GetDataSize());
    if (FElseResultExpression) size = std::max(size, FElseResultExpression->GetDataSize());
    return size;
}

}  // namespace voz
