// Ordering and DISTINCT requests of an operator, and the conversions
// between the ";"-joined texts and the three ordering lists.
#include <algorithm>
#include <cassert>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/plan/VOZAO.h"

namespace voz {

namespace {

// Linear scan with exact, case-sensitive comparison, so "a" and "A" count as different names.
bool Contains(const std::vector<std::string>& Names, const std::string& Name) {
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

// Puts ";" only between items, so {"A","B"} gives "A;B", a single item gives itself and an empty
// list gives an empty string.
std::string Join(const std::vector<std::string>& Names) {
    std::string text;
    for (size_t i = 0; i < Names.size(); ++i) {
        if (i > 0) text += ";";
        text += Names[i];
    }
    return text;
}

}  // namespace

// Builds three parallel lists, one entry per field of FieldNames and in its order: a field is DESC
// only if DescFields names it and NO_CASE only if CaseInsFields names it. Names in DescFields or
// CaseInsFields that FieldNames lacks are dropped. Example: ("A;B", "B", "A") gives A ASC NO_CASE
// and B DESC CASE.
void ConvertIndexFieldNamesToLists(const std::string& FieldNames, const std::string& DescFields,
                                   const std::string& CaseInsFields, TVOZStringList& FieldList,
                                   TVOZStringList& AscDescList, TVOZStringList& CaseInsList) {
    FieldList = FillFieldNames(FieldNames);
    const std::vector<std::string> desc = FillFieldNames(DescFields);
    const std::vector<std::string> caseIns = FillFieldNames(CaseInsFields);
    // Cleared because the loop only appends: old entries would stay and push the new ones out of
    // line with FieldList.
    AscDescList.clear();
    CaseInsList.clear();
    for (const std::string& name : FieldList) {
        AscDescList.push_back(Contains(desc, name) ? "DESC" : "ASC");
        CaseInsList.push_back(Contains(caseIns, name) ? "NO_CASE" : "CASE");
    }
}

// Shorter AscDescList or CaseInsList entries count as ASC and CASE. Example: FieldList {A,B} with
// AscDescList {"DESC"} gives "A;B", "A" and "". This reverses ConvertIndexFieldNamesToLists.
void ConvertListsToIndexFieldNames(std::string& FieldNames, std::string& DescNames, std::string& CaseInsNames,
                                   const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                                   const TVOZStringList& CaseInsList) {
    std::vector<std::string> desc, caseIns;
    for (size_t i = 0; i < FieldList.size(); ++i) {
        if (i < AscDescList.size() && AscDescList[i] == "DESC") desc.push_back(FieldList[i]);
        if (i < CaseInsList.size() && CaseInsList[i] == "NO_CASE") caseIns.push_back(FieldList[i]);
    }
    FieldNames = Join(FieldList);
    DescNames = Join(desc);
    CaseInsNames = Join(caseIns);
}

// Makes whichever of the three lists is missing and leaves existing ones as they are. With
// ToClear, all three end up empty.
void TVOZAO::CreateResultIndexLists(bool ToClear) {
    if (!FResultIndexFieldsList) FResultIndexFieldsList = std::make_unique<TVOZStringList>();
    if (!FResultIndexAscDescFieldsList) FResultIndexAscDescFieldsList = std::make_unique<TVOZStringList>();
    if (!FResultIndexCaseInsFieldsList) FResultIndexCaseInsFieldsList = std::make_unique<TVOZStringList>();
    if (ToClear) {
        FResultIndexFieldsList->clear();
        FResultIndexAscDescFieldsList->clear();
        FResultIndexCaseInsFieldsList->clear();
    }
}

void TVOZAO::FreeResultIndexLists() {
    // Most operators have none (a kept plan's parked root is set back so
    // at every run): nothing to hand to the spares.
    if (!FResultIndexFieldsList && !FResultIndexAscDescFieldsList && !FResultIndexCaseInsFieldsList) return;
    // Each list is emptied before it is parked, which is what NewIndexList's assert relies on. It
    // goes to the first free spare slot; reset then deletes it only when no slot was free, since a
    // moved list is already null.
    for (std::unique_ptr<TVOZStringList>* list :
         {&FResultIndexFieldsList, &FResultIndexAscDescFieldsList, &FResultIndexCaseInsFieldsList}) {
        if (!*list) continue;
        (*list)->clear();
        for (std::unique_ptr<TVOZStringList>& spare : FSpareIndexLists)
            if (!spare) {
                spare = std::move(*list);
                break;
            }
        list->reset();
    }
}

// Hands out the first parked list and leaves its slot null for FreeResultIndexLists to fill again.
// A new list is made only when no spare is parked.
std::unique_ptr<TVOZStringList> TVOZAO::NewIndexList() {
    for (std::unique_ptr<TVOZStringList>& spare : FSpareIndexLists)
        if (spare) {
            assert(spare->empty() && "a spare index list holds items");
            return std::move(spare);
        }
    return std::make_unique<TVOZStringList>();
}

void TVOZAO::SetIndex(const std::string& IndexFieldNames, const std::string& DescFields,
                      const std::string& CaseInsensitiveFields) {
    // Free first, so CreateResultIndexLists(false) always finds null pointers and makes fresh,
    // empty lists for the conversion to fill.
    FreeResultIndexLists();
    CreateResultIndexLists(false);
    ConvertIndexFieldNamesToLists(IndexFieldNames, DescFields, CaseInsensitiveFields, *FResultIndexFieldsList,
                                  *FResultIndexAscDescFieldsList, *FResultIndexCaseInsFieldsList);
    // DISTINCT is applied again from the stored field text once the new order lists are in place.
    if (FDistinctApplied) ApplyDistinct(FDistinctFields);
}

// Throws E10308 when there is no result table. The order is applied only if lists exist and are
// non-empty, the table has no index name set yet and FRowsInOrder is false; otherwise it is
// skipped silently.
void TVOZAO::InternalSetIndex(bool ToClearFields) {
    if (!FResultDataset) throw EVOZException(err::E10308);
    if (FResultIndexFieldsList && !FResultIndexFieldsList->empty() && FResultDataset->IndexName().empty() &&
        !FRowsInOrder)
        OrderResultBy(*FResultIndexFieldsList, *FResultIndexAscDescFieldsList, *FResultIndexCaseInsFieldsList);
    if (ToClearFields) FreeResultIndexLists();
}

// Empty text turns DISTINCT off, with a count of zero and an empty map. FDistinctFieldsMap holds,
// per DISTINCT name, the first field link whose upper-cased name equals it, or -1 when none does.
// Example: links (ID, NAME) and "NAME" give {1}.
void TVOZAO::ApplyDistinct(const std::string& DistinctFields) {
    const std::vector<std::string> names = FillFieldNames(DistinctFields);
    FDistinctApplied = !names.empty();
    FDistinctFields = DistinctFields;
    FDistinctFieldCount = static_cast<int32_t>(names.size());
    FDistinctFieldsMap.clear();
    for (const std::string& name : names) {
        int32_t found = -1;
        // Stops at the first match, so a name shown twice maps to the earlier link.
        for (int32_t i = 0; i < FieldCount() && found == -1; ++i)
            if (AnsiUpperCase(FieldLink(i).FieldName) == name) found = i;
        FDistinctFieldsMap.push_back(found);
    }
    if (!FDistinctApplied || !PushDistinctToChildren()) return;
    // Only the two child operators are visited, and table leaves are skipped. The recursion
    // carries the push down as far as each child's own PushDistinctToChildren allows.
    for (TVOZAO* child : {FLeftAO.get(), FRightAO.get()}) {
        if (!child || child->IsAOTable()) continue;
        // Made distinct on the columns shown here only when this operator
        // reads nothing else of the child: an expression or a key over a
        // hidden column tells rows apart that the shown ones do not.
        std::vector<std::string> childNames;
        bool onlyShown = true;
        // Child names are gathered in this operator's column order, using the child's own field
        // names rather than this operator's.
        for (int32_t i = 0; i < FieldCount(); ++i) {
            const TVOZFieldLink& link = FieldLink(i);
            if (link.AO != child) continue;
            onlyShown = onlyShown && !link.IsHidden;
            childNames.push_back(child->FieldLink(link.FieldNo).FieldName);
        }
        if (onlyShown && !childNames.empty()) child->ApplyDistinct(Join(childNames));
    }
}

// Does nothing on this operator.
void TVOZAO::InternalSetDistinct() {}

}  // namespace voz
