// The projection: carries the computed columns of a select list and, when
// the base table below has no index for it, the ordering of a single
// table. It passes its child's rows through unchanged; its own Execute
// materialises them with the computed columns into a temporary table.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZAOTableExpr : public TVOZAO {
public:
    // Takes Child; one link per visible output column of the child.
    explicit TVOZAOTableExpr(std::unique_ptr<TVOZAO> Child);

    void InternalFirst() override { FLeftAO->First(); }
    void InternalNext() override { FLeftAO->Next(); }
    bool InternalGetEof() override { return FLeftAO->GetEof(); }
    int64_t InternalGetRecordCount() override { return FLeftAO->GetRecordCount(); }
    void Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) override;
    // What Execute does first: a base table below with no index for the
    // ordering hands it up here (its names made this operator's, a hidden
    // link added for a column no link carries). True when it did; a leaf
    // without an ordering of its own (handed up already) hands up nothing.
    bool HandUpLeafOrder();
    // The TOP window, passed on to the child when accepted here.
    void SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) override;
    // A plain column that two joined inputs below both have is refused as
    // ambiguous (10404), then the base rule.
    void SetResultFields(TVOZFields& FieldRefs, bool bDistinct) override;

private:
    // Whether every item of FieldRefs is a plain column that the only
    // child, a base table, resolved in this order, so that item k is this operator's link
    // k; TakeListInPlace then sets the list as the names would resolve.
    bool ListInPlace(const TVOZFields& FieldRefs) const;
    void TakeListInPlace(const TVOZFields& FieldRefs);
    // An ordering name that none of the projection's links has but a
    // child column shows under a display name is renamed to it. Notes in
    // FUncarried the names of child columns no link here carries, which
    // alone may need a hidden link: a name renamed is a link's name.
    void ReplacePseudonymsInIndexFields();
    // An ordering name that none of the projection's links has but a
    // child column has gets a hidden link to that column (looked for
    // among the names ReplacePseudonymsInIndexFields noted).
    void AddHiddenIndexFields();

    // An ordering name's place in the list and the child column it names.
    struct TUncarried {
        size_t Name = 0;
        int32_t ChildLink = -1;
    };
    std::vector<TUncarried> FUncarried;
};

// The window a single-child operator hands its child: no skip, and room
// for the rows the parent skips itself, so that the first rows are not
// skipped twice when both levels materialise with it.
void ChildTopWindow(int64_t FirstRowNo, int64_t TopRowCount, int64_t& ChildFirstRowNo, int64_t& ChildTopRowCount);

}  // namespace voz
