// The plan of a query expression (set operations over query
// specifications) and ORDER BY, resolved against the plan's columns.
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/query/VOZPlanOperators.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

// The link shown at position Visible (from 0); the position is in range,
// as GetFieldNameByVisibleNumber checked.
int32_t VisibleLinkNo(const TVOZAO& AO, int32_t Visible) {
    for (int32_t i = 0; i < AO.FieldCount(); ++i)
        if (!AO.FieldLink(i).IsHidden && Visible-- == 0) return i;
    throw EVOZException::Fmt(err::E20243, Visible + 1);
}

// The link of the first output column shown under Name, or -1: the
// select list's columns when it set them, else the visible links.
int32_t OutputColumnNamed(const TVOZAO& AO, const std::string& Name) {
    const std::string upper = AnsiUpperCase(Name);
    const auto shown = [&](int32_t LinkNo) {
        const TVOZFieldLink& link = AO.FieldLink(LinkNo);
        return AnsiUpperCase(link.DisplayName.empty() ? link.FieldName : link.DisplayName) == upper;
    };
    const TVOZIntegerArray& order = AO.ResultFieldsOrder();
    if (order.ItemCount > 0) {
        for (int32_t i = 0; i < order.ItemCount; ++i)
            if (shown(order[i])) return order[i];
        return -1;
    }
    for (int32_t i = 0; i < AO.FieldCount(); ++i)
        if (!AO.FieldLink(i).IsHidden && shown(i)) return i;
    return -1;
}

}  // namespace

std::unique_ptr<TVOZAO> TVOZSQLUnion::BuildAOTree(void* Query, bool RequestLive, TVOZAO* ParentQueryAO,
                                                  TVOZCursor* ParentCursor, bool AllowNotAppliedConditions) {
    ResultDataset = Query;
    if (FInPlace == TInPlace::Yes)
        return PlanKeptParse(RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    std::unique_ptr<TVOZAO> ao = BuildAO(*FRootNode, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    ApplyOrderBy(*ao);
    return ao;
}

std::unique_ptr<TVOZAO> TVOZSQLUnion::BuildAO(TVOZQueryExprNode& Node, bool RequestLive, TVOZAO* ParentQueryAO,
                                              TVOZCursor* ParentCursor, bool AllowNotAppliedConditions) {
    if (Node.NodeType == qetSelect)
        return Node.SelectCommand->BuildAOTree(ResultDataset, RequestLive, ParentQueryAO, ParentCursor,
                                               AllowNotAppliedConditions);
    std::unique_ptr<TVOZAO> left = BuildAO(*Node.Left, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    std::unique_ptr<TVOZAO> right = BuildAO(*Node.Right, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    TVOZFields corresponding;
    if (Node.CorrespondingFields)
        for (const std::u16string& column : *Node.CorrespondingFields) {
            TVOZSelectListItem item;
            item.FieldName = rtl::WideToCp1256(column);
            corresponding.push_back(std::move(item));
        }
    return MakeUnionAO(std::move(left), std::move(right), UnionTypeOf(Node.NodeType), ParentQueryAO, ParentCursor,
                       Node.Corresponding, !Node.All, Node.CorrespondingFields ? &corresponding : nullptr);
}

TVOZSQLSelect* TVOZSQLUnion::SingleSelect() const {
    return FRootNode && FRootNode->NodeType == qetSelect ? FRootNode->SelectCommand.get() : nullptr;
}

void TVOZSQLCursorCommand::ApplyOrderBy(TVOZAO& AO) {
    if (OrderBySpecs.empty()) return;
    std::string fields, descending;
    for (const TVOZSortSpecification& spec : OrderBySpecs) {
        std::string column = rtl::WideToCp1256(spec.ColumnName);
        const std::string table = rtl::WideToCp1256(spec.TableName);
        int64_t number = 0;
        bool byPosition = false;
        if (table.empty() && rtl::TryStrToInt(column, number) && number != -1) {
            byPosition = true;
            if (number < INT32_MIN + 1 || number > INT32_MAX)
                throw EVOZException::Fmt(err::E20243, static_cast<int32_t>(number < 0 ? INT32_MIN : INT32_MAX));
            column = AO.GetFieldNameByVisibleNumber(static_cast<int32_t>(number - 1));
        }
        std::string name;
        const int32_t output = byPosition || !table.empty() ? -1 : OutputColumnNamed(AO, column);
        if (output >= 0) {
            // A name the select list shows a column under is that column,
            // whatever input column bears the name (SELECT b AS a ...
            // ORDER BY a orders by b).
            name = AO.GetFieldName(output, true);
        } else if (!byPosition) {
            TVOZIntegerArray numbers;
            const int32_t found = AO.FieldExists(column, table, !AO.IsAOGroupBy(), &numbers, false, false);
            if (found == 0 || numbers.ItemCount == 0) throw EVOZException::Fmt(err::E30195, column);
            name = AO.GetFieldName(numbers[0], true);
        } else {
            // A position names its own column, not the first of its name:
            // in SELECT q1.a, q2.a ... ORDER BY 2 it is q2.a, and so in a
            // set operation, whose columns are its visible links in order.
            const int32_t visible = static_cast<int32_t>(number - 1);
            name = AO.GetFieldName(AO.HasSelectListOrder() ? AO.GetFieldNoByVisibleNumber(visible)
                                                            : VisibleLinkNo(AO, visible),
                                   true);
        }
        if (!fields.empty()) fields += ';';
        fields += name;
        if (spec.Descending) {
            if (!descending.empty()) descending += ';';
            descending += name;
        }
    }
    AO.SetIndex(fields, descending, std::string());
}

}  // namespace voz
