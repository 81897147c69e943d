// The derived table's boundary operator.
#include "engine/sql/plan/setops/VOZAODerivedTable.h"

#include <utility>

#include "engine/foundation/VOZStrUtils.h"

namespace voz {

TVOZAODerivedTable::TVOZAODerivedTable(std::unique_ptr<TVOZAO> Child, const std::string& Alias)
    : TVOZAOTableExpr(std::move(Child)) {
    FTableAlias = Alias;
    // The projection linked the child's output columns; each is shown
    // here by the name the subquery gave it, and stored apart from an
    // earlier column of the same name (SELECT a, b AS a: a and a_1).
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TVOZFieldLink& link = Link(i);
        const TVOZFieldLink& source = FLeftAO->FieldLink(link.FieldNo);
        link.DisplayName = source.DisplayName.empty() ? source.FieldName : source.DisplayName;
        link.FieldName.clear();
        link.IsHidden = false;
        FColumnNames.push_back(AnsiUpperCase(link.DisplayName));
    }
    for (int32_t i = 0; i < FieldCount(); ++i) Link(i).FieldName = NameNoLinkBears(FieldLink(i).DisplayName);
}

int32_t TVOZAODerivedTable::FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                                        TVOZIntegerArray* FieldNumbers, bool /*UnhideChildrenOnly*/,
                                        bool ScanOnlyVisibleFields) {
    const std::string table = AnsiUpperCase(TableName);
    if (!table.empty() && table != AnsiUpperCase(FTableAlias)) return 0;
    const std::string name = AnsiUpperCase(FieldName);
    const int32_t columns = static_cast<int32_t>(FColumnNames.size());
    int32_t found = 0;
    const auto take = [&](int32_t i) {
        ++found;
        if (FieldNumbers) FieldNumbers->Append(i);
        if (Unhide) Link(i).IsHidden = false;
    };
    if (FieldName == "*") {
        for (int32_t i = 0; i < columns; ++i) take(i);
        return found;
    }
    for (int32_t i = 0; i < columns; ++i)
        if (FColumnNames[static_cast<size_t>(i)] == name) {
            // Two output columns of one name: the first is the one meant,
            // as in a table (the enclosing query cannot tell them apart).
            take(i);
            return found;
        }
    // A column the enclosing select list computed here answers to its
    // name (ORDER BY, a condition over the result).
    for (int32_t i = columns; table.empty() && i < FieldCount(); ++i) {
        const TVOZFieldLink& link = FieldLink(i);
        if (!link.IsExpression || link.AO != this || (ScanOnlyVisibleFields && link.IsHidden)) continue;
        if (AnsiUpperCase(link.FieldName) == name || AnsiUpperCase(link.DisplayName) == name) {
            take(i);
            return found;
        }
    }
    return found;
}

void TVOZAODerivedTable::SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) {
    if (!FFilterExpr) {
        TVOZAOTableExpr::SetTopRowCount(FirstRowNo, TopRowCount);
        return;
    }
    TVOZAO::SetTopRowCount(FirstRowNo, TopRowCount);
}

}  // namespace voz
