// The leaf: one base table, read in place through its own cursor. Its WHERE
// parts become the cursor's SQL filter; ordering and DISTINCT use the
// table's indexes.
//
// On a database opened read-only an index the table does not have cannot
// be made in the file. The leaf then copies the rows its filter passes
// into a temporary table of "TEMP" and orders that copy instead, so that
// ORDER BY, DISTINCT, grouping and joins work without writing the file.
#include <cassert>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZAOTempTables.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZAOTable::TVOZAOTable(const std::string& TableName, const std::string& TableAlias, TVOZDatabase* DB,
                         std::unique_ptr<TVOZTable> Table, bool Keepable)
    : FDatabase(DB), FKeepable(Keepable) {
    if (!Table) throw EVOZException(err::E10308);
    // The base table is the leaf's table component: none is made for it.
    InternalCreate(nullptr, nullptr, TableName, TableAlias, std::move(Table));
    FResultIsTemporary = false;
    FDisableTempFiles = DB ? DB->DisableTempFiles() : false;
    FIsAOTable = true;
    // The plan steps to its first row (First, a range, a key) before it
    // reads one: the open leaves that read to it.
    FResultDataset->SetDefersFirstRead(true);
    try {
        FResultDataset->Open();
    } catch (const std::exception& e) {
        throw EVOZException::Fmt(err::E10303, TableName, FResultDataset->InMemory() ? 1 : 0,
                                 rtl::UTF8Text{std::string(e.what())});
    }
    LinkColumns();
}

TVOZAOTable::~TVOZAOTable() {
    try {
        TVOZTable* base = BaseTable();
        if (FIsLocked && base && base->Active() && base->Handle()) base->Handle()->UnlockTable(ltS, true);
    } catch (...) {
    }
    FIsLocked = false;
    // A table the plan read as opened serves the next statement's leaf.
    if (MayGiveBackTable()) {
        FFieldLinks.clear();
        GiveBackKeptTable(std::move(FResultDataset));
    }
    if (FBaseTable) {
        // The copy is the result table: the base destructor deletes it.
        try {
            FBaseTable->Close();
        } catch (...) {
        }
        FBaseTable.reset();
    }
}

bool TVOZAOTable::MayGiveBackTable() const {
    return FKeepable && !FBaseTable && !FExecutedAsRoot && !FDistinctApplied && FResultDataset &&
           FResultDataset->IndexName().empty() && FResultDataset->IndexFieldNames().empty();
}

bool TVOZAOTable::GiveBackTable() {
    if (!MayGiveBackTable()) return false;
    try {
        if (FIsLocked && FResultDataset->Active() && FResultDataset->Handle())
            FResultDataset->Handle()->UnlockTable(ltS, true);
    } catch (...) {
    }
    FIsLocked = false;
    // The keep sets the cursor's filter back; the filter stays with the
    // leaf, bound to nothing until a cursor takes it again.
    GiveBackKeptTable(std::move(FResultDataset), FKeptKey, FKeptNote);
    return true;
}

void TVOZAOTable::LinkColumns() {
    FFieldLinks.clear();
    TVOZAdvFieldDefs& defs = FResultDataset->AdvFieldDefs();
    FFieldLinks.reserve(static_cast<size_t>(defs.Count()));
    for (int32_t i = 0; i < defs.Count(); ++i) {
        const TVOZAdvFieldDef& def = defs[i];
        TVOZFieldLink& link = NewFieldLink();
        link.Dataset = FResultDataset.get();
        link.FieldNo = i;
        link.IsHidden = true;
        link.FieldName = def.Name();
        link.FieldType = def.DataType();
        link.FieldSize = def.Size();
        link.BLOBCompressionAlgorithm = static_cast<uint8_t>(def.BLOBCompressionAlgorithm());
        link.BLOBCompressionMode = def.BLOBCompressionMode();
        link.BLOBBlockSize = def.BLOBBlockSize();
    }
}

TVOZTable* TVOZAOTable::BaseTable() const { return FBaseTable ? FBaseTable.get() : FResultDataset.get(); }

bool TVOZAOTable::ReadOnlyDatabase() const {
    const TVOZTable* table = BaseTable();
    if (!table) return false;
    if (table->Database()) return table->Database()->ReadOnly();
    return table->ReadOnly();
}

void TVOZAOTable::OrderResultBy(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                                const TVOZStringList& CaseInsList) {
    const std::string reversed = ReversibleIndex(FieldList, AscDescList, CaseInsList);
    if (!reversed.empty()) {
        FResultDataset->SetReversedIndexName(reversed);
        return;
    }
    if (NeedsWritableCopy(FieldList, AscDescList, CaseInsList)) CopyToTemporaryTable();
    TVOZAO::OrderResultBy(FieldList, AscDescList, CaseInsList);
}

std::string TVOZAOTable::ReversibleIndex(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                                         const TVOZStringList& CaseInsList, bool NoneFits) {
    // A DISTINCT leaf orders through an index of its own; an index the
    // order finds as it is is read forwards.
    assert(!NoneFits || !IndexFits(FieldList, AscDescList, CaseInsList));
    if (FBaseTable || FDistinctApplied || FieldList.empty() ||
        (!NoneFits && IndexFits(FieldList, AscDescList, CaseInsList)))
        return {};
    return FIndexFit.InReverse(*FResultDataset, FieldList, AscDescList, CaseInsList);
}

bool TVOZAOTable::IndexFits(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                            const TVOZStringList& CaseInsList) {
    return FIndexFit.Fits(*FResultDataset, FieldList, AscDescList, CaseInsList);
}

bool TVOZAOTable::NeedsWritableCopy(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                                    const TVOZStringList& CaseInsList) {
    if (FBaseTable || FieldList.empty() || !ReadOnlyDatabase()) return false;
    return !IndexFits(FieldList, AscDescList, CaseInsList) &&
           ReversibleIndex(FieldList, AscDescList, CaseInsList, true).empty();
}

void TVOZAOTable::CopyToTemporaryTable() {
    TVOZTable& base = *FResultDataset;
    auto copy = std::make_unique<TVOZTable>();
    copy->SetSessionName(base.SessionName());
    copy->SetTemporary(true);
    copy->SetDisableTempFiles(FDisableTempFiles);
    const TVOZAdvFieldDefs& defs = base.AdvFieldDefs();
    for (int32_t i = 0; i < defs.Count(); ++i) {
        TVOZAdvFieldDef& def = copy->AdvFieldDefs().AddFieldDef();
        def.Assign(defs[i]);
        def.SetObjectID(-1);
        def.SetRequired(false);
        def.DefaultValue().SetNull();
        def.MinValue().SetNull();
        def.MaxValue().SetNull();
        const TVOZAdvancedFieldType type = def.DataType();
        if (type >= aftAutoInc && type <= aftAutoIncCardinal)
            def.SetDataType(BaseFieldTypeToAdvancedFieldType(AdvancedFieldTypeToBaseFieldType(type)));
    }
    copy->SetTableName(NewTemporaryTableName(*copy));
    copy->CreateTable();
    std::unique_ptr<TVOZTable> keepBase = std::move(FResultDataset);
    FResultDataset = std::move(copy);
    FResultIsTemporary = true;
    FBaseTable = std::move(keepBase);
    FResultDataset->Open();
    for (base.First(); !base.Eof(); base.Next()) {
        FResultDataset->Insert();
        for (int32_t i = 0; i < defs.Count(); ++i) base.CopyFieldValue(i, true, FResultDataset.get(), i);
        FResultDataset->Post();
    }
    for (TVOZFieldLink& link : FFieldLinks)
        if (link.Dataset == &base) link.Dataset = FResultDataset.get();
    // The rows of a read-only database stay read-only: a change made to
    // the copy would be lost without a word.
    FResultDataset->SetReadOnly(true);
}

void TVOZAOTable::DropCopy() {
    DisposeResultDataset();
    FResultDataset = std::move(FBaseTable);
    for (TVOZFieldLink& link : FFieldLinks)
        if (link.Dataset) link.Dataset = FResultDataset.get();
}

void TVOZAOTable::Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    LParentQueryAO = ParentQueryAO;
    LParentCursor = ParentCursor;
    if (IsRootAO) FExecutedAsRoot = true;
    // A correlated subquery runs again for each outer row: a copy made for
    // the previous row holds the previous row's rows.
    if (FBaseTable) DropCopy();
    // The filter goes to the base table first: a copy made for ordering
    // holds only the rows that pass it.
    FResultDataset->SetSQLFilter(FFilterExpr.get(), ParentQueryAO, ParentCursor);
    if (FResultIndexFieldsList && !FResultIndexFieldsList->empty()) {
        if (NeedsWritableCopy(*FResultIndexFieldsList, *FResultIndexAscDescFieldsList,
                              *FResultIndexCaseInsFieldsList))
            CopyToTemporaryTable();
        InternalSetIndex(!FDistinctApplied);
    }
    if (FDistinctApplied) {
        InternalSetDistinct();
        FreeResultIndexLists();
    }
    TVOZAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
    if (IsRootAO && !FProjectionFields.empty() && FResultDataset->Handle())
        FResultDataset->Handle()->ApplyProjection(FProjectionFields, FProjectionAliases);
}

void TVOZAOTable::InternalSetDistinct() {
    TVOZStringList fields, ascDesc, caseIns;
    if (FResultIndexFieldsList) {
        fields = *FResultIndexFieldsList;
        ascDesc = *FResultIndexAscDescFieldsList;
        caseIns = *FResultIndexCaseInsFieldsList;
    }
    for (const std::string& name : FillFieldNames(FDistinctFields)) {
        bool present = false;
        for (const std::string& f : fields) present = present || AnsiUpperCase(f) == name;
        if (present) continue;
        fields.push_back(name);
        ascDesc.emplace_back("ASC");
        caseIns.emplace_back("CASE");
    }
    if (NeedsWritableCopy(fields, ascDesc, caseIns)) CopyToTemporaryTable();
    FResultDataset->ApplyDistinct(fields, ascDesc, caseIns);
}

void TVOZAOTable::SetResultFields(TVOZFields& FieldRefs, bool bDistinct) {
    if (FieldRefs.empty()) {
        TVOZAO::SetResultFields(FieldRefs, bDistinct);
        return;
    }
    for (const TVOZSelectListItem& item : FieldRefs) {
        const std::string qualifier = AnsiUpperCase(item.TableName);
        if (!qualifier.empty() && !LeafAnswersTo(qualifier))
            throw EVOZException::Fmt(err::E30327, AnsiUpperCase(FTableName), AnsiUpperCase(FTableAlias), qualifier);
        // The leaf keeps every column for "*" and "t.*".
        if (item.AllFields) return;
    }
    TVOZAO::SetResultFields(FieldRefs, bDistinct);
    FProjectionFields.clear();
    FProjectionAliases.clear();
    FProjectionFields.reserve(FieldRefs.size());
    FProjectionAliases.reserve(FieldRefs.size());
    for (const TVOZSelectListItem& item : FieldRefs) {
        if (item.FieldName.empty()) continue;
        FProjectionFields.push_back(item.FieldName);
        FProjectionAliases.push_back(rtl::WideToCp1256(item.Pseudonym));
    }
}

bool TVOZAOTable::TransferIndexToParentIfNeeded(std::unique_ptr<TVOZStringList>& FieldNamesList,
                                                std::unique_ptr<TVOZStringList>& AscDescList,
                                                std::unique_ptr<TVOZStringList>& CaseSensitivityList) {
    if (!FResultDataset) throw EVOZException(err::E10513);
    if (!FResultIndexFieldsList || FResultIndexFieldsList->empty()) return false;
    if (!FResultDataset->IndexName().empty()) return false;
    // A copy or a DISTINCT leaf reads no index backwards (ReversibleIndex).
    const TVOZStringList &fields = *FResultIndexFieldsList, &ascDesc = *FResultIndexAscDescFieldsList,
                         &caseIns = *FResultIndexCaseInsFieldsList;
    const bool noneFits = FBaseTable || FDistinctApplied
                              ? !IndexFits(fields, ascDesc, caseIns)
                              : FIndexFit.NoneFits(*FResultDataset, fields, ascDesc, caseIns);
    assert(noneFits ==
           (!IndexFits(fields, ascDesc, caseIns) && ReversibleIndex(fields, ascDesc, caseIns, true).empty()));
    if (!noneFits) return false;
    FieldNamesList = std::move(FResultIndexFieldsList);
    AscDescList = std::move(FResultIndexAscDescFieldsList);
    CaseSensitivityList = std::move(FResultIndexCaseInsFieldsList);
    return true;
}

}  // namespace voz
