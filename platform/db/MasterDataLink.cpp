/*
 * Keeps the master's link fields in step with FieldNames and turns link events into OnMasterChange
 * or OnMasterDisable, only while the detail data set is open.
 */
#include "platform/db/MasterDataLink.h"

#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

namespace db {

void TMasterDataLink::SetFieldNames(std::string Value) {
    if (FFieldNames == Value) return;
    FFieldNames = std::move(Value);
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    FFields.clear();
    if (Active()) FFields = DataSet()->GetFieldList(FFieldNames);  // an unknown name raises
    // Fields are cleared first so an inactive link holds none; no event is raised unless the
    // detail is open.
    if (LDataSet == nullptr || !LDataSet->Active()) return;
    if (Active() && !FFields.empty()) {
        if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (LDataSet != nullptr && LDataSet->Active()) LDataSet->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
    if (DataSource()->State() == dsSetKey || LDataSet == nullptr || !LDataSet->Active() || FFields.empty()) return;
    // A null Field means the whole record moved; otherwise only a change to a link field counts.
    if (Field != nullptr && std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) return;
    if (OnMasterChange) OnMasterChange();
}

}  // namespace db
