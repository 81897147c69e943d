// The operator's life: construction through InternalCreate, destruction
// (which deletes the temporary result table), the navigation slots and the
// configuration the planner hands in before Execute.
#include <cassert>
#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZExactCast.h"
#include "engine/sql/plan/VOZResultRowSorter.h"
#include "engine/sql/plan/VOZResultTable.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

TVOZFieldLink::TVOZFieldLink() = default;
TVOZFieldLink::~TVOZFieldLink() = default;
TVOZFieldLink::TVOZFieldLink(TVOZFieldLink&&) noexcept = default;
TVOZFieldLink& TVOZFieldLink::operator=(TVOZFieldLink&&) noexcept = default;

TVOZAO::TVOZAO() = default;

void TVOZAO::InternalCreate(std::unique_ptr<TVOZAO> LeftAO, std::unique_ptr<TVOZAO> RightAO,
                            const std::string& TableName, const std::string& TableAlias) {
    InternalCreate(std::move(LeftAO), std::move(RightAO), TableName, TableAlias, nullptr);
}

void TVOZAO::InternalCreate(std::unique_ptr<TVOZAO> LeftAO, std::unique_ptr<TVOZAO> RightAO,
                            const std::string& TableName, const std::string& TableAlias,
                            std::unique_ptr<TVOZTable> ResultDataset) {
    FLeftAO = std::move(LeftAO);
    FRightAO = std::move(RightAO);
    FResultDataset = std::move(ResultDataset);
    FResultPending = FResultDataset == nullptr;
    FResultSessionName.clear();
    FResultIsTemporary = false;
    TakeSessionName(FLeftAO.get());
    TakeSessionName(FRightAO.get());

    FIsRootAO = FIsAOTable = FIsAOGroupBy = false;
    FHasSetResultFields = FExpressionsExists = false;
    FResultInMemory = FResultImmediate = false;
    FIsLocked = FLeftAONull = FRightAONull = false;
    FDistinctApplied = false;
    FDistinctFields.clear();
    FDistinctFieldCount = 0;
    FDistinctFieldsMap.clear();
    FFieldLinks.clear();
    // Room for the children's columns, which most operators take over one
    // by one: the links are not moved again as they come.
    FFieldLinks.reserve(static_cast<size_t>((FLeftAO ? FLeftAO->FieldCount() : 0) +
                                            (FRightAO ? FRightAO->FieldCount() : 0)));
    FResultTableName.clear();
    FResultDatabaseName.clear();
    FFilterExpr.reset();
    FreeResultIndexLists();
    FTopRowCount = -1;
    FFirstRowNo = -1;

    FTableName = TableName;
    FTableAlias = TableAlias;
    FResultFieldsOrder.SetSize(0);
    FIsMaterialized = true;
    FDisableTempFiles = (FLeftAO && FLeftAO->FDisableTempFiles) || (FRightAO && FRightAO->FDisableTempFiles);
    // Made at its first use: most operators copy their values data set to
    // data set and never need it.
    FValue.reset();
}

TVOZVariant& TVOZAO::ScratchValue() {
    if (!FValue) FValue = std::make_unique<TVOZVariant>(bftUnknown);
    return *FValue;
}

void TVOZAO::TakeSessionName(const TVOZAO* Child) {
    if (!Child) return;
    const std::string& name = Child->ResultSessionName();
    if (name.empty()) return;
    if (!FResultDataset)
        FResultSessionName = name;
    else if (!FResultDataset->Active())
        FResultDataset->SetSessionName(name);
}

const std::string& TVOZAO::ResultSessionName() const {
    return FResultDataset ? FResultDataset->SessionName() : FResultSessionName;
}

void TVOZAO::MakeResultDataset() {
    FResultPending = false;
    if (FResultDataset) return;
    FResultDataset = std::make_unique<TVOZResultTable>();
    if (!FResultSessionName.empty()) FResultDataset->SetSessionName(FResultSessionName);
}

TVOZAO::~TVOZAO() {
    // Nothing here may throw: a plan is also freed while an error of its
    // own Execute is on its way out.
    try {
        if (FIsAOTable && FIsLocked && FResultDataset && FResultDataset->Active() && FResultDataset->Handle())
            FResultDataset->Handle()->UnlockTable(ltS, true);
    } catch (...) {
    }
    FIsLocked = false;
    FFieldLinks.clear();
    ReleaseParkedResult();
    DisposeResultDataset();
    FLeftAO.reset();
    FRightAO.reset();
    FFilterExpr.reset();
    FreeResultIndexLists();
}

void TVOZAO::DisposeResultDataset(bool Park) {
    if (!FResultDataset) return;
    std::unique_ptr<TVOZTable> table = std::move(FResultDataset);
    const TResultFacts facts = FResultFacts;
    FResultFacts = TResultFacts{};
    // Left as the plan opened it, the table waits open, emptied.
    const bool keep = FResultKeep && FResultKeepable && FResultKeep->Accepts();
    if (FResultIsTemporary && keep && FResultFilled && !table->TableName().empty() &&
        EmptyOpenResultTable(*table, FResultIndexNames, FResultActiveIndex, FResultCursor)) {
        if (Park) {
            // Its index names and cursor state stay with the root too.
            assert(!FParkedResult && "a parked root holds a result table already");
            // Never so (asserted): no table is left behind in the session.
            if (FParkedResult) DropTemporaryResultTable(*FParkedResult);
            FParkedResult = std::move(table);
            FResultFacts = facts;
            FResultIsTemporary = false;
            FResultKeepable = false;
            FResultFilled = false;
            FResultActiveIndex.clear();
            return;
        }
        FResultKeep->Keep(TVOZKeptResultTable{std::move(table), std::move(FResultIndexNames),
                                              std::move(FResultOrderIndex), true, std::move(FResultCursor)},
                          FResultShape);
    }
    // A table kept closed for the next run must outlive its close.
    if (table && FResultIsTemporary && keep)
        if (auto* result = ExactOrDynamicCast<TVOZResultTable>(table.get())) result->OutliveClose();
    if (table) {
        try {
            table->Close();
        } catch (...) {
        }
    }
    if (table && FResultIsTemporary && !table->TableName().empty()) {
        // The statement's next run may fill it again; its rows go now.
        if (keep) {
            try {
                table->EmptyTable();
                FResultKeep->Keep(TVOZKeptResultTable{std::move(table), std::move(FResultIndexNames),
                                                      std::move(FResultOrderIndex), false, {}},
                                  FResultShape);
            } catch (...) {
            }
        }
        if (table) DropTemporaryResultTable(*table);
    }
    FResultIsTemporary = false;
    FResultKeepable = false;
    FResultIndexNames.clear();
    FResultOrderIndex.clear();
    FResultFilled = false;
    FResultActiveIndex.clear();
}

// ---- navigation ----

int64_t TVOZAO::InternalGetRecordCount() {
    if (FIsMaterialized && FResultDataset && FResultDataset->Active()) return FResultDataset->RecordCount();
    return 0;
}

void TVOZAO::First() {
    if (FIsMaterialized) {
        if (FResultDataset) FResultDataset->First();
    } else {
        InternalFirst();
    }
}

void TVOZAO::Next() {
    if (FIsMaterialized) {
        if (FResultDataset) FResultDataset->Next();
    } else {
        InternalNext();
    }
}

bool TVOZAO::GetEof() {
    if (FIsMaterialized) return !FResultDataset || !FResultDataset->Active() || FResultDataset->Eof();
    return InternalGetEof();
}

int64_t TVOZAO::GetRecordCount() {
    if (FIsMaterialized) return FResultDataset && FResultDataset->Active() ? FResultDataset->RecordCount() : 0;
    return InternalGetRecordCount();
}

// ---- configuration ----

void TVOZAO::SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) {
    // An operator with DISTINCT or an ordering of its own does not take a
    // window handed down to it: its rows are not yet the ones the window
    // counts.
    if (FDistinctApplied || (FResultIndexFieldsList && !FResultIndexFieldsList->empty())) return;
    // A first row before the first counts as the first.
    FFirstRowNo = FirstRowNo < 0 ? FirstRowNo : (FirstRowNo < 1 ? 1 : FirstRowNo);
    FTopRowCount = TopRowCount;
}

void TVOZAO::SetFilter(std::unique_ptr<TVOZSQLExpression> FilterExpr) {
    if (!FilterExpr) return;
    if (!FFilterExpr) {
        FFilterExpr = std::move(FilterExpr);
        return;
    }
    FFilterExpr->AddAndMoveNodesFromExpression(*FilterExpr);
}

void TVOZAO::SetResultTable(bool InMemory, bool Immediate, const std::string& TableName,
                            const std::string& DatabaseName) {
    FResultInMemory = InMemory;
    FResultImmediate = Immediate;
    FResultTableName = TableName;
    FResultDatabaseName = DatabaseName;
}

}  // namespace voz
