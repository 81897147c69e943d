// The TOP operator.
#include "engine/sql/plan/setops/VOZAOSQLTopRowCount.h"

#include <utility>

#include "engine/sql/plan/join/VOZFieldAmbiguity.h"
#include "engine/sql/plan/setops/VOZAOTableExpr.h"

namespace voz {

TVOZAOSQLTopRowCount::TVOZAOSQLTopRowCount(std::unique_ptr<TVOZAO> Child) {
    InternalCreate(std::move(Child), nullptr, "", "");
    FIsMaterialized = false;
    TVOZAO& child = *FLeftAO;
    if (child.HasSetResultFields() && child.ResultFieldsOrder().ItemCount > 0) {
        for (int32_t i = 0; i < child.ResultFieldsOrder().ItemCount; ++i) AddFieldLink(child.ResultFieldsOrder()[i], true);
    } else {
        for (int32_t i = 0; i < child.FieldCount(); ++i) AddFieldLink(i, true);
    }
}

void TVOZAOSQLTopRowCount::SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) {
    TVOZAO::SetTopRowCount(FirstRowNo, TopRowCount);
    if (TopRowCount < 0 || !FLeftAO) return;
    // The child may stop its own fill early (it ignores the window when it
    // orders or removes duplicates); the rows before the first one are
    // skipped here only.
    int64_t childFirst = -1, childTop = -1;
    ChildTopWindow(FirstRowNo, TopRowCount, childFirst, childTop);
    FLeftAO->SetTopRowCount(childFirst, childTop);
}

void TVOZAOSQLTopRowCount::SetResultFields(TVOZFields& FieldRefs, bool bDistinct) {
    CheckSelectListNotAmbiguous(*this, FieldRefs, FResultNamesKnownSound);
    TVOZAO::SetResultFields(FieldRefs, bDistinct);
}

}  // namespace voz
