// Filters: the framework's Filter text, options and OnFilterRecord handler
// carried to the engine cursor, and the SQL engine's pushed-down
// conditions.
//
// A Filter text is an SQL condition that the SQL engine parses and the
// cursor evaluates per record. The SQL engine sits above the components and
// reaches the cursor only through the storage engine's abstract expression
// services: while none is registered a text filter raises 30200 ("SQL
// expression parser is not available") rather than let every record
// through, and the OnFilterRecord handler works on its own.
#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/dataset/VOZDataSetScope.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CodePage.h"

namespace voz {

bool TVOZDataSet::ExpressionEngineAvailable() { return CreateVOZExpression() != nullptr; }

bool TVOZDataSet::IsOnFilterRecordApplied() const { return Filtered() && static_cast<bool>(OnFilterRecord()); }

void TVOZDataSet::ActivateFilters() {
    if (!FHandle) throw EVOZException(err::E10269);
    if (!Filter().empty()) {
        if (!ExpressionEngineAvailable()) throw EVOZException(err::E30200);
        FHandle->ActivateFilters(rtl::Cp1256ToWide(Filter()), (FilterOptions() & db::foCaseInsensitive) != 0,
                                 (FilterOptions() & db::foNoPartialCompare) == 0);
    } else {
        FHandle->DeactivateFilters();
    }
    FHandle->Dataset = this;
    if (OnFilterRecord())
        FHandle->FilterRecord = [this](uint8_t* Buffer, void*) { return InternalFilterRecord(Buffer); };
    else
        FHandle->FilterRecord = nullptr;
}

void TVOZDataSet::DeactivateFilters() {
    if (!FHandle) throw EVOZException(err::E10270);
    FHandle->DeactivateFilters();
    // Without Filtered the handler lets every record through: the callback
    // would only make the cursor count and read its records one by one.
    FHandle->FilterRecord = nullptr;
}

bool TVOZDataSet::InternalFilterRecord(uint8_t* Buffer) {
    if (!OnFilterRecord() || !(Filtered() || FFindingRecord)) return true;
    return DoFilterRecord(Buffer);
}

void TVOZDataSet::SetFilterData(const std::string& Text, db::TFilterOptions Options) {
    if (Active()) {
        CheckBrowseMode();
        if (!FHandle) throw EVOZException(err::E10266);
    }
    const std::string oldText = Filter();
    const db::TFilterOptions oldOptions = FilterOptions();
    db::TDataSet::SetFilterText(Text);
    db::TDataSet::SetFilterOptions(Options);
    if (!Active() || !Filtered()) return;
    try {
        ActivateFilters();
    } catch (...) {
        // A text the engine refuses leaves the filter that was in force.
        db::TDataSet::SetFilterText(oldText);
        db::TDataSet::SetFilterOptions(oldOptions);
        try {
            ActivateFilters();
        } catch (...) {
        }
        throw;
    }
    First();
}

void TVOZDataSet::SetFilterText(const std::string& Value) { SetFilterData(Value, FilterOptions()); }

void TVOZDataSet::SetFilterOptions(db::TFilterOptions Value) { SetFilterData(Filter(), Value); }

void TVOZDataSet::SetFiltered(bool Value) {
    if (!Active()) {
        db::TDataSet::SetFiltered(Value);
        return;
    }
    CheckBrowseMode();
    if (!FHandle) throw EVOZException(err::E10267);
    if (Filtered() != Value) {
        if (Value) {
            // Filtered before the handler can first be called by the cursor.
            db::TDataSet::SetFiltered(true);
            try {
                ActivateFilters();
            } catch (...) {
                db::TDataSet::SetFiltered(false);
                try {
                    DeactivateFilters();
                } catch (...) {
                }
                throw;
            }
        } else {
            DeactivateFilters();
            db::TDataSet::SetFiltered(false);
        }
    }
    if (Value) First();
    else Refresh();
}

void TVOZDataSet::SetOnFilterRecord(db::TFilterRecordEvent Value) {
    if (!Active()) {
        db::TDataSet::SetOnFilterRecord(std::move(Value));
        return;
    }
    if (!FHandle) throw EVOZException(err::E10275);
    CheckBrowseMode();
    const bool changed = static_cast<bool>(OnFilterRecord()) != static_cast<bool>(Value);
    db::TDataSet::SetOnFilterRecord(std::move(Value));
    if (changed) {
        if (Filtered()) ActivateFilters();
        else DeactivateFilters();
    }
    if (Filtered()) First();
}

bool TVOZDataSet::IsIndexApplied() const {
    if (!FHandle) throw EVOZException(err::E10381);
    return FHandle->IsIndexApplied();
}

void TVOZDataSet::SetSQLFilter(TVOZExpression* FilterExpr, void* ParentQueryAO, TVOZCursor* ParentCursor) {
    if (!FHandle) throw EVOZException(err::E10300);
    FHandle->SetSQLFilter(FilterExpr, ParentQueryAO, ParentCursor);
}

}  // namespace voz
