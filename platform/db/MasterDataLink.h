// Links of a detail data set to its master. The detail data link names the
// data set it drives; the master data link resolves a semicolon-separated
// list of master field names while active and reports each new master
// record or change of those fields (OnMasterChange), and the master going
// away (OnMasterDisable).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/DataLink.h"

namespace db {

class TDetailDataLink : public TDataLink {
public:
    TDataSet* GetDetailDataSet() override { return nullptr; }
};

class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet* DataSet) : LDataSet(DataSet) {}

    const std::string& FieldNames() const { return FFieldNames; }
    void SetFieldNames(std::string Value);
    // The master's fields named by FieldNames, while active.
    const std::vector<TField*>& Fields() const { return FFields; }
    TDataSet* GetDetailDataSet() override { return LDataSet; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField* Field) override;

private:
    TDataSet* LDataSet;
    std::string FFieldNames;
    std::vector<TField*> FFields;
};

}  // namespace db
