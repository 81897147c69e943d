// The local cursor's filters, search entry points, distinct views, last
// autoincrement value and batch updates.
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

std::unique_ptr<TVOZExpression> NewExpression() {
    std::unique_ptr<TVOZExpression> e = CreateVOZExpression();
    if (!e) throw rtl::Exception("No expression engine is registered");
    return e;
}

}  // namespace

// Drops the old filter before parsing and counts that as a setting change, so a parse that throws
// still leaves the change counted; the second count marks the new filter, and the record bitmap is
// disabled because the set of passing records may differ.
void TVOZLocalCursor::ActivateFilters(const std::u16string& FilterText, bool CaseInsensitive, bool PartialKey) {
    FFilterExpression.reset();
    ++FSettingChanges;
    std::unique_ptr<TVOZExpression> filter = NewExpression();
    // A text that does not parse leaves no filter: later reads never see a
    // half-built expression.
    filter->ParseForFilter(this, FilterText, CaseInsensitive, PartialKey);
    FFilterExpression = std::move(filter);
    ++FSettingChanges;
    DisableRecordBitmap();
}

void TVOZLocalCursor::DeactivateFilters() {
    // The counter moves only when a filter was actually set.
    if (FFilterExpression) ++FSettingChanges;
    FFilterExpression.reset();
    DisableRecordBitmap();
}

// The condition is parsed before the table lock is taken, so only the search itself runs under the
// lock.
bool TVOZLocalCursor::Locate(const std::string& KeyFields, const rtl::Variant& KeyValues, bool CaseInsensitive,
                             bool PartialKey) {
    TVOZTableData& table = OpenTableData(err::E10260);
    std::unique_ptr<TVOZExpression> condition = NewExpression();
    condition->ParseForLocate(this, rtl::Cp1256ToWide(KeyFields), KeyValues, CaseInsensitive, PartialKey);
    TVOZTableDataLock lock(table);
    return table.Locate(this, condition.get());
}

bool TVOZLocalCursor::FindKey(TVOZSearchCondition SearchCondition) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    return table.FindKey(this, SearchCondition);
}

// Takes the same path as Locate, with a condition built from one field, an operator and a value.
bool TVOZLocalCursor::IsAnyRecordMatchCondition(const std::string& FieldName, TVOZDataOperator Operator,
                                                const TVOZVariant& Value) {
    TVOZTableData& table = OpenTableData(err::E10260);
    std::unique_ptr<TVOZExpression> condition = NewExpression();
    condition->ParseForIsAnyRecordMatchCondition(this, rtl::Cp1256ToWide(FieldName), Operator, Value);
    TVOZTableDataLock lock(table);
    return table.Locate(this, condition.get());
}

// Switches the cursor to an index over the given fields, found or made for them, and keeps the
// field count as the number of fields the distinct view uses.
void TVOZLocalCursor::ApplyDistinct(const std::vector<std::string>& FieldNamesList,
                                    const std::vector<std::string>& AscDescList,
                                    const std::vector<std::string>& CaseSensitivityList) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    bool created = false;
    const std::string name = FindOrCreateIndex(FieldNamesList, AscDescList, CaseSensitivityList, created);
    SetIndexName(name);
    FDistinctFieldCount = static_cast<int32_t>(FieldNamesList.size());
    ++FSettingChanges;
    DisableRecordBitmap();
}

int64_t TVOZLocalCursor::LastAutoincValue(int32_t FieldNo) {
    return OpenTableData(err::E10260).LastAutoincValue(FieldNo, FSession);
}

// Inside a session transaction the call does nothing and no batch starts.
void TVOZLocalCursor::BeginBatchUpdate() {
    if (!SessionInTransaction()) {
        FBatchUpdate = true;
        ++FSettingChanges;
    }
}

// True only for an open disk table with no session transaction running.
bool TVOZLocalCursor::BatchHoldsChanges() { return FTableData && IsDiskTable() && !SessionInTransaction(); }

bool TVOZLocalCursor::BatchDefersCommits() { return BatchHoldsChanges() && !MultiUserSession(); }

// Held changes are applied under the table lock, and only for a disk table; for any other table
// the batch flag is still cleared and the change counted.
void TVOZLocalCursor::EndBatchUpdate() {
    if (SessionInTransaction() || !FBatchUpdate) return;
    if (FTableData && IsDiskTable()) {
        TVOZTableDataLock lock(*FTableData);
        FTableData->ApplyChanges(SessionID(), false);
    }
    FBatchUpdate = false;
    ++FSettingChanges;
}

// Mirrors EndBatchUpdate, with the held changes discarded instead of applied.
void TVOZLocalCursor::CancelBatchUpdate() {
    if (SessionInTransaction() || !FBatchUpdate) return;
    if (FTableData && IsDiskTable()) {
        TVOZTableDataLock lock(*FTableData);
        FTableData->CancelChanges(SessionID(), false);
    }
    FBatchUpdate = false;
    ++FSettingChanges;
}

}  // namespace voz
