// Placeholder bodies while the operators are being built.
#include <stdexcept>
#include "engine/components/table/VOZTable.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"

namespace voz {

// Defaulted out of line, so the compiler-made bodies are emitted in this file after VOZTable.h and
// VOZExpression.h are included.
TVOZFieldLink::TVOZFieldLink() = default;
TVOZFieldLink::~TVOZFieldLink() = default;
// The moves are noexcept because std::vector moves its elements when it grows only if the move
// cannot throw.
TVOZFieldLink::TVOZFieldLink(TVOZFieldLink&&) noexcept = default;
TVOZFieldLink& TVOZFieldLink::operator=(TVOZFieldLink&&) noexcept = default;
// Defaulted, so each member of the operator is built and destroyed by its own type's rules.
TVOZAO::TVOZAO() = default;
TVOZAO::~TVOZAO() = default;
// Initializes FDatabase and then throws std::logic_error. A constructor that throws leaves no
// object, so ~TVOZAOTable does not run, and the table passed in is deleted along with its by-value
// unique_ptr parameter.
TVOZAOTable::TVOZAOTable(const std::string&, const std::string&, TVOZDatabase* DB, std::unique_ptr<TVOZTable>) : FDatabase(DB) { throw std::logic_error("TVOZAOTable: not built yet"); }

// Each body from here on throws std::logic_error whose text names its member. A call therefore
// fails at once with that name, readable through what(), instead of returning a value.
int64_t TVOZAO::InternalGetRecordCount() { throw std::logic_error("TVOZAO::InternalGetRecordCount: not built yet"); }
// First, Next and GetEof all throw, so no row can be walked through this operator: a loop over
// First and GetEof stops at its first call.
void TVOZAO::First() { throw std::logic_error("TVOZAO::First: not built yet"); }
void TVOZAO::Next() { throw std::logic_error("TVOZAO::Next: not built yet"); }
bool TVOZAO::GetEof() { throw std::logic_error("TVOZAO::GetEof: not built yet"); }
int64_t TVOZAO::GetRecordCount() { throw std::logic_error("TVOZAO::GetRecordCount: not built yet"); }
void TVOZAO::SetFieldNames() { throw std::logic_error("TVOZAO::SetFieldNames: not built yet"); }
// Throws before touching its arguments, so the parent operator and cursor passed in are left as
// they were.
void TVOZAO::Execute(bool, TVOZAO*, TVOZCursor*) { throw std::logic_error("TVOZAO::Execute: not built yet"); }
void TVOZAO::SetTopRowCount(int64_t, int64_t) { throw std::logic_error("TVOZAO::SetTopRowCount: not built yet"); }
void TVOZAO::SetResultFields(TVOZFields&, bool) { throw std::logic_error("TVOZAO::SetResultFields: not built yet"); }
int32_t TVOZAO::FieldExists(const std::string&, const std::string&, bool, TVOZIntegerArray*, bool, bool) { throw std::logic_error("TVOZAO::FieldExists: not built yet"); }
// SetIndex and ApplyDistinct throw without writing any field, so the operator's ordering and
// DISTINCT state stay as before the call.
void TVOZAO::SetIndex(const std::string&, const std::string&, const std::string&) { throw std::logic_error("TVOZAO::SetIndex: not built yet"); }
void TVOZAO::SetFilter(std::unique_ptr<TVOZSQLExpression>) { throw std::logic_error("TVOZAO::SetFilter: not built yet"); }
void TVOZAO::SetResultTable(bool, bool, const std::string&, const std::string&) { throw std::logic_error("TVOZAO::SetResultTable: not built yet"); }
void TVOZAO::ApplyDistinct(const std::string&) { throw std::logic_error("TVOZAO::ApplyDistinct: not built yet"); }
// These return bool in their signatures but throw, so a caller testing for false never gets it and
// must catch the exception instead.
bool TVOZAO::LockTables() { throw std::logic_error("TVOZAO::LockTables: not built yet"); }
bool TVOZAO::UnlockTables() { throw std::logic_error("TVOZAO::UnlockTables: not built yet"); }
bool TVOZAO::OpenTables() { throw std::logic_error("TVOZAO::OpenTables: not built yet"); }
bool TVOZAO::CloseTables() { throw std::logic_error("TVOZAO::CloseTables: not built yet"); }
// Throws before writing, so the TVOZVariant passed by reference keeps its old value.
void TVOZAO::GetFieldValue(TVOZVariant&, int32_t, bool, bool) { throw std::logic_error("TVOZAO::GetFieldValue: not built yet"); }
void TVOZAO::CopyFieldValue(int32_t, int32_t) { throw std::logic_error("TVOZAO::CopyFieldValue: not built yet"); }
// Both out parameters keep whatever the caller put in them.
bool TVOZAO::GetFieldDatsetAndFieldNo(TVOZDataSet*&, int32_t&) { throw std::logic_error("TVOZAO::GetFieldDatsetAndFieldNo: not built yet"); }
TVOZAdvancedFieldType TVOZAO::GetFieldType(int32_t) const { throw std::logic_error("TVOZAO::GetFieldType: not built yet"); }
int32_t TVOZAO::GetFieldSize(int32_t) const { throw std::logic_error("TVOZAO::GetFieldSize: not built yet"); }
int32_t TVOZAO::GetFieldPrecision(int32_t) const { throw std::logic_error("TVOZAO::GetFieldPrecision: not built yet"); }
std::string TVOZAO::GetFieldName(int32_t, bool) { throw std::logic_error("TVOZAO::GetFieldName: not built yet"); }
std::string TVOZAO::GetFieldNameByColumnName(const std::string&) const { throw std::logic_error("TVOZAO::GetFieldNameByColumnName: not built yet"); }
std::string TVOZAO::GetFieldNameByColumnNo(int32_t) const { throw std::logic_error("TVOZAO::GetFieldNameByColumnNo: not built yet"); }
std::string TVOZAO::GetFieldNameByVisibleNumber(int32_t) const { throw std::logic_error("TVOZAO::GetFieldNameByVisibleNumber: not built yet"); }
int32_t TVOZAO::GetFieldNoByVisibleNumber(int32_t) const { throw std::logic_error("TVOZAO::GetFieldNoByVisibleNumber: not built yet"); }
bool TVOZAO::FindFieldInFieldLinks(const std::string&, int32_t&) const { throw std::logic_error("TVOZAO::FindFieldInFieldLinks: not built yet"); }
// Throws rather than returning nullptr, so the result table stays owned by the operator.
std::unique_ptr<TVOZTable> TVOZAO::ReleaseResultDataset() { throw std::logic_error("TVOZAO::ReleaseResultDataset: not built yet"); }
void TVOZAO::InternalCreate(std::unique_ptr<TVOZAO>, std::unique_ptr<TVOZAO>, const std::string&, const std::string&) { throw std::logic_error("TVOZAO::InternalCreate: not built yet"); }
void TVOZAO::AddFieldLink(int32_t, bool) { throw std::logic_error("TVOZAO::AddFieldLink: not built yet"); }
// The result-list helpers throw as well, so neither the lists nor FSpareIndexLists are made,
// cleared or moved through these bodies.
void TVOZAO::CreateResultIndexLists(bool) { throw std::logic_error("TVOZAO::CreateResultIndexLists: not built yet"); }
void TVOZAO::FreeResultIndexLists() { throw std::logic_error("TVOZAO::FreeResultIndexLists: not built yet"); }
void TVOZAO::InternalSetIndex(bool) { throw std::logic_error("TVOZAO::InternalSetIndex: not built yet"); }
void TVOZAO::InternalSetDistinct() { throw std::logic_error("TVOZAO::InternalSetDistinct: not built yet"); }
// The materializing steps each throw on their own, so a caller stops at whichever of them it calls
// first, and the string lists passed by reference are not written.
void TVOZAO::DoMaterialize() { throw std::logic_error("TVOZAO::DoMaterialize: not built yet"); }
void TVOZAO::CreateTableForMaterialize(TVOZStringList&, TVOZStringList&) { throw std::logic_error("TVOZAO::CreateTableForMaterialize: not built yet"); }
void TVOZAO::FillTableForMaterialize() { throw std::logic_error("TVOZAO::FillTableForMaterialize: not built yet"); }
void TVOZAO::FinalizeMaterialize(TVOZStringList&, TVOZStringList&) { throw std::logic_error("TVOZAO::FinalizeMaterialize: not built yet"); }
std::string TVOZAO::CreateIndexForMaterialize(bool) { throw std::logic_error("TVOZAO::CreateIndexForMaterialize: not built yet"); }
void TVOZAO::ReplaceInIndexAliasesToFields(const TVOZStringList&, const TVOZStringList&, TVOZStringList&) { throw std::logic_error("TVOZAO::ReplaceInIndexAliasesToFields: not built yet"); }
// The link is taken by value, so the one moved in is destroyed when the throw leaves the call.
int32_t TVOZAO::AppendFieldLink(TVOZFieldLink) { throw std::logic_error("TVOZAO::AppendFieldLink: not built yet"); }
void TVOZAO::TakeSessionName(const TVOZAO*) { throw std::logic_error("TVOZAO::TakeSessionName: not built yet"); }
// Both throw std::logic_error rather than an error built from the TVOZNativeError and field number
// they are given.
void TVOZAO::FieldIndexError(const TVOZNativeError&, int32_t) const { throw std::logic_error("TVOZAO::FieldIndexError: not built yet"); }
void TVOZAO::HiddenFieldError(const TVOZNativeError&, int32_t) const { throw std::logic_error("TVOZAO::HiddenFieldError: not built yet"); }
// Overrides of the leaf carry the "TVOZAOTable::" prefix in their text, which tells them apart
// from the TVOZAO bodies of the same name.
void TVOZAOTable::Execute(bool, TVOZAO*, TVOZCursor*) { throw std::logic_error("TVOZAOTable::Execute: not built yet"); }
void TVOZAOTable::SetResultFields(TVOZFields&, bool) { throw std::logic_error("TVOZAOTable::SetResultFields: not built yet"); }
// Throws before any move, so the three unique_ptr arguments keep what they held.
bool TVOZAOTable::TransferIndexToParentIfNeeded(std::unique_ptr<TVOZStringList>&, std::unique_ptr<TVOZStringList>&, std::unique_ptr<TVOZStringList>&) { throw std::logic_error("TVOZAOTable::TransferIndexToParentIfNeeded: not built yet"); }
bool TVOZAOTable::LockTables() { throw std::logic_error("TVOZAOTable::LockTables: not built yet"); }
bool TVOZAOTable::UnlockTables() { throw std::logic_error("TVOZAOTable::UnlockTables: not built yet"); }
bool TVOZAOTable::OpenTables() { throw std::logic_error("TVOZAOTable::OpenTables: not built yet"); }
bool TVOZAOTable::CloseTables() { throw std::logic_error("TVOZAOTable::CloseTables: not built yet"); }
void TVOZAOTable::InternalSetDistinct() { throw std::logic_error("TVOZAOTable::InternalSetDistinct: not built yet"); }
// Throws before writing, so the three output lists are left untouched.
void ConvertIndexFieldNamesToLists(const std::string&, const std::string&, const std::string&, TVOZStringList&, TVOZStringList&, TVOZStringList&) { throw std::logic_error("ConvertIndexFieldNamesToLists: not built yet"); }
// Throws before writing, so the three output strings are left untouched.
void ConvertListsToIndexFieldNames(std::string&, std::string&, std::string&, const TVOZStringList&, const TVOZStringList&, const TVOZStringList&) { throw std::logic_error("ConvertListsToIndexFieldNames: not built yet"); }

}  // namespace voz
