// A data link that hands its notifications to functions: what the grid,
// the lookup list and the navigator hold to follow a whole data source.
// An unset function does nothing (no fall-through to another notification).
// Leaving, the link only takes itself off its source: no notification.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/db/DataLink.h"

namespace ui {

class TCallbackDataLink : public db::TDataLink {
public:
    std::function<void()> OnActiveChanged, OnEditingChanged, OnDataSetChanged, OnLayoutChanged;
    std::function<void(int32_t Distance)> OnDataSetScrolled;
    std::function<void(db::TField* Field)> OnRecordChanged;

protected:
    void ActiveChanged() override { Fire(OnActiveChanged); }
    void EditingChanged() override { Fire(OnEditingChanged); }
    void DataSetChanged() override { Fire(OnDataSetChanged); }
    void LayoutChanged() override { Fire(OnLayoutChanged); }
    void DataSetScrolled(int32_t Distance) override {
        if (OnDataSetScrolled) OnDataSetScrolled(Distance);
    }
    void RecordChanged(db::TField* Field) override {
        if (OnRecordChanged) OnRecordChanged(Field);
    }

private:
    static void Fire(const std::function<void()>& F) {
        if (F) F();
    }
};

}  // namespace ui
