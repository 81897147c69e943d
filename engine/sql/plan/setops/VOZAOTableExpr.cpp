// The projection operator.
#include "engine/sql/plan/setops/VOZAOTableExpr.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/plan/join/VOZFieldAmbiguity.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace voz {

void ChildTopWindow(int64_t FirstRowNo, int64_t TopRowCount, int64_t& ChildFirstRowNo, int64_t& ChildTopRowCount) {
    ChildFirstRowNo = -1;
    ChildTopRowCount = TopRowCount;
    if (TopRowCount >= 0 && FirstRowNo > 1) ChildTopRowCount = TopRowCount + (FirstRowNo - 1);
}

TVOZAOTableExpr::TVOZAOTableExpr(std::unique_ptr<TVOZAO> Child) {
    InternalCreate(std::move(Child), nullptr, "", "");
    FIsMaterialized = false;
    TVOZAO& child = *FLeftAO;
    FFieldLinks.reserve(static_cast<size_t>(child.FieldCount()));
    if (child.HasSetResultFields() && child.ResultFieldsOrder().ItemCount > 0) {
        for (int32_t i = 0; i < child.ResultFieldsOrder().ItemCount; ++i) AddFieldLink(child.ResultFieldsOrder()[i], true);
    } else {
        for (int32_t i = 0; i < child.FieldCount(); ++i) AddFieldLink(i, true);
    }
}

void TVOZAOTableExpr::SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) {
    TVOZAO::SetTopRowCount(FirstRowNo, TopRowCount);
    if (FTopRowCount != TopRowCount || TopRowCount < 0 || !FLeftAO) return;
    int64_t childFirst = -1, childTop = -1;
    ChildTopWindow(FirstRowNo, TopRowCount, childFirst, childTop);
    FLeftAO->SetTopRowCount(childFirst, childTop);
}

bool TVOZAOTableExpr::ListInPlace(const TVOZFields& FieldRefs) const {
    const TVOZAO* child = FLeftAO.get();
    if (!child || FRightAO || !child->IsAOTable() || !child->HasSetResultFields() ||
        child->ResultFieldsOrder().ItemCount != static_cast<int32_t>(FieldRefs.size()) ||
        FieldCount() != static_cast<int32_t>(FieldRefs.size()))
        return false;
    for (int32_t k = 0; k < FieldCount(); ++k) {
        const TVOZSelectListItem& item = FieldRefs[static_cast<size_t>(k)];
        const TVOZFieldLink& link = FieldLink(k);
        if (item.AllFields || item.IsExpression || item.FieldName.empty() || item.FieldName == "*" ||
            link.AO != child || link.IsExpression || link.FieldNo != child->ResultFieldsOrder()[k])
            return false;
        // The item names the column itself, under which both carry it (a
        // column renamed on the way is found by names only).
        const std::string& column = child->FieldLink(link.FieldNo).FieldName;
        if (!rtl::Cp1256SameUpperCase(item.FieldName, column) || !rtl::Cp1256SameUpperCase(link.FieldName, column))
            return false;
    }
    return true;
}

void TVOZAOTableExpr::TakeListInPlace(const TVOZFields& FieldRefs) {
    FResultFieldsOrder.SetSize(0);
    for (int32_t k = 0; k < FieldCount(); ++k) {
        const TVOZSelectListItem& item = FieldRefs[static_cast<size_t>(k)];
        TVOZFieldLink& link = Link(k);
        link.IsHidden = false;
        link.DisplayName = item.Pseudonym.empty() ? item.FieldName : rtl::WideToCp1256(item.Pseudonym);
        FResultFieldsOrder.Append(k);
    }
    FHasSetResultFields = true;
}

void TVOZAOTableExpr::SetResultFields(TVOZFields& FieldRefs, bool bDistinct) {
    // Over a base table that resolved this very list (a bare table under
    // the projection that copies its rows), each item is the link at its
    // place: the child's columns came here in the list's order. A debug
    // build resolves the names all the same and checks that they agree.
    const bool inPlace = FResultFieldsOrder.ItemCount == 0 && ListInPlace(FieldRefs);
    // Those links are distinct columns of one table under the table's own
    // names, so no name of the list can stand for two of them here unless
    // it does so over the table, where the table's resolution of the list
    // refused it: the list is known sound then (checked all the same, and
    // asserted, in a debug build).
    CheckSelectListNotAmbiguous(*this, FieldRefs, FResultNamesKnownSound || inPlace);
#ifdef NDEBUG
    if (inPlace) {
        TakeListInPlace(FieldRefs);
        if (bDistinct) {
            std::string names;
            for (int32_t k = 0; k < FieldCount(); ++k) {
                if (k > 0) names += ";";
                names += FieldLink(k).FieldName;
            }
            ApplyDistinct(names);
        }
        return;
    }
#endif
    TVOZAO::SetResultFields(FieldRefs, bDistinct);
#ifndef NDEBUG
    if (inPlace) {
        std::vector<std::pair<std::string, bool>> resolved;
        for (int32_t k = 0; k < FieldCount(); ++k) resolved.emplace_back(FieldLink(k).DisplayName, FieldLink(k).IsHidden);
        const TVOZIntegerArray order = FResultFieldsOrder;
        TakeListInPlace(FieldRefs);
        bool same = order.ItemCount == FResultFieldsOrder.ItemCount;
        for (int32_t m = 0; same && m < order.ItemCount; ++m) same = order[m] == FResultFieldsOrder[m];
        for (int32_t k = 0; same && k < FieldCount(); ++k)
            same = resolved[static_cast<size_t>(k)] == std::make_pair(FieldLink(k).DisplayName, FieldLink(k).IsHidden);
        assert(same && "a select list taken in place differs from its names resolved");
    }
#endif
}

void TVOZAOTableExpr::Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    HandUpLeafOrder();
    TVOZAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
}

bool TVOZAOTableExpr::HandUpLeafOrder() {
    auto* leaf = AsAOTable(FLeftAO.get());
    if (!leaf) return false;
    // The lists move straight into this operator's: the leaf gives them
    // only where it hands the order up, and leaves these as they are else.
    if (!leaf->TransferIndexToParentIfNeeded(FResultIndexFieldsList, FResultIndexAscDescFieldsList,
                                             FResultIndexCaseInsFieldsList))
        return false;
    ReplacePseudonymsInIndexFields();
    AddHiddenIndexFields();
    return true;
}

namespace {

// Names are told apart by their upper case, compared without an
// upper-cased copy of either.
bool LinkNamed(const TVOZAO& Operator, const std::string& Name) {
    for (int32_t i = 0; i < Operator.FieldCount(); ++i) {
        const TVOZFieldLink& link = Operator.FieldLink(i);
        if (rtl::Cp1256SameUpperCase(link.FieldName, Name) || rtl::Cp1256SameUpperCase(link.DisplayName, Name))
            return true;
    }
    return false;
}

// The child's link whose field name is Name (case ignored), or -1.
int32_t ChildLinkByFieldName(const TVOZAO& Child, const std::string& Name) {
    for (int32_t i = 0; i < Child.FieldCount(); ++i)
        if (rtl::Cp1256SameUpperCase(Child.FieldLink(i).FieldName, Name)) return i;
    return -1;
}

}  // namespace

void TVOZAOTableExpr::ReplacePseudonymsInIndexFields() {
    // The ordering names the child's columns by the child's names; a link
    // here may bear one of them as the name the child shows another column
    // under (SELECT a AS k, k AS a: the links k and a carry a and k), so
    // each name becomes that of the link carrying the column it names.
    FUncarried.clear();
    TVOZStringList& names = *FResultIndexFieldsList;
    for (size_t k = 0; k < names.size(); ++k) {
        std::string& name = names[k];
        const int32_t n = ChildLinkByFieldName(*FLeftAO, name);
        if (n < 0) continue;
        bool carried = false;
        for (int32_t i = 0; i < FieldCount() && !carried; ++i) {
            const TVOZFieldLink& link = FieldLink(i);
            if (link.AO != FLeftAO.get() || link.FieldNo != n || link.IsExpression) continue;
            rtl::Cp1256UpperCaseInto(name, link.FieldName);
            carried = true;
        }
        if (!carried) FUncarried.push_back({k, n});
    }
}

void TVOZAOTableExpr::AddHiddenIndexFields() {
    TVOZStringList& names = *FResultIndexFieldsList;
#ifndef NDEBUG
    // Every other name is a link's here, or no child column's.
    for (size_t k = 0; k < names.size(); ++k) {
        const bool noted = std::any_of(FUncarried.begin(), FUncarried.end(),
                                       [k](const TUncarried& u) { return u.Name == k; });
        assert((noted || LinkNamed(*this, names[k]) || ChildLinkByFieldName(*FLeftAO, names[k]) < 0) &&
               "an ordering name left without a hidden link names a column no link carries");
    }
#endif
    for (const TUncarried& uncarried : FUncarried) {
        std::string& name = names[uncarried.Name];
        if (LinkNamed(*this, name)) continue;
        assert(ChildLinkByFieldName(*FLeftAO, name) == uncarried.ChildLink);
        AddFieldLink(uncarried.ChildLink, false);
        rtl::Cp1256UpperCaseInto(name, FieldLink(FieldCount() - 1).FieldName);
        // The column must exist in the result table for its index; the
        // select list (when applied) still decides what is presented.
        if (FResultFieldsOrder.ItemCount > 0) Link(FieldCount() - 1).IsHidden = false;
    }
    FUncarried.clear();
}

}  // namespace voz
