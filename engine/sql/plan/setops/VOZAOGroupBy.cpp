// The grouping operator.
#include "engine/sql/plan/setops/VOZAOGroupBy.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZNumberMap.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/join/VOZFieldAmbiguity.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

std::atomic<int64_t> gGroupsInMemoryLimit{50000};

// The bytes a whole number of that type takes in a record.
int32_t WholeNumberSize(TVOZBaseFieldType t) {
    switch (t) {
        case bftSignedInt8: case bftUnsignedInt8: return 1;
        case bftSignedInt16: case bftUnsignedInt16: return 2;
        case bftSignedInt32: case bftUnsignedInt32: return 4;
        case bftSignedInt64: return 8;
        default: return 0;
    }
}

// A whole number stored in a record, read in its own width as the value
// box reads it.
int64_t LoadWholeNumber(const uint8_t* p, TVOZBaseFieldType t) {
    switch (t) {
        case bftSignedInt8: return static_cast<int8_t>(*p);
        case bftUnsignedInt8: return *p;
        case bftSignedInt16: { int16_t v; std::memcpy(&v, p, 2); return v; }
        case bftUnsignedInt16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        case bftSignedInt32: { int32_t v; std::memcpy(&v, p, 4); return v; }
        case bftUnsignedInt32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
        default: { int64_t v; std::memcpy(&v, p, 8); return v; }
    }
}

// The value box of a whole number of that type, as read from a record.
void SetWholeNumber(TVOZVariant& Value, int64_t V, TVOZBaseFieldType t) {
    uint8_t bytes[8];
    switch (t) {
        case bftSignedInt8: case bftUnsignedInt8: bytes[0] = static_cast<uint8_t>(V); break;
        case bftSignedInt16: { const int16_t v = static_cast<int16_t>(V); std::memcpy(bytes, &v, 2); break; }
        case bftUnsignedInt16: { const uint16_t v = static_cast<uint16_t>(V); std::memcpy(bytes, &v, 2); break; }
        case bftSignedInt32: { const int32_t v = static_cast<int32_t>(V); std::memcpy(bytes, &v, 4); break; }
        case bftUnsignedInt32: { const uint32_t v = static_cast<uint32_t>(V); std::memcpy(bytes, &v, 4); break; }
        default: std::memcpy(bytes, &V, 8); break;
    }
    Value.SetData(bytes, WholeNumberSize(t), t, true);
}

// The aggregate nodes that an expression's Accumulate reaches, in its order.
void CollectAccumulated(TVOZExprNode* Node, std::vector<TVOZExprNodeAggregated*>& Nodes) {
    if (!Node) return;
    if (auto* aggregate = dynamic_cast<TVOZExprNodeAggregated*>(Node)) {
        Nodes.push_back(aggregate);
        return;
    }
    for (int32_t i = 0; i < Node->ChildCount(); ++i) CollectAccumulated(Node->Child(i), Nodes);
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
    if (Node.ChildCount() == 0 || !AsFieldNode(Node.Child(0))) return false;
    try {
        return IsWholeNumberType(Node.Child(0)->GetDataType());
    } catch (const EVOZException&) {
        // No type known: the ordered pass answers as it always did.
        return false;
    }
}

// The groups found so far by their grouping values: with one grouping
// column by its number, the NULL group apart; with more by their coded
// values (AppendKeyPart).
struct TGroupSlots {
    static constexpr size_t kNone = SIZE_MAX;
    TVOZNumberMap<size_t> ByNumber{kNone};
    size_t NullGroup = kNone;
    std::unordered_map<std::string, size_t> ByKey;
    // The group number of the row's values, kNone for values met the
    // first time, which the caller then sets.
    size_t& Of(bool OneColumn, const std::string& Key, bool IsNull, int64_t Value) {
        if (!OneColumn) return ByKey.try_emplace(Key, kNone).first->second;
        return IsNull ? NullGroup : ByNumber[Value];
    }
};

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
    CheckSelectListNotAmbiguous(*this, FieldRefs, FResultNamesKnownSound);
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
    // Executed again (a set operation runs its inputs once to pair their
    // columns, then again to order them): the groups are made and the
    // input is gone; only the result's own ordering is left to do.
    if (!FLeftAO) {
        TVOZAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
        return;
    }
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

bool TVOZAOGroupBy::DirectColumnOf(int32_t FieldNo, TDirectColumn& Column, bool NullFlagOnly) const {
    // The way GetFieldValue takes: this operator's column, the input's
    // column, the table's field read from the cursor's record buffer (the
    // operators number a data set's fields as the table does).
    if (FieldNo < 0 || FieldNo >= FieldCount() || FLeftAONull) return false;
    const TVOZFieldLink& own = FieldLink(FieldNo);
    TVOZAO& child = *FLeftAO;
    if (own.IsExpression || own.Dataset || own.AO != &child) return false;
    if (own.FieldNo < 0 || own.FieldNo >= child.FieldCount()) return false;
    const TVOZFieldLink& source = child.FieldLink(own.FieldNo);
    TVOZTable* table = child.ResultDataset();
    if (source.IsExpression || source.AO || !table || source.Dataset != table || !table->Handle()) return false;
    const TVOZFieldDefs& defs = *table->Handle()->FieldDefs();
    if (source.FieldNo < 0 || source.FieldNo >= defs.GetCount()) return false;
    const TVOZFieldDef* def = defs.GetDef(source.FieldNo);
    // A BLOB is read from its stream, and an empty one is NULL.
    const int32_t size = WholeNumberSize(def->BaseFieldType());
    if (NullFlagOnly ? IsBLOBFieldType(def->BaseFieldType()) : size == 0 || def->MemoryDataSize() != size)
        return false;
    Column = {source.FieldNo, def->MemoryOffset(), def->BaseFieldType()};
    return true;
}

bool TVOZAOGroupBy::PrepareDirect(std::vector<TDirectColumn>& Keys, std::vector<TDirectAggregate>& Aggregates) {
    TVOZAO& child = *FLeftAO;
    if (!child.IsAOTable() || !child.IsMaterialized()) return false;
    for (int32_t k = 0; k < FFields.ItemCount; ++k)
        if (!DirectColumnOf(FFields[k], Keys.emplace_back(), false)) return false;
    // What AccumulateAggregates accumulates, node by node.
    std::vector<TVOZExprNodeAggregated*> nodes;
    if (FFilterExpr) CollectAccumulated(FFilterExpr->Root(), nodes);
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (Link(i).IsExpression && Link(i).IsAggregate && Link(i).Expr) CollectAccumulated(Link(i).Expr->Root(), nodes);
    for (TVOZExprNodeAggregated* node : nodes) {
        const auto at = std::find(LAggregates.begin(), LAggregates.end(), node);
        if (at == LAggregates.end() || node->Distinct()) return false;
        TDirectAggregate& a = Aggregates.emplace_back();
        a.Op = node->Operator();
        a.Node = static_cast<size_t>(at - LAggregates.begin());
        if (a.Op == doCOUNTALL) continue;
        if (a.Op != doCOUNT && a.Op != doSUM && a.Op != doMIN && a.Op != doMAX) return false;
        // The argument a column of this operator, read from its current row.
        auto* field = node->ChildCount() > 0 ? AsFieldNode(node->Child(0)) : nullptr;
        if (!field || field->AO() != this || field->Cursor() || !DirectColumnOf(field->FieldNo(), a.Column, a.Op == doCOUNT))
            return false;
    }
    return true;
}

TVOZAOGroupBy::TMemoryGroup& TVOZAOGroupBy::NewMemoryGroup(std::string Key, db::TBookmark Bookmark) {
    TMemoryGroup& group = FGroups.emplace_back();
    group.Key = std::move(Key);
    group.Bookmark = std::move(Bookmark);
    group.States.reserve(LAggregates.size());
    for (size_t a = 0; a < LAggregates.size(); ++a) group.States.push_back(TVOZExprNodeAggregated::NewState());
    SwapStates(group);
    InitAggregates();
    SwapStates(group);
    return group;
}

void TVOZAOGroupBy::AccumulateDirect(const std::vector<TDirectAggregate>& Aggregates, const uint8_t* Record,
                                     int64_t* N) {
    for (const TDirectAggregate& a : Aggregates) {
        const TDirectColumn& c = a.Column;
        switch (a.Op) {
            case doCOUNTALL: ++N[0]; break;
            case doCOUNT: N[0] += c.IsNull(Record) ? 0 : 1; break;
            case doSUM:
                if (c.IsNull(Record)) break;
                N[0] = 1;
                // 64-bit whole numbers wrap around as the node's sum does.
                N[1] = static_cast<int64_t>(static_cast<uint64_t>(N[1]) +
                                            static_cast<uint64_t>(LoadWholeNumber(Record + c.Offset, c.Type)));
                break;
            default: {
                if (c.IsNull(Record)) {
                    if (N[0] == 0) N[0] = 1;
                    break;
                }
                const int64_t v = LoadWholeNumber(Record + c.Offset, c.Type);
                if (N[0] < 2 || (a.Op == doMIN ? v < N[1] : v > N[1])) {
                    N[0] = 2;
                    N[1] = v;
                }
                break;
            }
        }
        N += 2;
    }
}

void TVOZAOGroupBy::SetDirectStates(const std::vector<TDirectAggregate>& Aggregates,
                                    const std::vector<int64_t>& Numbers) {
    const size_t stride = 2 * Aggregates.size();
    for (size_t g = 0; g < FGroups.size(); ++g) {
        const int64_t* n = Numbers.data() + g * stride;
        for (const TDirectAggregate& a : Aggregates) {
            TVOZExprNodeAggregated::TState& state = FGroups[g].States[a.Node];
            switch (a.Op) {
                case doCOUNTALL:
                case doCOUNT: state.Count += n[0]; break;
                case doSUM:
                    if (n[0] == 0) break;
                    // The first value starts the total of an initialised node.
                    assert(!state.WholeSumLive && state.Value->IsNull());
                    state.WholeSumLive = true;
                    state.WholeSum = n[1];
                    break;
                default: {
                    if (n[0] == 0) break;
                    TVOZVariant value;
                    value.SetNull();
                    if (n[0] == 1) {
                        // A NULL read from the row.
                        value.Clear(bftUnknown);
                    } else {
                        SetWholeNumber(value, n[1], a.Column.Type);
                    }
                    state.Value->Assign(value, true);
                    break;
                }
            }
            n += 2;
        }
    }
}

void TVOZAOGroupBy::SortMemoryGroups() {
    std::sort(FGroups.begin(), FGroups.end(),
              [](const TMemoryGroup& a, const TMemoryGroup& b) { return a.Key < b.Key; });
}

TVOZAOGroupBy::TDirectResult TVOZAOGroupBy::GroupInMemoryDirect() {
    std::vector<TDirectColumn> keys;
    std::vector<TDirectAggregate> aggregates;
    if (!PrepareDirect(keys, aggregates)) return TDirectResult::NotTaken;
    const int64_t limit = GroupsInMemoryLimit();
    const bool oneColumn = keys.size() == 1;
    TGroupSlots slots;
    // Per group and aggregate two numbers: COUNT its count; SUM whether a
    // value came and the total; MIN and MAX 0 before any row, 1 after NULLs
    // only, 2 with a value, and the value.
    const size_t stride = 2 * aggregates.size();
    std::vector<int64_t> numbers;
    std::string key;
    TVOZTable& input = *FLeftAO->ResultDataset();
    bool overLimit = false;
    const bool scanned = input.ScanRecords([&](const uint8_t* record, const TVOZPageItemID& id) {
        bool isNull = false;
        int64_t value = 0;
        key.clear();
        for (const TDirectColumn& c : keys) {
            isNull = c.IsNull(record);
            value = isNull ? 0 : LoadWholeNumber(record + c.Offset, c.Type);
            if (!oneColumn) AppendKeyPart(key, isNull, value);
        }
        size_t& slot = slots.Of(oneColumn, key, isNull, value);
        if (slot == TGroupSlots::kNone) {
            if (static_cast<int64_t>(FGroups.size()) >= limit) {
                overLimit = true;
                return false;
            }
            slot = FGroups.size();
            if (oneColumn) AppendKeyPart(key, isNull, value);
            NewMemoryGroup(key, input.BookmarkOfRecord(id));
            numbers.resize(numbers.size() + stride, 0);
        }
        AccumulateDirect(aggregates, record, numbers.data() + slot * stride);
        return true;
    });
    if (!scanned) {
        FGroups.clear();
        return TDirectResult::NotTaken;
    }
    if (overLimit) {
        FGroups.clear();
        return TDirectResult::OverLimit;
    }
    // Each group's numbers become the states its nodes would have reached.
    SetDirectStates(aggregates, numbers);
    SortMemoryGroups();
    return TDirectResult::Grouped;
}

bool TVOZAOGroupBy::GroupInMemory() {
    FFromRecords = false;
    switch (GroupInMemoryDirect()) {
        case TDirectResult::Grouped: FFromRecords = true; return true;
        case TDirectResult::OverLimit: return false;
        case TDirectResult::NotTaken: break;
    }
    const int64_t limit = GroupsInMemoryLimit();
    const bool oneColumn = FFields.ItemCount == 1;
    TGroupSlots slots;
    std::string key;
    bool isNull = false;
    int64_t value = 0;
    TVOZTable& input = *FLeftAO->ResultDataset();
    for (FLeftAO->First(); !FLeftAO->GetEof(); FLeftAO->Next()) {
        if (!ReadRowKey(key, isNull, value)) {
            FGroups.clear();
            return false;
        }
        size_t& slot = slots.Of(oneColumn, key, isNull, value);
        if (slot == TGroupSlots::kNone) {
            if (static_cast<int64_t>(FGroups.size()) >= limit) {
                FGroups.clear();
                return false;
            }
            slot = FGroups.size();
            if (oneColumn) AppendKeyPart(key, isNull, value);
            NewMemoryGroup(key, input.GetBookmark());
        }
        // A failure leaves a group's states in the nodes: the statement
        // fails, and nothing reads them again.
        TMemoryGroup& group = FGroups[slot];
        SwapStates(group);
        AccumulateAggregates();
        SwapStates(group);
    }
    SortMemoryGroups();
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
            throw EVOZException::Fmt(err::E10340, name, name, rtl::UTF8Text{e.Message()});
        }
    }
    return FCompareResult == cmprEqual;
}

}  // namespace voz
