// The set operations: pairing the inputs' columns, comparing rows and the
// stepping of UNION [ALL], INTERSECT and EXCEPT.
#include "engine/sql/plan/setops/VOZAOUnion.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"

namespace voz {

namespace {

// The columns an input shows, as its link numbers: its select list when
// it applied one, else its visible links in order.
std::vector<int32_t> OutputColumns(const TVOZAO& Input) {
    // Link numbers in the order the input presents its columns; PairColumns pairs these by
    // position or looks them up by name.
    std::vector<int32_t> columns;
    const TVOZIntegerArray& order = Input.ResultFieldsOrder();
    // A select list gives both the columns and their order as they stand; only without one are
    // hidden links skipped.
    if (order.ItemCount > 0) {
        for (int32_t i = 0; i < order.ItemCount; ++i) columns.push_back(order[i]);
    } else {
        for (int32_t i = 0; i < Input.FieldCount(); ++i)
            if (!Input.FieldLink(i).IsHidden) columns.push_back(i);
    }
    return columns;
}

// The name a column is shown under.
const std::string& ShownName(const TVOZFieldLink& Link) {
    // A link without a display name is shown under its field name.
    return Link.DisplayName.empty() ? Link.FieldName : Link.DisplayName;
}

// Case is ignored by comparing upper-cased copies, and only the listed Columns are searched, in
// their order: where two columns show one name the first is found, and -1 means none shows Name.
int32_t ColumnByName(const TVOZAO& Input, const std::vector<int32_t>& Columns, const std::string& Name) {
    const std::string upper = AnsiUpperCase(Name);
    for (int32_t n : Columns)
        if (AnsiUpperCase(ShownName(Input.FieldLink(n))) == upper) return n;
    return -1;
}

// Used only in error texts; any type other than INTERSECT or EXCEPT reads as UNION.
const char* SetOperationName(TVOZUnionType UnionType) {
    switch (UnionType) {
        case autIntersect: return "INTERSECT";
        case autExcept: return "EXCEPT";
        default: return "UNION";
    }
}

}  // namespace

TVOZAOUnion::TVOZAOUnion(std::unique_ptr<TVOZAO> LeftChild, std::unique_ptr<TVOZAO> RightChild,
                         TVOZUnionType UnionType, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                         bool IsCorresponding, bool bDistinct, const TVOZFields* FieldList) {
    InternalCreate(std::move(LeftChild), std::move(RightChild), "", "");
    FIsMaterialized = false;
    FEof = false;
    FFirstTimeCalled = false;
    FLeftAONull = false;
    FRightAONull = false;
    FShowLeft = true;
    FUnionType = UnionType;
    FDistinct = bDistinct;
    // The inputs run first as non-root inputs, because OutputColumns reads their applied select
    // lists and ShowInput needs the data sets that hold their results.
    FLeftAO->Execute(false, ParentQueryAO, ParentCursor);
    FRightAO->Execute(false, ParentQueryAO, ParentCursor);
    PairColumns(IsCorresponding, FieldList);
    ShowLeftAO();
}

TVOZAOUnion::~TVOZAOUnion() = default;

void TVOZAOUnion::PairColumns(bool IsCorresponding, const TVOZFields* FieldList) {
    const std::vector<int32_t> left = OutputColumns(*FLeftAO);
    const std::vector<int32_t> right = OutputColumns(*FRightAO);
    TVOZOrderTexts order;
    // Pairing is by position, by shown name (CORRESPONDING) or by the BY names; a left column with
    // no partner by name is dropped, e.g. left (a, b) and right (b, c) under CORRESPONDING give
    // the single pair (b, b).
    if (FieldList == nullptr) {
        // Without CORRESPONDING the columns pair by position: queries of
        // different widths have no pairing (cutting the wider one would
        // lose its columns without a word).
        if (!IsCorresponding && left.size() != right.size())
            throw EVOZException::Fmt(err::E10333, static_cast<int32_t>(left.size()),
                                     static_cast<int32_t>(right.size()));
        for (size_t i = 0; i < left.size(); ++i) {
            const int32_t j = IsCorresponding ? ColumnByName(*FRightAO, right, ShownName(FLeftAO->FieldLink(left[i])))
                                              : right[i];
            if (j >= 0) AddPair(left[i], j, order);
        }
    } else {
        // An empty BY list is refused at once with 10337 rather than reaching the no-pair error
        // below.
        if (FieldList->empty()) throw EVOZException::Fmt(err::E10337, 0);
        for (const TVOZSelectListItem& item : *FieldList) {
            const int32_t i = ColumnByName(*FLeftAO, left, item.FieldName);
            const int32_t j = ColumnByName(*FRightAO, right, item.FieldName);
            // A name that either side lacks is skipped; only an empty pairing as a whole is
            // refused.
            if (i >= 0 && j >= 0) AddPair(i, j, order);
        }
    }
    if (FFields1.ItemCount == 0) throw EVOZException::Fmt(err::E10339, 0);
    if (FFields1.ItemCount != FFields2.ItemCount)
        throw EVOZException::Fmt(err::E10338, FFields1.ItemCount, FFields2.ItemCount);
    // UNION ALL shows the left input and then the right without comparing, so neither input needs
    // an order.
    if (FUnionType == autUnion && !FDistinct) return;
    // The other operations step both inputs as a merge, so both are ordered by their paired
    // columns in pair order: pairs (a, x), (b, y) order the left by "a;b" and the right by "x;y".
    // DISTINCT orders by this operator's own names.
    FLeftAO->SetIndex(order.Left, "", "");
    FRightAO->SetIndex(order.Right, "", "");
    if (FDistinct) ApplyDistinct(order.Own);
}

void TVOZAOUnion::AddPair(int32_t LeftNo, int32_t RightNo, TVOZOrderTexts& Order) {
    const TVOZFieldLink& left = FLeftAO->FieldLink(LeftNo);
    const TVOZFieldLink& right = FRightAO->FieldLink(RightNo);
    // UNION keeps a pair that IsConvertableFieldType refuses on either side; INTERSECT and EXCEPT
    // throw 10313 naming the left column and the operation.
    const bool comparable = IsConvertableFieldType(left.FieldType) && IsConvertableFieldType(right.FieldType);
    // INTERSECT and EXCEPT compare every column they keep.
    if (!comparable && FUnionType != autUnion)
        throw EVOZException::Fmt(err::E10313, ShownName(left), SetOperationName(FUnionType));
    TVOZFieldLink link;
    // Two columns may show one name (q1.s, q2.s of a join): the result
    // table keeps them apart as s and s_1, both still shown as s.
    link.FieldName = NameNoLinkBears(ShownName(left));
    link.DisplayName = ShownName(left);
    link.FieldType = left.FieldType;
    link.FieldPrecision = left.FieldPrecision;
    // Type, precision and BLOB settings come from the left column; the size is the larger of the
    // two so that values from either input fit, e.g. sizes 10 and 25 give 25.
    link.FieldSize = std::max(left.FieldSize, right.FieldSize);
    link.BLOBCompressionAlgorithm = left.BLOBCompressionAlgorithm;
    link.BLOBCompressionMode = left.BLOBCompressionMode;
    link.BLOBBlockSize = left.BLOBBlockSize;
    link.IsHidden = false;
    const int32_t own = AppendFieldLink(std::move(link));
    FFields1.Append(LeftNo);
    FFields2.Append(RightNo);
    // The separator goes before every text but the first, so three pairs give "a;b;c".
    if (!Order.Own.empty()) {
        Order.Own += ';';
        Order.Left += ';';
        Order.Right += ';';
    }
    // The own text uses the name the result table keeps (s_1 rather than the shown s), so the
    // DISTINCT ordering tells such columns apart.
    Order.Own += Link(own).FieldName;
    Order.Left += left.FieldName;
    Order.Right += right.FieldName;
}

void TVOZAOUnion::ShowInput(TVOZAO& Input, const TVOZIntegerArray& Columns) {
    for (int32_t i = 0; i < Columns.ItemCount; ++i) {
        TVOZDataSet* dataset = nullptr;
        // GetFieldDatsetAndFieldNo turns the link number in no into a field number of the returned
        // data set; a column it cannot place throws 10309.
        int32_t no = Columns[i];
        // Inputs have run: their columns are read from data sets.
        if (!Input.GetFieldDatsetAndFieldNo(dataset, no)) throw EVOZException::Fmt(err::E10309, FTableName, Columns[i]);
        // Link i is taken as the output column of pair i, so switching inputs only repoints links
        // and rows are read straight from that input's data set.
        Link(i).Dataset = dataset;
        Link(i).FieldNo = no;
    }
}

void TVOZAOUnion::ShowLeftAO() {
    FShowLeft = true;
    ShowInput(*FLeftAO, FFields1);
}

void TVOZAOUnion::ShowRightAO() {
    FShowLeft = false;
    ShowInput(*FRightAO, FFields2);
}

void TVOZAOUnion::CompareRecords() {
    // The first unequal pair decides, as in a sort key: (1, 5) against (1, 7) is decided by the
    // second pair.
    FCompareResult = cmprEqual;
    for (int32_t k = 0; k < FFields1.ItemCount && FCompareResult == cmprEqual; ++k) {
        try {
            // An input past its last row has no row: it reads as NULL.
            if (FLeftAO->GetEof())
                FLeftValue.SetNull();
            else
                FLeftAO->GetFieldValue(FLeftValue, FFields1[k], false, true);
            if (FRightAO->GetEof())
                FRightValue.SetNull();
            else
                FRightAO->GetFieldValue(FRightValue, FFields2[k], false, true);
            FCompareResult = FLeftValue.Compare(FRightValue, false, false, false);
        } catch (const EVOZException& e) {
            // Any failure to read or compare a pair is rethrown as 10335 with both column names
            // and the original message.
            throw EVOZException::Fmt(err::E10335, ShownName(FLeftAO->FieldLink(FFields1[k])),
                                     ShownName(FRightAO->FieldLink(FFields2[k])), rtl::UTF8Text{e.Message()});
        }
    }
}

void TVOZAOUnion::InternalFirst() {
    FLeftAO->First();
    FRightAO->First();
    // Recorded at each First: INTERSECT ends at once when the right input was empty, whatever the
    // left holds.
    FRightEmpty = FRightAO->GetEof();
    FEof = false;
    ShowLeftAO();
    // A UNION whose left input has rows shows its first row as is; otherwise one step finds the
    // first row, and FFirstTimeCalled keeps that step from advancing past the rows First just
    // reached.
    if (FUnionType == autUnion && !FLeftAO->GetEof()) return;
    FFirstTimeCalled = true;
    InternalNext();
    FFirstTimeCalled = false;
}

void TVOZAOUnion::InternalNext() {
    switch (FUnionType) {
        case autUnion:
            if (FDistinct)
                StepUnion();
            else
                StepUnionAll();
            break;
        case autIntersect: StepIntersect(); break;
        case autExcept: StepExcept(); break;
        default: throw EVOZException::Fmt(err::E10336, static_cast<int32_t>(FUnionType));
    }
}

void TVOZAOUnion::StepUnionAll() {
    // The shown input advances; once the left runs out, the right is shown to its end.
    if (!FFirstTimeCalled) {
        if (FShowLeft)
            FLeftAO->Next();
        else
            FRightAO->Next();
    }
    if (FShowLeft && FLeftAO->GetEof() && !FRightAO->GetEof()) ShowRightAO();
}

void TVOZAOUnion::StepUnion() {
    if (!FFirstTimeCalled) {
        TVOZAO* shown = FShowLeft ? FLeftAO.get() : FRightAO.get();
        // The shown input moves past the row just output; an input already at its end stays there.
        if (!shown->GetEof()) shown->Next();
    }
    // With one input exhausted the other's remaining rows follow unmerged; with both exhausted the
    // right is shown and GetEof reports the end.
    if (FLeftAO->GetEof() || FRightAO->GetEof()) {
        if (!FLeftAO->GetEof())
            ShowLeftAO();
        else
            ShowRightAO();
        return;
    }
    CompareRecords();
    // Right rows equal to the current left row are skipped, and duplicates left over are for the
    // DISTINCT. E.g. left 1, 3 and right 1, 2 give 1 (left, from First), 1 (right, as 3 is not
    // lower), 2 (right), then 3 (left, the right at its end).
    while (FCompareResult == cmprEqual) {
        FRightAO->Next();
        if (FRightAO->GetEof()) break;
        CompareRecords();
    }
    if (FCompareResult == cmprLower || FRightAO->GetEof())
        ShowLeftAO();
    else
        ShowRightAO();
}

void TVOZAOUnion::StepIntersect() {
    // A left row is output when it equals the current right row; a lower left row advances the
    // left and a lower right row the right. The right does not advance on a match, so each left
    // row equal to it is output.
    if (!FFirstTimeCalled) FLeftAO->Next();
    while (!FLeftAO->GetEof()) {
        CompareRecords();
        if (FCompareResult == cmprEqual) return;
        if (FCompareResult == cmprLower) {
            FLeftAO->Next();
            continue;
        }
        // The right is exhausted while the left is still higher, so no later left row can match
        // and the result ends.
        if (FRightAO->GetEof()) {
            FEof = true;
            return;
        }
        FRightAO->Next();
    }
}

void TVOZAOUnion::StepExcept() {
    // A left row is output when the right is exhausted or higher; a left row equal to a right row
    // is dropped, and a lower right row advances the right.
    if (!FFirstTimeCalled) FLeftAO->Next();
    while (!FLeftAO->GetEof()) {
        if (FRightAO->GetEof()) return;
        CompareRecords();
        if (FCompareResult == cmprEqual) {
            FLeftAO->Next();
            continue;
        }
        if (FCompareResult == cmprLower) return;
        FRightAO->Next();
    }
}

bool TVOZAOUnion::InternalGetEof() {
    // Only StepIntersect sets FEof. Otherwise INTERSECT also ends on a right input that was empty
    // at First, EXCEPT ends with the left alone, and UNION only when both are exhausted.
    if (FEof) return true;
    switch (FUnionType) {
        case autIntersect: return FRightEmpty || FLeftAO->GetEof();
        case autExcept: return FLeftAO->GetEof();
        default: return FLeftAO->GetEof() && FRightAO->GetEof();
    }
}

int64_t TVOZAOUnion::InternalGetRecordCount() {
    // A count exists only once a materialised result data set does; it is 0 before that.
    if (FIsMaterialized && FResultDataset) return FResultDataset->RecordCount();
    return 0;
}

}  // namespace voz
