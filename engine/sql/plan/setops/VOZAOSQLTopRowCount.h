// The TOP clause: passes its child's rows through; the window itself (how
// many rows, from which row) is applied when the base materialisation
// copies them, and the child gets the same window so that it can stop its
// own fill early.
#pragma once

#include <memory>

#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZAOSQLTopRowCount : public TVOZAO {
public:
    // Takes Child; one link per visible output column of the child.
    explicit TVOZAOSQLTopRowCount(std::unique_ptr<TVOZAO> Child);

    void InternalFirst() override { FLeftAO->First(); }
    void InternalNext() override { FLeftAO->Next(); }
    bool InternalGetEof() override { return FLeftAO->GetEof(); }
    int64_t InternalGetRecordCount() override { return FLeftAO->GetRecordCount(); }
    void SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) override;
    void SetResultFields(TVOZFields& FieldRefs, bool bDistinct) override;
};

}  // namespace voz
