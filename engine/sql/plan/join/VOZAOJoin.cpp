// The join operator: building its links and key pairs, comparing keys and
// testing the residual condition, execution.
#include "engine/sql/plan/join/VOZAOJoin.h"

#include <algorithm>
#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"

namespace voz {

TVOZAOJoin::TVOZAOJoin(std::unique_ptr<TVOZAO> LeftChild, std::unique_ptr<TVOZAO> RightChild,
                       TVOZJoinType JoinType, bool IsNatural, const TVOZFields* FieldList1,
                       const TVOZFields* FieldList2, std::unique_ptr<TVOZSQLExpression> JoinCondition)
    : FJoinCondition(std::move(JoinCondition)) {
    InternalCreate(std::move(LeftChild), std::move(RightChild), "", "");
    // An inner join with empty key lists and no condition pairs every row
    // with every row. A NATURAL join has no lists: its key pairs are its
    // equal-named columns, matched below.
    if (JoinType == ajtInner && !IsNatural && !FJoinCondition && FieldList1 && FieldList1->empty() &&
        (FieldList2 == nullptr || FieldList2->empty()))
        JoinType = ajtCross;
    FJoinType = JoinType;
    FIsNatural = IsNatural;
    FInnerJoin = JoinType == ajtInner;
    FDekart = JoinType == ajtCross;
    FOuterJoin = JoinType == ajtLeftOuter || JoinType == ajtRightOuter || JoinType == ajtFullOuter;
    const int32_t count1 = FieldList1 ? static_cast<int32_t>(FieldList1->size()) : 0;
    const int32_t count2 = FieldList2 ? static_cast<int32_t>(FieldList2->size()) : 0;
    if (!FDekart && !IsNatural && count1 != count2) throw EVOZException::Fmt(err::E10330, count1, count2);
    FFieldsLink = count1 > 0;

    // The left input's links, then the right input's.
    for (TVOZAO* child : {FLeftAO.get(), FRightAO.get()}) {
        for (int32_t i = 0; i < child->FieldCount(); ++i) {
            const TVOZFieldLink& source = child->FieldLink(i);
            TVOZFieldLink link;
            link.FieldName = source.FieldName;
            link.FieldType = source.FieldType;
            link.FieldPrecision = source.FieldPrecision;
            link.FieldSize = source.FieldSize;
            link.BLOBCompressionAlgorithm = source.BLOBCompressionAlgorithm;
            link.BLOBCompressionMode = source.BLOBCompressionMode;
            link.BLOBBlockSize = source.BLOBBlockSize;
            link.AO = child;
            link.IsHidden = source.IsHidden;
            link.FieldNo = i;
            AppendFieldLink(std::move(link));
        }
    }

    if (IsNatural) MatchNaturalColumns();
    // Inputs that share no column name: a NATURAL inner join has no key to
    // compare and pairs every row with every row (none when either input
    // is empty).
    if (IsNatural && FInnerJoin && FFields1.ItemCount == 0) {
        FJoinType = ajtCross;
        FInnerJoin = false;
        FDekart = true;
    }
    if (!FDekart) {
        ResolveKeyFields(IsNatural ? nullptr : FieldList1, IsNatural ? nullptr : FieldList2);
        OrderInputsByKeys();
    }
    SetFieldNames();
    FIsMaterialized = false;
}

TVOZAOJoin::~TVOZAOJoin() = default;

void TVOZAOJoin::MatchNaturalColumns() {
    const int32_t leftCount = FLeftAO->FieldCount();
    const int32_t rightCount = FRightAO->FieldCount();
    for (int32_t i = 0; i < rightCount; ++i) {
        for (int32_t j = 0; j < leftCount; ++j) {
            const std::string& name = Link(j).FieldName;
            if (AnsiUpperCase(name) != AnsiUpperCase(Link(leftCount + i).FieldName)) continue;
            FFields1.Append(j);
            FFields2.Append(leftCount + i);
            Link(j).IsHidden = false;
            Link(leftCount + i).IsHidden = false;
            FLeftAO->FieldExists(name, "", true, nullptr, false, false);
            FRightAO->FieldExists(Link(leftCount + i).FieldName, "", true, nullptr, false, false);
        }
    }
    FFieldsLink = FFields1.ItemCount > 0;
}

void TVOZAOJoin::ResolveKeyFields(const TVOZFields* FieldList1, const TVOZFields* FieldList2) {
    const auto resolve = [this](const TVOZFields* List, TVOZIntegerArray& Into, const TVOZNativeError& Error) {
        if (List == nullptr) return;
        for (int32_t i = 0; i < static_cast<int32_t>(List->size()); ++i) {
            const TVOZSelectListItem& item = (*List)[static_cast<size_t>(i)];
            const int32_t found = FieldExists(item.FieldName, item.TableName, true, &Into, false, false);
            if (found != 1) throw EVOZException::Fmt(Error, item.TableName, item.FieldName, i, found);
        }
    };
    resolve(FieldList1, FFields1, err::E10331);
    resolve(FieldList2, FFields2, err::E10332);
    if (FFields1.ItemCount != FFields2.ItemCount)
        throw EVOZException::Fmt(err::E10332.Code, std::string(err::E10330.Message), FFields1.ItemCount,
                                 FFields2.ItemCount);
    for (int32_t k = 0; k < FFields1.ItemCount; ++k) {
        const TVOZFieldLink& first = Link(FFields1[k]);
        const TVOZFieldLink& second = Link(FFields2[k]);
        if (first.AO == second.AO)
            throw EVOZException::Fmt(err::E10334, first.FieldName, second.FieldName, FFields1[k], FFields2[k]);
        if (first.AO == FRightAO.get()) std::swap(FFields1[k], FFields2[k]);
    }
}

std::string TVOZAOJoin::KeyNamesOf(const TVOZAO* Input) const {
    const TVOZIntegerArray& keys = Input == FLeftAO.get() ? FFields1 : FFields2;
    std::string names;
    for (int32_t k = 0; k < keys.ItemCount; ++k) {
        if (k > 0) names += ';';
        names += Input->FieldLink(FieldLink(keys[k]).FieldNo).FieldName;
    }
    return names;
}

void TVOZAOJoin::OrderInputsByKeys() {
    if (FFields1.ItemCount == 0) return;
    FLeftAO->SetIndex(KeyNamesOf(FLeftAO.get()), "", "");
    FRightAO->SetIndex(KeyNamesOf(FRightAO.get()), "", "");
}

void TVOZAOJoin::OrderByKeysNow(TVOZAO* Input) {
    const auto at = std::find(FUnorderedInputs.begin(), FUnorderedInputs.end(), Input);
    if (at == FUnorderedInputs.end()) return;
    FUnorderedInputs.erase(at);
    // As the leaf's Execute orders it: its index for the keys, found or
    // made.
    TVOZStringList fields, ascDesc, caseIns;
    ConvertIndexFieldNamesToLists(KeyNamesOf(Input), "", "", fields, ascDesc, caseIns);
    if (Input->ResultDataset()->IndexName().empty()) Input->OrderResultBy(fields, ascDesc, caseIns);
}

void TVOZAOJoin::OrderInputsLeftUnordered() {
    // The driving input is read in its keys' order either way.
    OrderByKeysNow(FLeftAO.get());
    TVOZAO* probe = FRightAO.get();
    if (std::find(FUnorderedInputs.begin(), FUnorderedInputs.end(), probe) == FUnorderedInputs.end()) return;
    // The probe is read in its table's order when held, and its rows then
    // come in the order of an index of exactly its keys: by record id
    // within equal keys. Such an index is all the probe may be given
    // here; one of more columns (which lists equal keys by those) orders
    // it now, and the merge answers.
    TVOZTable& table = *probe->ResultDataset();
    TVOZStringList fields, ascDesc, caseIns;
    ConvertIndexFieldNamesToLists(KeyNamesOf(probe), "", "", fields, ascDesc, caseIns);
    if (!table.IndexName().empty() || !table.IndexExists(fields, ascDesc, caseIns)) return;
    bool created = false;
    const std::string name = table.FindOrCreateIndex(fields, ascDesc, caseIns, created);
    TVOZCursor* cursor = table.Handle();
    const auto* index = cursor && cursor->IndexDefs()
                            ? static_cast<const TVOZIndexDef*>(cursor->IndexDefs()->GetDefByName(name))
                            : nullptr;
    if (!created && index && index->GetColumnCount() == FFields2.ItemCount) return;
    OrderByKeysNow(probe);
}

bool TVOZAOJoin::IsNaturalKeyPair(int32_t A, int32_t B) const {
    if (!FIsNatural) return false;
    for (int32_t k = 0; k < FFields1.ItemCount; ++k)
        if ((FFields1[k] == A && FFields2[k] == B) || (FFields1[k] == B && FFields2[k] == A)) return true;
    return false;
}

int32_t TVOZAOJoin::FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                                TVOZIntegerArray* FieldNumbers, bool UnhideChildrenOnly, bool ScanOnlyVisibleFields) {
    if (!FIsNatural || FieldName == "*")
        return TVOZAO::FieldExists(FieldName, TableName, Unhide, FieldNumbers, UnhideChildrenOnly,
                                   ScanOnlyVisibleFields);
    TVOZIntegerArray found;
    TVOZAO::FieldExists(FieldName, TableName, Unhide, &found, UnhideChildrenOnly, ScanOnlyVisibleFields);
    int32_t count = 0;
    for (int32_t m = 0; m < found.ItemCount; ++m) {
        const int32_t k = FFields2.IndexOf(found[m]);
        if (k >= 0 && found.IsValueExists(FFields1[k])) continue;
        if (FieldNumbers) FieldNumbers->Append(found[m]);
        ++count;
    }
    return count;
}

void TVOZAOJoin::Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    if (FJoinCondition && !FJoinCondition->IsEmpty() && (FLeftAO || FRightAO))
        FJoinCondition->AssignAO(this, ParentQueryAO, ParentCursor);
    // A join that may hold its rows orders its leaves by their keys only
    // once it knows which one drives: the probe is then read in its
    // table's order, and an index made for its keys would go unread.
    FUnorderedInputs.clear();
    if (FLeftAO && FRightAO && FHeld.MayHoldInMemory())
        for (TVOZAO* input : {FLeftAO.get(), FRightAO.get()})
            if (input->IsAOTable() && !input->DistinctApplied() && input->ResultDataset()) {
                input->SetIndex("", "", "");
                FUnorderedInputs.push_back(input);
            }
    TVOZAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
}

void TVOZAOJoin::AfterChildrenExecuted() {
    if (!FLeftAO || !FRightAO) return;
    HideKeysNobodyReads();
    // The links name their input by pointer, so the output columns keep
    // their order; only which input drives changes.
    if ((FJoinType == ajtInner || FJoinType == ajtFullOuter) &&
        FRightAO->GetRecordCount() < FLeftAO->GetRecordCount()) {
        std::swap(FLeftAO, FRightAO);
        std::swap(FFields1, FFields2);
    }
    OrderInputsLeftUnordered();
}

void TVOZAOJoin::HideKeysNobodyReads() {
    // The key columns were made visible so that the stepping could read
    // them; as columns of the result they are only worth their copying
    // when something reads the result table by them. The root's result
    // is read through its projection alone when every shown column has
    // its name, and nothing else reads it when it has no filter, ordering,
    // DISTINCT, computed column or INTO target of its own.
    if (!FIsRootAO || FResultFieldsOrder.ItemCount == 0 || !FResultTableName.empty() || FDistinctApplied ||
        FExpressionsExists)
        return;
    if (FFilterExpr && !FFilterExpr->IsEmpty()) return;
    if (FJoinCondition && !FJoinCondition->IsEmpty()) return;
    if (FResultIndexFieldsList && !FResultIndexFieldsList->empty()) return;
    for (int32_t m = 0; m < FResultFieldsOrder.ItemCount; ++m)
        if (FieldLink(FResultFieldsOrder[m]).DisplayName.empty()) return;
    for (const TVOZIntegerArray* keys : {&FFields1, &FFields2})
        for (int32_t k = 0; k < keys->ItemCount; ++k) {
            const int32_t no = (*keys)[k];
            if (!FResultFieldsOrder.IsValueExists(no)) Link(no).IsHidden = true;
        }
    FKeysHiddenForResult = true;
}

void TVOZAOJoin::CompareRecords() {
    FLeftAONull = false;
    FRightAONull = false;
    FCompareResult = cmprEqual;
    for (int32_t k = 0; k < FFields1.ItemCount && FCompareResult == cmprEqual; ++k) {
        const int32_t leftNo = FFields1[k];
        const int32_t rightNo = FFields2[k];
        try {
            // An input past its last row has no current row: its keys are
            // NULL (never its last row's values once more).
            if (FLeftAO->GetEof())
                FLeftKey.SetNull();
            else
                GetFieldValue(FLeftKey, leftNo, false, true);
            if (FRightAO->GetEof())
                FRightKey.SetNull();
            else
                GetFieldValue(FRightKey, rightNo, false, true);
            FCompareResult = FLeftKey.Compare(FRightKey, true, false, false);
        } catch (const EVOZException& e) {
            throw EVOZException::Fmt(err::E10328, Link(leftNo).FieldName, Link(rightNo).FieldName,
                                     rtl::UTF8Text{e.Message()});
        }
    }
}

bool TVOZAOJoin::JoinConditionHolds() {
    if (!FJoinCondition || FJoinCondition->IsEmpty()) return true;
    const bool leftNull = FLeftAONull;
    const bool rightNull = FRightAONull;
    FLeftAONull = false;
    FRightAONull = false;
    const bool holds = FJoinCondition->GetResult();
    FLeftAONull = leftNull;
    FRightAONull = rightNull;
    return holds;
}

db::TBookmark TVOZAOJoin::BookmarkOf(TVOZAO* Input) const {
    return Input->ResultDataset()->GetBookmark();
}

void TVOZAOJoin::GotoBookmark(TVOZAO* Input, const db::TBookmark& Bookmark) {
    if (Bookmark.empty())
        Input->First();
    else
        Input->ResultDataset()->GotoBookmark(Bookmark);
}

int64_t TVOZAOJoin::InternalGetRecordCount() {
    if (FIsMaterialized) return FResultDataset ? FResultDataset->RecordCount() : 0;
    if (FDekart && FLeftAO && FRightAO) return FLeftAO->GetRecordCount() * FRightAO->GetRecordCount();
    return 0;
}

}  // namespace voz
