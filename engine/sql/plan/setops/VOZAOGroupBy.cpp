// The grouping operator.
#include "engine/sql/plan/setops/VOZAOGroupBy.h"

#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/join/VOZFieldAmbiguity.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZAOGroupBy::TVOZAOGroupBy(std::unique_ptr<TVOZAO> Child, const TVOZFields* FieldList,
                             const TVOZFields& FieldRefs) {
    InternalCreate(std::move(Child), nullptr, "", "");
    FAllFields = FieldList == nullptr || FieldList->empty();
    FEOF = false;
    FFirstTimeCalled = false;
    FIsAOGroupBy = true;
    FIsMaterialized = false;
    TVOZAO& child = *FLeftAO;
    for (int32_t i = 0; i < child.FieldCount(); ++i) {
        const TVOZFieldLink& source = child.FieldLink(i);
        TVOZFieldLink link;
        link.FieldName = source.FieldName;
        link.FieldType = source.FieldType;
        link.FieldPrecision = source.FieldPrecision;
        link.FieldSize = source.FieldSize;
        link.BLOBCompressionAlgorithm = source.BLOBCompressionAlgorithm;
        link.BLOBCompressionMode = source.BLOBCompressionMode;
        link.BLOBBlockSize = source.BLOBBlockSize;
        link.AO = &child;
        link.FieldNo = i;
        link.IsHidden = true;
        AppendFieldLink(std::move(link));
    }
    if (FAllFields) return;
    for (int32_t i = 0; i < static_cast<int32_t>(FieldList->size()); ++i)
        ResolveGroupingItem((*FieldList)[static_cast<size_t>(i)], i, FieldRefs);
    // The grouping columns are what the group shows of its rows (the
    // resolution does not unhide a grouping operator's own links).
    for (int32_t k = 0; k < FFields.ItemCount; ++k) Link(FFields[k]).IsHidden = false;
    child.SetIndex(FGroupByFields, "", "");
}

TVOZAOGroupBy::~TVOZAOGroupBy() = default;

void TVOZAOGroupBy::ResolveGroupingItem(const TVOZSelectListItem& Item, int32_t ItemNo, const TVOZFields& FieldRefs) {
    const int32_t before = FFields.ItemCount;
    CheckFieldNotAmbiguous(*this, Item.FieldName, Item.TableName);
    int32_t found = FieldExists(Item.FieldName, Item.TableName, true, &FFields, false, false);
    if (found == 0) {
        // GROUP BY a select-list alias: of a plain column, or of a computed
        // column made below; never of an aggregate.
        const std::string upper = AnsiUpperCase(Item.FieldName);
        for (const TVOZSelectListItem& ref : FieldRefs) {
            if (ref.Pseudonym.empty() || AnsiUpperCase(rtl::WideToCp1256(ref.Pseudonym)) != upper) continue;
            if (ref.IsExpression && (!ref.ValueExpr || ref.ValueExpr->IsAggregated())) break;
            const std::string table = ref.IsExpression ? std::string() : ref.TableName;
            CheckFieldNotAmbiguous(*this, ref.FieldName, table);
            found = FieldExists(ref.FieldName, table, true, &FFields, false, false);
            break;
        }
    }
    if (found == 0 || FFields.ItemCount == before)
        throw EVOZException::Fmt(err::E20245, Item.TableName, Item.FieldName, ItemNo, found);
    if (!FGroupByFields.empty()) FGroupByFields += ';';
    FGroupByFields += Link(FFields[FFields.ItemCount - 1]).FieldName;
}

void TVOZAOGroupBy::SetResultFields(TVOZFields& FieldRefs, bool bDistinct) {
    CheckSelectListNotAmbiguous(*this, FieldRefs);
    // DISTINCT holds here like anywhere else: a grouped select's rows can
    // repeat (GROUP BY a, b showing only a).
    TVOZAO::SetResultFields(FieldRefs, bDistinct);
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TVOZFieldLink& link = Link(i);
        if (link.IsHidden || !link.IsExpression || !link.Expr) continue;
        if (!link.Expr->CanBeUsedInGroupBy(FGroupByFields))
            throw EVOZException::Fmt(err::E20269, link.FieldName, link.DisplayName);
    }
    for (const TVOZSelectListItem& item : FieldRefs) {
        if (item.IsExpression || item.AllFields) continue;
        TVOZIntegerArray found;
        if (FieldExists(item.FieldName, item.TableName, false, &found, false, false) < 1)
            throw EVOZException::Fmt(err::E10341, item.FieldName, item.TableName);
        for (int32_t k = 0; k < found.ItemCount; ++k)
            if (!FFields.IsValueExists(found[k]))
                throw EVOZException::Fmt(err::E10342, item.TableName, item.FieldName, found[k],
                                         Link(found[k]).FieldName);
    }
}

void TVOZAOGroupBy::InitAggregates() {
    if (FFilterExpr) FFilterExpr->Init();
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Link(i).IsExpression && Link(i).IsAggregate && Link(i).Expr) Link(i).Expr->Init();
}

void TVOZAOGroupBy::AccumulateAggregates() {
    if (FFilterExpr) FFilterExpr->Accumulate();
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Link(i).IsExpression && Link(i).IsAggregate && Link(i).Expr) Link(i).Expr->Accumulate();
}

bool TVOZAOGroupBy::IsCountAll() {
    // HAVING gets the aggregates of a full pass, so it rules the shortcut
    // out.
    if (FFilterExpr) return false;
    int32_t counts = 0;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TVOZFieldLink& link = Link(i);
        if (!link.IsExpression || !link.IsAggregate || !link.Expr) continue;
        if (!link.Expr->IsAggregatedCountAll()) return false;
        ++counts;
    }
    return counts > 0;
}

void TVOZAOGroupBy::DoCountAll() {
    const int64_t count = FLeftAO->GetRecordCount();
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Link(i).IsExpression && Link(i).IsAggregate && Link(i).Expr) Link(i).Expr->SetCountAll(count);
}

void TVOZAOGroupBy::InternalFirst() {
    FEOF = false;
    FLeftAO->First();
    if (!FAllFields && FLeftAO->GetEof()) {
        FEOF = true;  // no row, no group
        return;
    }
    FFirstTimeCalled = true;
    InternalNext();
    FFirstTimeCalled = false;
}

void TVOZAOGroupBy::InternalNext() {
    if (FAllFields) {
        if (FFirstTimeCalled)
            WholeInput();
        else
            FEOF = true;
        return;
    }
    if (!FFirstTimeCalled) FLeftAO->Next();
    if (FLeftAO->GetEof()) {
        FEOF = true;
        return;
    }
    NextGroup();
}

void TVOZAOGroupBy::WholeInput() {
    if (IsCountAll()) {
        DoCountAll();
        return;
    }
    InitAggregates();
    for (; !FLeftAO->GetEof(); FLeftAO->Next()) AccumulateAggregates();
    FLeftAO->First();
}

void TVOZAOGroupBy::NextGroup() {
    SaveGroupValues();
    InitAggregates();
    for (;;) {
        AccumulateAggregates();
        FLeftAO->Next();
        // Past the last row the input still stands on it, which closes
        // the group.
        if (FLeftAO->GetEof()) return;
        if (!SameGroup()) {
            // One step back is the group's last row: the input's data set
            // steps through the same rows (its WHERE filter included) in
            // both directions, and the step costs no seek.
            FLeftAO->ResultDataset()->Prior();
            return;
        }
    }
}

void TVOZAOGroupBy::SaveGroupValues() {
    FGroupValues.resize(static_cast<size_t>(FFields.ItemCount));
    for (int32_t k = 0; k < FFields.ItemCount; ++k) {
        auto& saved = FGroupValues[static_cast<size_t>(k)];
        if (!saved) saved = std::make_unique<TVOZVariant>();
        GetFieldValue(FRowValue, FFields[k], false, true);
        saved->Assign(FRowValue, true);
    }
}

bool TVOZAOGroupBy::SameGroup() {
    FCompareResult = cmprEqual;
    for (int32_t k = 0; k < FFields.ItemCount && FCompareResult == cmprEqual; ++k) {
        try {
            GetFieldValue(FRowValue, FFields[k], false, true);
            FCompareResult = FGroupValues[static_cast<size_t>(k)]->Compare(FRowValue, false, false, false);
        } catch (const EVOZException& e) {
            const std::string& name = Link(FFields[k]).FieldName;
            throw EVOZException::Fmt(err::E10340, name, name, e.Message());
        }
    }
    return FCompareResult == cmprEqual;
}

}  // namespace voz
