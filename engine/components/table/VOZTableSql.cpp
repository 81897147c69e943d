// What the SQL engine asks of a table: indexes found or made for a field
// list, distinct rows, auto-increment values, record locks.
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

std::string TVOZTable::FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                         const std::vector<std::string>& AscDescList,
                                         const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) {
    if (!FHandle) throw EVOZException(err::E10311);
    // IsCreated is set by the cursor, telling the caller whether a new index was made for this
    // field list.
    return FHandle->FindOrCreateIndex(FieldNamesList, AscDescList, CaseSensitivityList, IsCreated);
}

bool TVOZTable::IndexExists(const std::vector<std::string>& FieldNamesList,
                            const std::vector<std::string>& AscDescList,
                            const std::vector<std::string>& CaseSensitivityList) {
    if (!FHandle) throw EVOZException(err::E10514);
    return FHandle->IndexExists(FieldNamesList, AscDescList, CaseSensitivityList);
}

std::string TVOZTable::UniqueIndexInReverse(const std::vector<std::string>& FieldNamesList,
                                           const std::vector<std::string>& AscDescList,
                                           const std::vector<std::string>& CaseSensitivityList) {
    // Gives the caller the index name only; the candidate flag the cursor sets is thrown away.
    bool candidate = false;
    return UniqueIndexInReverse(FieldNamesList, AscDescList, CaseSensitivityList, candidate);
}

std::string TVOZTable::UniqueIndexInReverse(const std::vector<std::string>& FieldNamesList,
                                           const std::vector<std::string>& AscDescList,
                                           const std::vector<std::string>& CaseSensitivityList, bool& Candidate) {
    if (!FHandle) throw EVOZException(err::E10514);
    return FHandle->UniqueIndexInReverse(FieldNamesList, AscDescList, CaseSensitivityList, Candidate);
}

void TVOZTable::ApplyDistinct(const std::vector<std::string>& FieldNamesList,
                              const std::vector<std::string>& AscDescList,
                              const std::vector<std::string>& CaseSensitivityList) {
    if (!FHandle) throw EVOZException(err::E10319);
    FHandle->ApplyDistinct(FieldNamesList, AscDescList, CaseSensitivityList);
    // The cursor may switch index to apply the distinct, so the table takes the cursor's index
    // name to stay in step with it.
    SetIndexName(FHandle->IndexName());
}

// Copies another table's distinct setup: its index name and distinct field count. Both tables need
// a cursor.
void TVOZTable::ApplyDistinct(TVOZTable& DataSet) {
    if (!FHandle || !DataSet.Handle()) throw EVOZException(err::E10319);
    SetIndexName(DataSet.Handle()->IndexName());
    FHandle->SetDistinctFieldCount(DataSet.Handle()->DistinctFieldCount());
    // The record bitmap is turned off on this cursor once it takes on the other's distinct setup.
    FHandle->DisableRecordBitmap();
}

int64_t TVOZTable::LastAutoincValue(int32_t FieldIndex) {
    // CheckActive runs first, so a closed table fails there before the cursor check.
    CheckActive();
    if (!FHandle) throw EVOZException(err::E10311);
    return FHandle->LastAutoincValue(FieldIndex);
}

int64_t TVOZTable::LastAutoincValue(const std::string& FieldName) {
    // The name is turned into the field's index, which is then passed to the overload above.
    return LastAutoincValue(FieldByName(FieldName).Index());
}

bool TVOZTable::IsRecordLocked() {
    // With no cursor or no records the result is false, and the cursor is never asked.
    if (!FHandle || IsEmpty()) return false;
    // The cursor reads the record's id from its current buffer.
    UpdateCursorPos();
    // The cursor is then given the active record buffer so that it checks the lock on the record
    // the table shows.
    FHandle->SetCurrentRecordBuffer(ActiveBuffer());
    return FHandle->IsRecordLocked();
}

}  // namespace voz
