// Building blocks for the expression tests: constant nodes of every kind
// and a three-valued reading of a result box.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/VOZExpressions.h"

namespace voz_test {

using namespace voz;

// Clear sets the constant's type before the value is written, so the node carries bftSignedInt32
// whatever the value; the other constant builders below work the same way with their own type.
inline TVOZExprNodePtr Int(int32_t v) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().Clear(bftSignedInt32);
    n->Value().SetDataAsSignedInt32(v);
    return n;
}
inline TVOZExprNodePtr Int64(int64_t v) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().Clear(bftSignedInt64);
    n->Value().SetDataAsSignedInt64(v);
    return n;
}
inline TVOZExprNodePtr Dbl(double v) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().Clear(bftDouble);
    n->Value().SetDataAsDouble(v);
    return n;
}
inline TVOZExprNodePtr Str(const std::string& v) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().Clear(bftVarchar);
    n->Value().SetDataAsAnsiString(v);
    return n;
}
inline TVOZExprNodePtr Wide(const std::u16string& v) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().Clear(bftWideVarchar);
    n->Value().SetDataAsWideString(v);
    return n;
}
// The date is encoded from year, month and day before it is stored, so Date(2024, 2, 30) depends
// on what rtl::EncodeDate does with a day that does not exist.
inline TVOZExprNodePtr Date(int y, int m, int d) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().Clear(bftDate);
    n->Value().SetDataAsTDate(rtl::EncodeDate(y, m, d));
    return n;
}
// Clear with no value leaves a typed NULL; the type defaults to a 32-bit integer, and callers pass
// bftVarchar where the NULL faces a text column.
inline TVOZExprNodePtr Null(TVOZBaseFieldType type = bftSignedInt32) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().Clear(type);
    return n;
}
// -1 for NULL, else 0 or 1.
inline TVOZExprNodePtr Truth(int t) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().Clear(bftLogical);
    // Only 1 gives true: Truth(2) is false, not NULL, because any non-negative t sets a value.
    if (t >= 0) n->Value().SetDataAsBoolean(t == 1);
    return n;
}
// IsNull is checked first, so a NULL boolean reads as -1 and is never taken for false; this
// reverses Truth.
inline int TruthOf(TVOZVariant& v) { return v.IsNull() ? -1 : v.GetDataAsBoolean() ? 1 : 0; }
inline int Eval(TVOZExprNode& n) { return TruthOf(n.GetDataValue()); }

inline TVOZExprNodePtr Cmp(TVOZDataOperator op, TVOZExprNodePtr a, TVOZExprNodePtr b, bool threeValued = true,
                           bool caseInsensitive = false, bool partialKey = false) {
    return std::make_unique<TVOZExprNodeComparison>(op, std::move(a), std::move(b), threeValued, caseInsensitive,
                                                    partialKey);
}
// Only a goes to the constructor; b and c become children only when given, so doNOT or doISNULL
// take a single operand.
inline TVOZExprNodePtr Bool(TVOZDataOperator op, TVOZExprNodePtr a, TVOZExprNodePtr b = nullptr,
                            TVOZExprNodePtr c = nullptr, bool caseInsensitive = false) {
    auto n = std::make_unique<TVOZExprNodeBoolean>(op, std::move(a), caseInsensitive, false);
    if (b) n->AddChild(std::move(b));
    if (c) n->AddChild(std::move(c));
    return n;
}

}  // namespace voz_test
