// The set-function node: the running state of one group, advanced row by
// row and read when the group ends.
#include <utility>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/plan/VOZAO.h"

namespace voz {

namespace {

// The value of a whole-number type, read in its own width.
int64_t WholeNumberOf(const TVOZVariant& v) {
    switch (v.DataType()) {
        case bftSignedInt8: return v.GetDataAsSignedInt8();
        case bftSignedInt16: return v.GetDataAsSignedInt16();
        case bftSignedInt32: return v.GetDataAsSignedInt32();
        case bftUnsignedInt8: return v.GetDataAsUnsignedInt8();
        case bftUnsignedInt16: return v.GetDataAsUnsignedInt16();
        case bftUnsignedInt32: return v.GetDataAsUnsignedInt32();
        default: return v.GetDataAsSignedInt64();
    }
}

}  // namespace

// Strict ordering for the distinct set: a value goes before another only when Compare reports it
// lower, so two values that compare equal count as one and the set keeps the first of them.
bool TVOZExprNodeAggregated::TValueOrder::operator()(const std::unique_ptr<TVOZVariant>& a,
                                                      const std::unique_ptr<TVOZVariant>& b) const {
    // Both values are of the one type of the set: a total order.
    return a->Compare(*b, false, false, false) == cmprLower;
}

// The average's running sum is allocated here so that Init and Accumulate can always use it; the
// result box is not allocated in these constructors.
TVOZExprNodeAggregated::TVOZExprNodeAggregated(TVOZDataOperator Op)
    : TVOZExprNode(Op, false, false), FAvgSum(std::make_unique<TVOZVariant>()) {}

TVOZExprNodeAggregated::TVOZExprNodeAggregated(TVOZDataOperator Op, bool Distinct, TVOZExprNodePtr Node)
    : TVOZExprNode(Op, std::move(Node), false, false),
      FDistinct(Distinct),
      FAvgSum(std::make_unique<TVOZVariant>()) {}

TVOZExprNodeAggregated::~TVOZExprNodeAggregated() = default;

// Both boxes are allocated, so a node that swaps in a fresh state never holds a null box pointer.
TVOZExprNodeAggregated::TState TVOZExprNodeAggregated::NewState() {
    TState state;
    state.Value = std::make_unique<TVOZVariant>();
    state.AvgSum = std::make_unique<TVOZVariant>();
    return state;
}

// Exchanges every piece of running state, including the pending whole-number total and its live
// flag, with a group's saved state, so one node can carry several groups in turn; leaving out a
// field would mix totals across groups.
void TVOZExprNodeAggregated::SwapState(TState& State) noexcept {
    std::swap(FCount, State.Count);
    std::swap(FWholeSumLive, State.WholeSumLive);
    std::swap(FWholeSum, State.WholeSum);
    FValue.swap(State.Value);
    FAvgSum.swap(State.AvgSum);
    FSeen.swap(State.Seen);
}

// A set function is only valid under a GROUP BY operator; the HAVING flag is not used and the base
// check always receives false.
bool TVOZExprNodeAggregated::CanBeAssigned(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                           bool /*ForHavingClause*/) {
    return AO != nullptr && AO->IsAOGroupBy() && TVOZExprNode::CanBeAssigned(AO, ParentQueryAO, ParentCursor, false);
}

void TVOZExprNodeAggregated::Init() {
    FCount = 0;
    FWholeSumLive = false;
    FWholeSum = 0;
    // The result box keeps its current type and loses only its value; the average sum restarts as
    // a null double, and the distinct set is emptied so values seen in the last group count again.
    FValue->Clear(FValue->DataType());
    FAvgSum->Clear(bftDouble);
    FSeen.clear();
}

// Returns true only the first time a value is met in this group, judged after the copy is cast to
// the argument's type, so 9 and '9' are one value; the copy moves into the set only when it is
// new.
bool TVOZExprNodeAggregated::FirstOccurrence(const TVOZVariant& Value) {
    auto copy = std::make_unique<TVOZVariant>();
    copy->Assign(Value, true);
    // Mixed types do not order totally (10 < '9' as text, '9' = 9): every
    // value meets the others in the argument's own type.
    const TVOZBaseFieldType type = AdvancedFieldTypeToBaseFieldType(Child(0)->GetDataType());
    if (type != bftUnknown && copy->DataType() != type) copy->Cast(type);
    return FSeen.insert(std::move(copy)).second;
}

// Adds the current row to the group. COUNT(*) needs no argument; every other form reads child 0
// and rejects a node that has none.
void TVOZExprNodeAggregated::Accumulate() {
    if (FOperator == doCOUNTALL) {
        ++FCount;
        return;
    }
    if (ChildCount() == 0) throw EVOZException::Fmt(err::E30134, GetOperatorName(FOperator));
    TVOZVariant& value = Child(0)->GetDataValue();
    switch (FOperator) {
        case doSUM:
            if (value.IsNull()) return;
            if (!value.IsNumericDataType()) throw EVOZException::Fmt(err::E30132, std::string("SUM"));
            if (FDistinct && !FirstOccurrence(value)) return;
            // Whole numbers go into the plain 64-bit total. Any other number first writes that
            // total into the box and then adds through the box: for 1, 2, 2.5 the total reaches 3,
            // the box takes 3 as a 64-bit integer, and 2.5 is added to it.
            if (AddWholeNumber(value)) return;
            FlushWholeSum();
            if (FValue->IsNull()) {
                FValue->Assign(value, true);
                // Whole numbers add in 64 bits: a column of 32-bit values
                // sums past 2^31 without wrapping.
                if (IsWholeNumberType(FValue->DataType()) && FValue->DataType() != bftSignedInt64)
                    FValue->Cast(bftSignedInt64);
            } else {
                FValue->Add(value);
            }
            return;
        case doAVG:
            if (value.IsNull()) return;
            if (!value.IsNumericDataType()) throw EVOZException::Fmt(err::E30133, std::string("AVG"));
            if (FDistinct && !FirstOccurrence(value)) return;
            if (FAvgSum->IsNull()) {
                FAvgSum->Assign(value, true);
                if (FAvgSum->DataType() != bftDouble) FAvgSum->Cast(bftDouble);
            } else {
                FAvgSum->Add(value);
            }
            ++FCount;
            return;
        case doMIN:
        case doMAX: {
            // While the box is still empty it takes the row as it is, even a null, so a group
            // starting null, 5, 3 has 5 as its first real value and MIN then gives 3.
            if (FValue->IsNull()) {
                FValue->Assign(value, true);
                return;
            }
            if (value.IsNull()) return;
            const TVOZCompareResult r = value.Compare(*FValue, true, true, false);
            if ((FOperator == doMIN && r == cmprLower) || (FOperator == doMAX && r == cmprGreater))
                FValue->Assign(value, true);
            return;
        }
        case doCOUNT:
            if (value.IsNull()) return;
            if (FDistinct && !FirstOccurrence(value)) return;
            ++FCount;
            return;
        default:
            throw EVOZException::Fmt(err::E30134, GetOperatorName(FOperator));
    }
}

// Returns false for a non-whole value, and also when a value is already in the box and it is not a
// 64-bit integer (for example after a float was added), so the caller adds through the box
// instead.
bool TVOZExprNodeAggregated::AddWholeNumber(const TVOZVariant& Value) {
    if (!IsWholeNumberType(Value.DataType())) return false;
    if (!FWholeSumLive) {
        // The first value starts the total; a total already in the box
        // (of whole numbers, so 64-bit) goes on from there.
        if (FValue->IsNull()) FWholeSum = 0;
        else if (FValue->DataType() == bftSignedInt64) FWholeSum = FValue->GetDataAsSignedInt64();
        else return false;
        FWholeSumLive = true;
    }
    // 64-bit whole numbers wrap around as the value box's addition does.
    FWholeSum = static_cast<int64_t>(static_cast<uint64_t>(FWholeSum) +
                                     static_cast<uint64_t>(WholeNumberOf(Value)));
    return true;
}

// Writes the pending total into the box as a 64-bit integer and ends the fast path; the next whole
// number restarts from the box, so reading the result mid-group loses nothing.
void TVOZExprNodeAggregated::FlushWholeSum() {
    if (!FWholeSumLive) return;
    FWholeSumLive = false;
    FValue->Clear(bftSignedInt64);
    FValue->SetDataAsSignedInt64(FWholeSum);
}

// COUNT and AVG build their result from the counters at each read; SUM first writes any pending
// whole-number total into the box; MIN and MAX already hold their result in the box.
TVOZVariant& TVOZExprNodeAggregated::GetDataValue() {
    switch (FOperator) {
        case doSUM:
            FlushWholeSum();
            break;
        case doCOUNT:
        case doCOUNTALL:
            // A count of 3,000,000,000 is past the 32-bit range and is given as a 64-bit integer;
            // smaller counts are 32-bit.
            if (FCount > INT32_MAX) {
                FValue->Clear(bftSignedInt64);
                FValue->SetDataAsSignedInt64(FCount);
            } else {
                FValue->Clear(bftSignedInt32);
                FValue->SetDataAsSignedInt32(static_cast<int32_t>(FCount));
            }
            break;
        case doAVG:
            // An empty group leaves a null double. Otherwise the double sum is divided by the
            // count: 1, 2 and 4 give 7.0 / 3.
            FValue->Clear(bftDouble);
            if (!FAvgSum->IsNull() && FCount > 0) {
                FValue->Assign(*FAvgSum, true);
                TVOZVariant count;
                count.SetDataAsDouble(static_cast<double>(FCount));
                FValue->Division(count);
            }
            break;
        default:
            break;
    }
    return *FValue;
}

TVOZAdvancedFieldType TVOZExprNodeAggregated::GetDataType() {
    switch (FOperator) {
        case doCOUNT: case doCOUNTALL: return aftInteger;
        case doAVG: return aftDouble;
        default: break;
    }
    if (ChildCount() == 0) return aftUnknown;
    const TVOZAdvancedFieldType t = Child(0)->GetDataType();
    if (FOperator == doSUM)
        return t == aftSingle || t == aftDouble || t == aftExtended || t == aftCurrency ? t : aftLargeint;
    return t;
}

int32_t TVOZExprNodeAggregated::GetDataSize() {
    // MIN and MAX return one of the argument's values, so they take its size.
    if ((FOperator == doMIN || FOperator == doMAX) && ChildCount() > 0) return Child(0)->GetDataSize();
    return TVOZExprNode::GetDataSize();
}

}  // namespace voz
