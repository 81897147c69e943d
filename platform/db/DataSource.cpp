/*
 * Joins a data set to its data links. The data set calls DataEvent, and the source passes each
 * event to its links and then to its own handlers. Its State follows the data set's state while it
 * is enabled and attached, and is dsInactive otherwise. Every change of State reaches the links as
 * deUpdateState. The source keeps raw link pointers and never deletes them.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSet.h"

namespace db {

TDataSource::~TDataSource() {
    // Loops over a copy, so detaching a link may edit FDataLinks without breaking the loop.
    for (TDataLink* l : std::vector<TDataLink*>(FDataLinks)) l->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
    if (Value == LDataSet) return;
    // The circular check runs before the old data set is detached, so a refused value leaves the
    // source as it was.
    if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(SCircularDataLink, this);
    if (LDataSet != nullptr) LDataSet->RemoveDataSource(this);
    LDataSet = Value;
    if (LDataSet != nullptr) LDataSet->AddDataSource(this);
    UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
    FEnabled = Value;
    UpdateState();
}

void TDataSource::Edit() {
    if (FAutoEdit && FState == dsBrowse && LDataSet != nullptr) LDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* DataSet) const {
    // Follows each data set's own source on to that source's data set. Reaching this source means
    // the new data set already depends on it. The guard stops the walk after 10000 steps.
    for (int guard = 0; DataSet != nullptr && guard < 10000; ++guard) {
        TDataSource* s = DataSet->GetDataSource();
        if (s == nullptr) break;
        if (s == this) return true;
        DataSet = s->DataSet();
    }
    return false;
}

void TDataSource::UpdateState() {
    SetState(FEnabled && LDataSet != nullptr ? LDataSet->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState Value) {
    if (FState == Value) return;
    const TDataSetState prior = FState;
    FState = Value;
    NotifyDataLinks(deUpdateState, {nullptr, prior});
    if (OnStateChange) OnStateChange(*this);
    // Leaving dsInactive means the handlers had no data before, so they are told that the whole
    // record changed.
    if (prior == dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::NotifyDataLinks(TDataEvent Event, TDataEventInfo Info) {
    for (TDataLink* l : std::vector<TDataLink*>(FDataLinks))
        if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end()) l->DataEvent(Event, Info);
}

void TDataSource::DataEvent(TDataEvent Event, TDataEventInfo Info) {
    // deUpdateState is handled even while inactive, since it is the event that can make the source
    // active.
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (FState == dsInactive) return;
    NotifyDataLinks(Event, Info);
    switch (Event) {
        case deFieldChange:
            if (OnDataChange) OnDataChange(*this, Info.Field);
            break;
        case deRecordChange: case deDataSetChange: case deDataSetScroll: case deLayoutChange:
            if (OnDataChange) OnDataChange(*this, nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(*this);
            break;
        default: break;
    }
}

void TDataSource::AddDataLink(TDataLink* Link) {
    FDataLinks.push_back(Link);
    if (LDataSet != nullptr) LDataSet->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
    // Removes every copy of Link, not just the first.
    std::erase(FDataLinks, Link);
    if (LDataSet != nullptr) LDataSet->UpdateBufferCount();
}

}  // namespace db
