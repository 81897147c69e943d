// Shared pieces of the data set tests: a table of people over
// ArrayDataSet, and a data link that writes down what it is told.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ArrayDataSet.h"

namespace db::test {

inline std::vector<ColumnSpec> PeopleColumns() {
    return {{"ID", ftInteger, 0, true}, {"Name", ftWideString, 20}, {"City", ftString, 10}};
}

// IDs 1..Count with names "P<id>" and cities "C<id mod 3>".
inline void FillPeople(ArrayDataSet& ds, int Count) {
    for (int i = 1; i <= Count; ++i) {
        const std::string n = std::to_string(i);
        ds.AppendRecord({Variant(int32_t{i}), Variant(u"P" + std::u16string(n.begin(), n.end())),
                         Variant("C" + std::to_string(i % 3))});
    }
}

// Writes every notification into Log (shared with the data set's events).
class RecordingLink : public TDataLink {
public:
    explicit RecordingLink(std::vector<std::string>& Log) : FLog(Log) {}

protected:
    void ActiveChanged() override { FLog.push_back(std::string("ActiveChanged(") + (Active() ? "1" : "0") + ")"); }
    void CheckBrowseMode() override { FLog.push_back("CheckBrowseMode"); }
    void DataSetChanged() override { FLog.push_back("DataSetChanged"); }
    void DataSetScrolled(int32_t Distance) override { FLog.push_back("DataSetScrolled(" + std::to_string(Distance) + ")"); }
    void EditingChanged() override { FLog.push_back(std::string("EditingChanged(") + (Editing() ? "1" : "0") + ")"); }
    void LayoutChanged() override { FLog.push_back("LayoutChanged"); }
    void RecordChanged(TField* Field) override {
        FLog.push_back("RecordChanged(" + (Field ? Field->FieldName() : std::string("nil")) + ")");
    }
    void UpdateData() override { FLog.push_back("UpdateData"); }
    void FocusControl(TField* Field) override { FLog.push_back("FocusControl(" + Field->FieldName() + ")"); }

private:
    std::vector<std::string>& FLog;
};

// Writes the data set's own events into the same log.
inline void RecordEvents(TDataSet& ds, std::vector<std::string>& log) {
    auto rec = [&log](const char* name) { return [&log, name](TDataSet&) { log.push_back(name); }; };
    ds.BeforeOpen = rec("BeforeOpen");
    ds.AfterOpen = rec("AfterOpen");
    ds.BeforeClose = rec("BeforeClose");
    ds.AfterClose = rec("AfterClose");
    ds.BeforeInsert = rec("BeforeInsert");
    ds.AfterInsert = rec("AfterInsert");
    ds.BeforeEdit = rec("BeforeEdit");
    ds.AfterEdit = rec("AfterEdit");
    ds.BeforePost = rec("BeforePost");
    ds.AfterPost = rec("AfterPost");
    ds.BeforeCancel = rec("BeforeCancel");
    ds.AfterCancel = rec("AfterCancel");
    ds.BeforeDelete = rec("BeforeDelete");
    ds.AfterDelete = rec("AfterDelete");
    ds.BeforeScroll = rec("BeforeScroll");
    ds.AfterScroll = rec("AfterScroll");
    ds.OnNewRecord = rec("OnNewRecord");
}

}  // namespace db::test
