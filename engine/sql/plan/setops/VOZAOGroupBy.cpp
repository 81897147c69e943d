// The grouping operator.
#include "engine/sql/plan/setops/VOZAOGroupBy.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/join/VOZFieldAmbiguity.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

std::atomic<int64_t> gGroupsInMemoryLimit{50000};

bool IsWholeNumberType(TVOZBaseFieldType t) {
    return t == bftSignedInt8 || t == bftSignedInt16 || t == bftSignedInt32 || t == bftSignedInt64 ||
           t == bftUnsignedInt8 || t == bftUnsignedInt16 || t == bftUnsignedInt32;
}

bool IsWholeNumberType(TVOZAdvancedFieldType t) { return IsWholeNumberType(AdvancedFieldTypeToBaseFieldType(t)); }

// A whole number's value read in its own width; false for a value of
// another kind.
bool WholeNumberOf(const TVOZVariant& Value, int64_t& Result) {
    switch (Value.DataType()) {
        case bftSignedInt8: Result = Value.GetDataAsSignedInt8(); return true;
        case bftSignedInt16: Result = Value.GetDataAsSignedInt16(); return true;
        case bftSignedInt32: Result = Value.GetDataAsSignedInt32(); return true;
        case bftSignedInt64: Result = Value.GetDataAsSignedInt64(); return true;
        case bftUnsignedInt8: Result = Value.GetDataAsUnsignedInt8(); return true;
        case bftUnsignedInt16: Result = Value.GetDataAsUnsignedInt16(); return true;
        case bftUnsignedInt32: Result = Value.GetDataAsUnsignedInt32(); return true;
        default: return false;
    }
}

// Appends a grouping value: a NULL as 0, a number as 1 and its 8 bytes,
// big-endian with the sign bit flipped, so that bytes compare as NULL
// first, then by number.
void AppendKeyPart(std::string& Key, bool IsNull, int64_t Value) {
    if (IsNull) {
        Key.push_back('\0');
        return;
    }
    const uint64_t u = static_cast<uint64_t>(Value) ^ (uint64_t{1} << 63);
    Key.push_back('\1');
    for (int32_t shift = 56; shift >= 0; shift -= 8) Key.push_back(static_cast<char>((u >> shift) & 0xFF));
}

// COUNT, and SUM, MIN and MAX of a column of whole numbers: the same
// answer whatever the order of the rows (a computed argument may change
// kind on the way).
bool IsOrderFree(TVOZExprNodeAggregated& Node) {
    const TVOZDataOperator op = Node.Operator();
    if (op == doCOUNT || op == doCOUNTALL) return true;
    if (op != doSUM && op != doMIN && op != doMAX) return false;
    if (Node.ChildCount() == 0 || !dynamic_cast<TVOZExprNodeField*>(Node.Child(0))) return false;
    try {
        return IsWholeNumberType(Node.Child(0)->GetDataType());
    } catch (const EVOZException&) {
        // No type known: the ordered pass answers as it always did.
        return false;
    }
}

}  // namespace

int64_t TVOZAOGroupBy::GroupsInMemoryLimit() { return gGroupsInMemoryLimit.load(std::memory_order_relaxed); }

void TVOZAOGroupBy::SetGroupsInMemoryLimit(int64_t Value) {
    gGroupsInMemoryLimit.store(Value, std::memory_order_relaxed);
}

TVOZAOGroupBy::TVOZAOGroupBy(std::unique_ptr<TVOZAO> Child, const TVOZFields* FieldList,
                             const TVOZFields& FieldRefs) {
    InternalCreate(std::move(Child), nullptr, "", "");
    FAllFields = FieldList == nullptr || FieldList->empty();
    FEOF = false;
    FFirstTimeCalled = false;
    FIsAOGroupBy = true;
    FIsMaterialized = false;
    TVOZAO& child = *FLeftAO;
    for (int32_t i = 0; i < child.FieldCount(); ++i) {
        const TVOZFieldLink& source = child.FieldLink(i);
        TVOZFieldLink link;
        link.FieldName = source.FieldName;
        link.FieldType = source.FieldType;
        link.FieldPrecision = source.FieldPrecision;
        link.FieldSize = source.FieldSize;
        link.BLOBCompressionAlgorithm = source.BLOBCompressionAlgorithm;
        link.BLOBCompressionMode = source.BLOBCompressionMode;
        link.BLOBBlockSize = source.BLOBBlockSize;
        link.AO = &child;
        link.FieldNo = i;
        link.IsHidden = true;
        AppendFieldLink(std::move(link));
    }
    if (FAllFields) return;
    for (int32_t i = 0; i < static_cast<int32_t>(FieldList->size()); ++i)
        ResolveGroupingItem((*FieldList)[static_cast<size_t>(i)], i, FieldRefs);
    // The grouping columns are what the group shows of its rows (the
    // resolution does not unhide a grouping operator's own links).
    for (int32_t k = 0; k < FFields.ItemCount; ++k) Link(FFields[k]).IsHidden = false;
}

TVOZAOGroupBy::~TVOZAOGroupBy() = default;

void TVOZAOGroupBy::ResolveGroupingItem(const TVOZSelectListItem& Item, int32_t ItemNo, const TVOZFields& FieldRefs) {
    const int32_t before = FFields.ItemCount;
    CheckFieldNotAmbiguous(*this, Item.FieldName, Item.TableName);
    int32_t found = FieldExists(Item.FieldName, Item.TableName, true, &FFields, false, false);
    if (found == 0) {
        // GROUP BY a select-list alias: of a plain column, or of a computed
        // column made below; never of an aggregate.
        const std::string upper = AnsiUpperCase(Item.FieldName);
        for (const TVOZSelectListItem& ref : FieldRefs) {
            if (ref.Pseudonym.empty() || AnsiUpperCase(rtl::WideToCp1256(ref.Pseudonym)) != upper) continue;
            if (ref.IsExpression && (!ref.ValueExpr || ref.ValueExpr->IsAggregated())) break;
            const std::string table = ref.IsExpression ? std::string() : ref.TableName;
            CheckFieldNotAmbiguous(*this, ref.FieldName, table);
            found = FieldExists(ref.FieldName, table, true, &FFields, false, false);
            break;
        }
    }
    if (found == 0 || FFields.ItemCount == before)
        throw EVOZException::Fmt(err::E20245, Item.TableName, Item.FieldName, ItemNo, found);
    if (!FGroupByFields.empty()) FGroupByFields += ';';
    FGroupByFields += Link(FFields[FFields.ItemCount - 1]).FieldName;
}

void TVOZAOGroupBy::SetResultFields(TVOZFields& FieldRefs, bool bDistinct) {
    CheckSelectListNotAmbiguous(*this, FieldRefs);
    // DISTINCT holds here like anywhere else: a grouped select's rows can
    // repeat (GROUP BY a, b showing only a).
    TVOZAO::SetResultFields(FieldRefs, bDistinct);
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TVOZFieldLink& link = Link(i);
        if (link.IsHidden || !link.IsExpression || !link.Expr) continue;
        if (!link.Expr->CanBeUsedInGroupBy(FGroupByFields))
            throw EVOZException::Fmt(err::E20269, link.FieldName, link.DisplayName);
    }
    for (const TVOZSelectListItem& item : FieldRefs) {
        if (item.IsExpression || item.AllFields) continue;
        TVOZIntegerArray found;
        if (FieldExists(item.FieldName, item.TableName, false, &found, false, false) < 1)
            throw EVOZException::Fmt(err::E10341, item.FieldName, item.TableName);
        for (int32_t k = 0; k < found.ItemCount; ++k)
            if (!FFields.IsValueExists(found[k]))
                throw EVOZException::Fmt(err::E10342, item.TableName, item.FieldName, found[k],
                                         Link(found[k]).FieldName);
    }
}

void TVOZAOGroupBy::InitAggregates() {
    if (FFilterExpr) FFilterExpr->Init();
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Link(i).IsExpression && Link(i).IsAggregate && Link(i).Expr) Link(i).Expr->Init();
}

void TVOZAOGroupBy::AccumulateAggregates() {
    if (FFilterExpr) FFilterExpr->Accumulate();
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Link(i).IsExpression && Link(i).IsAggregate && Link(i).Expr) Link(i).Expr->Accumulate();
}

bool TVOZAOGroupBy::IsCountAll() {
    // HAVING gets the aggregates of a full pass, so it rules the shortcut
    // out.
    if (FFilterExpr) return false;
    int32_t counts = 0;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TVOZFieldLink& link = Link(i);
        if (!link.IsExpression || !link.IsAggregate || !link.Expr) continue;
        if (!link.Expr->IsAggregatedCountAll()) return false;
        ++counts;
    }
    return counts > 0;
}

void TVOZAOGroupBy::DoCountAll() {
    const int64_t count = FLeftAO->GetRecordCount();
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Link(i).IsExpression && Link(i).IsAggregate && Link(i).Expr) Link(i).Expr->SetCountAll(count);
}

void TVOZAOGroupBy::Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    DropMemoryGroups();
    FInMemory = !FAllFields && CanGroupInMemory(ParentQueryAO, ParentCursor);
    if (!FAllFields && !FInMemory) FLeftAO->SetIndex(FGroupByFields, "", "");
    TVOZAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
}

void TVOZAOGroupBy::BeforeChildrenFreed() { DropMemoryGroups(); }

bool TVOZAOGroupBy::CollectAggregates(TVOZExprNode* Node) {
    if (!Node) return true;
    if (Node->AsSubquery() || dynamic_cast<TVOZExprNodeSystem*>(Node)) return false;
    if (auto* aggregate = dynamic_cast<TVOZExprNodeAggregated*>(Node)) {
        if (aggregate->Distinct() || (FNeedOrderFree && !IsOrderFree(*aggregate))) return false;
        LAggregates.push_back(aggregate);
        // Its argument is read per row like any column: no subquery or
        // ROWNUM there either.
        for (int32_t i = 0; i < Node->ChildCount(); ++i) {
            TVOZExprNode* child = Node->Child(i);
            if (child && (child->IsAggregated() || !CollectAggregates(child))) return false;
        }
        return true;
    }
    for (int32_t i = 0; i < Node->ChildCount(); ++i)
        if (!CollectAggregates(Node->Child(i))) return false;
    return true;
}

bool TVOZAOGroupBy::CanGroupInMemory(TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    LAggregates.clear();
    if (GroupsInMemoryLimit() <= 0) return false;
    TVOZAO& child = *FLeftAO;
    if (!child.IsAOTable() || child.DistinctApplied() || !child.ResultDataset()) return false;
    // Under TOP the ordered pass reads no more groups than it shows (and
    // with an ordering of its own it orders the input first).
    if (FTopRowCount > 0) return false;
    for (int32_t k = 0; k < FFields.ItemCount; ++k)
        if (!IsWholeNumberType(FieldLink(FFields[k]).FieldType)) return false;
    // A file's table read in its own order meets a group's rows in the
    // order an index lists them; through a filter, an index of its own, in
    // memory or in "TEMP" that is not certain.
    const TVOZTable& table = *child.ResultDataset();
    FNeedOrderFree = child.FilterExpr() != nullptr || table.InMemory() || table.Temporary() ||
                     !table.IndexName().empty() || !table.IndexFieldNames().empty();
    if (FFilterExpr) {
        FFilterExpr->AssignAO(this, ParentQueryAO, ParentCursor);
        if (!CollectAggregates(FFilterExpr->Root())) return false;
    }
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TVOZFieldLink& link = Link(i);
        if (!link.IsExpression || !link.Expr) continue;
        if (!CollectAggregates(link.Expr->Root())) return false;
    }
    return true;
}

void TVOZAOGroupBy::SwapStates(TMemoryGroup& Group) {
    for (size_t a = 0; a < LAggregates.size(); ++a) LAggregates[a]->SwapState(Group.States[a]);
}

bool TVOZAOGroupBy::ReadRowKey(std::string& Key, bool& IsNull, int64_t& Value) {
    Key.clear();
    for (int32_t k = 0; k < FFields.ItemCount; ++k) {
        GetFieldValue(FRowValue, FFields[k], false, true);
        IsNull = FRowValue.IsNull();
        Value = 0;
        if (!IsNull && !WholeNumberOf(FRowValue, Value)) return false;
        // One column is found by its number alone; its key is coded only
        // for a new group.
        if (FFields.ItemCount > 1) AppendKeyPart(Key, IsNull, Value);
    }
    return true;
}

bool TVOZAOGroupBy::GroupInMemory() {
    const int64_t limit = GroupsInMemoryLimit();
    const bool oneColumn = FFields.ItemCount == 1;
    constexpr size_t kNone = SIZE_MAX;
    // One grouping column: the groups by number, and the NULL group.
    std::unordered_map<int64_t, size_t> byNumber;
    size_t nullGroup = kNone;
    // More: the groups by their coded values.
    std::unordered_map<std::string, size_t> byKey;
    std::string key;
    bool isNull = false;
    int64_t value = 0;
    TVOZTable& input = *FLeftAO->ResultDataset();
    for (FLeftAO->First(); !FLeftAO->GetEof(); FLeftAO->Next()) {
        if (!ReadRowKey(key, isNull, value)) {
            FGroups.clear();
            return false;
        }
        size_t* slot = nullptr;
        if (!oneColumn) slot = &byKey.try_emplace(key, kNone).first->second;
        else if (isNull) slot = &nullGroup;
        else slot = &byNumber.try_emplace(value, kNone).first->second;
        if (*slot == kNone) {
            if (static_cast<int64_t>(FGroups.size()) >= limit) {
                FGroups.clear();
                return false;
            }
            *slot = FGroups.size();
            TMemoryGroup& group = FGroups.emplace_back();
            if (oneColumn) AppendKeyPart(key, isNull, value);
            group.Key = key;
            group.Bookmark = input.GetBookmark();
            group.States.reserve(LAggregates.size());
            for (size_t a = 0; a < LAggregates.size(); ++a)
                group.States.push_back(TVOZExprNodeAggregated::NewState());
            SwapStates(group);
            InitAggregates();
            AccumulateAggregates();
            SwapStates(group);
            continue;
        }
        // A failure leaves a group's states in the nodes: the statement
        // fails, and nothing reads them again.
        TMemoryGroup& group = FGroups[*slot];
        SwapStates(group);
        AccumulateAggregates();
        SwapStates(group);
    }
    std::sort(FGroups.begin(), FGroups.end(),
              [](const TMemoryGroup& a, const TMemoryGroup& b) { return a.Key < b.Key; });
    return true;
}

void TVOZAOGroupBy::ShowMemoryGroup() {
    if (LSwappedIn) SwapStates(*LSwappedIn);
    LSwappedIn = nullptr;
    if (FGroupNo >= FGroups.size()) {
        FEOF = true;
        return;
    }
    TMemoryGroup& group = FGroups[FGroupNo];
    FLeftAO->ResultDataset()->GotoBookmark(group.Bookmark);
    SwapStates(group);
    LSwappedIn = &group;
}

void TVOZAOGroupBy::DropMemoryGroups() {
    // The nodes get their own states back before the groups' go.
    if (LSwappedIn) SwapStates(*LSwappedIn);
    LSwappedIn = nullptr;
    FGroups.clear();
    FGroupNo = 0;
}

void TVOZAOGroupBy::OrderInputByGroups() {
    FInMemory = false;
    TVOZAO& child = *FLeftAO;
    if (!child.ResultDataset()->IndexName().empty()) return;
    TVOZStringList fields, ascDesc, caseIns;
    ConvertIndexFieldNamesToLists(FGroupByFields, "", "", fields, ascDesc, caseIns);
    child.OrderResultBy(fields, ascDesc, caseIns);
}

void TVOZAOGroupBy::InternalFirst() {
    FEOF = false;
    if (FInMemory) {
        DropMemoryGroups();
        if (GroupInMemory()) {
            ShowMemoryGroup();
            return;
        }
        OrderInputByGroups();
    }
    FLeftAO->First();
    if (!FAllFields && FLeftAO->GetEof()) {
        FEOF = true;  // no row, no group
        return;
    }
    FFirstTimeCalled = true;
    InternalNext();
    FFirstTimeCalled = false;
}

void TVOZAOGroupBy::InternalNext() {
    if (FInMemory) {
        ++FGroupNo;
        ShowMemoryGroup();
        return;
    }
    if (FAllFields) {
        if (FFirstTimeCalled)
            WholeInput();
        else
            FEOF = true;
        return;
    }
    if (!FFirstTimeCalled) FLeftAO->Next();
    if (FLeftAO->GetEof()) {
        FEOF = true;
        return;
    }
    NextGroup();
}

void TVOZAOGroupBy::WholeInput() {
    if (IsCountAll()) {
        DoCountAll();
        return;
    }
    InitAggregates();
    for (; !FLeftAO->GetEof(); FLeftAO->Next()) AccumulateAggregates();
    FLeftAO->First();
}

void TVOZAOGroupBy::NextGroup() {
    SaveGroupValues();
    InitAggregates();
    for (;;) {
        AccumulateAggregates();
        FLeftAO->Next();
        // Past the last row the input still stands on it, which closes
        // the group.
        if (FLeftAO->GetEof()) return;
        if (!SameGroup()) {
            // One step back is the group's last row: the input's data set
            // steps through the same rows (its WHERE filter included) in
            // both directions, and the step costs no seek.
            FLeftAO->ResultDataset()->Prior();
            return;
        }
    }
}

void TVOZAOGroupBy::SaveGroupValues() {
    FGroupValues.resize(static_cast<size_t>(FFields.ItemCount));
    for (int32_t k = 0; k < FFields.ItemCount; ++k) {
        auto& saved = FGroupValues[static_cast<size_t>(k)];
        if (!saved) saved = std::make_unique<TVOZVariant>();
        GetFieldValue(FRowValue, FFields[k], false, true);
        saved->Assign(FRowValue, true);
    }
}

bool TVOZAOGroupBy::SameGroup() {
    FCompareResult = cmprEqual;
    for (int32_t k = 0; k < FFields.ItemCount && FCompareResult == cmprEqual; ++k) {
        try {
            GetFieldValue(FRowValue, FFields[k], false, true);
            FCompareResult = FGroupValues[static_cast<size_t>(k)]->Compare(FRowValue, false, false, false);
        } catch (const EVOZException& e) {
            const std::string& name = Link(FFields[k]).FieldName;
            throw EVOZException::Fmt(err::E10340, name, name, e.Message());
        }
    }
    return FCompareResult == cmprEqual;
}

}  // namespace voz
