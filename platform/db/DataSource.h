// The data source: the point where data links meet a data set. It passes
// the data set's events to its links (first to last), follows the data
// set's state, and can be switched off (Enabled) so that its links go
// inactive.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/Component.h"
#include "platform/db/DBTypes.h"

namespace db {

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public TComponent {
public:
    TDataSource() = default;
    ~TDataSource() override;

    TDataSet* DataSet() const { return LDataSet; }
    void SetDataSet(TDataSet* Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // Data-aware controls may start editing by themselves.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool Value) { FAutoEdit = Value; }
    // The data set's state while enabled, else inactive.
    TDataSetState State() const { return FState; }
    // Starts editing when AutoEdit is set and the data set browses.
    void Edit();
    // Whether this source's data set leads back to DataSet through master links.
    bool IsLinkedTo(TDataSet* DataSet) const;
    const std::vector<TDataLink*>& DataLinks() const { return FDataLinks; }

    std::function<void(TDataSource&)> OnStateChange;
    // The field that changed, or nullptr when the record or the data set changed.
    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent Event, TDataEventInfo Info);
    void UpdateState();
    void SetState(TDataSetState Value);
    void NotifyDataLinks(TDataEvent Event, TDataEventInfo Info);
    void AddDataLink(TDataLink* Link);
    void RemoveDataLink(TDataLink* Link);

    TDataSet* LDataSet = nullptr;
    std::vector<TDataLink*> FDataLinks;
    TDataSetState FState = dsInactive;
    bool FEnabled = true;
    bool FAutoEdit = true;
};

}  // namespace db
