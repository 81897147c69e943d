// The subquery node: running its statement (once, or once per enclosing
// row when correlated) and answering the scalar, row, EXISTS, IN and
// quantified questions from the result.
#include "engine/sql/select/VOZExprNodeSubquery.h"

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

// The columns a result shows. A result table's cursor may present a
// projection of its table (a derived table's columns narrowed to the
// subquery's select list) that the table component, opened before it, does
// not list among its fields; values are read through the cursor anyway.
const TVOZFieldDefs* ShownColumns(TVOZDataSet& Result) {
    TVOZCursor* cursor = Result.Handle();
    return cursor ? cursor->VisibleFieldDefs() : nullptr;
}

int32_t ShownColumnCount(TVOZDataSet& Result) {
    const TVOZFieldDefs* shown = ShownColumns(Result);
    return shown ? shown->GetCount() : Result.FieldCount();
}

}  // namespace

TVOZExprNodeSubquery::TVOZExprNodeSubquery(std::unique_ptr<TVOZSQLUnion> Query, void* QueryDataset,
                                           bool MustHaveOneRow, bool MustHaveOneField)
    : TVOZExprNode(true, false),
      FQuery(std::move(Query)),
      LQueryDataset(QueryDataset),
      FMustHaveOneRow(MustHaveOneRow),
      FMustHaveOneField(MustHaveOneField) {}

TVOZExprNodeSubquery::~TVOZExprNodeSubquery() = default;

TVOZExprNodePtr TVOZExprNodeSubquery::Clone() const {
    return std::make_unique<TVOZExprNodeSubquery>(FQuery->Clone(), LQueryDataset, FMustHaveOneRow, FMustHaveOneField);
}

void* TVOZExprNodeSubquery::QueryDataset() const {
    if (LQueryDataset == nullptr) throw EVOZException::Fmt(err::E30419, std::string("subquery"));
    return LQueryDataset;
}

bool TVOZExprNodeSubquery::Correlated() {
    if (!FCorrelated) {
        // Planned alone, a subquery that names the enclosing row keeps
        // that condition: it has no place in its own plan.
        std::unique_ptr<TVOZSQLUnion> probe = FQuery->Clone();
        std::unique_ptr<TVOZAO> plan = probe->BuildAOTree(QueryDataset(), true, nullptr, nullptr, true);
        FCorrelated = !probe->AllConditionsApplied();
    }
    return *FCorrelated;
}

bool TVOZExprNodeSubquery::CanBeAssigned(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                         bool /*ForHavingClause*/) {
    if (!Correlated()) return true;
    if (AO == nullptr) return false;
    // The subquery may name a column of a query further out, which it
    // finds through the operator's own enclosing query.
    AO->NoteEnclosingQuery(ParentQueryAO, ParentCursor);
    std::unique_ptr<TVOZSQLUnion> probe = FQuery->Clone();
    std::unique_ptr<TVOZAO> plan = probe->BuildAOTree(QueryDataset(), true, AO, nullptr, true);
    if (!probe->AllConditionsApplied()) return false;
    // The condition goes to this operator; pushed on into its table's
    // cursor it still names the enclosing row's columns as written here.
    LPlacedAO = AO;
    return true;
}

void TVOZExprNodeSubquery::AssignAO(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    if (AO) AO->NoteEnclosingQuery(ParentQueryAO, ParentCursor);
    // Planned against the operator, the subquery's columns of the
    // enclosing row are shown by it: an input that makes its result
    // before the subquery runs keeps them there.
    // Once per operator: the operators assign their conditions again at
    // every run.
    if (AO && AO != LProbedAO && Correlated()) {
        std::unique_ptr<TVOZSQLUnion> probe = FQuery->Clone();
        std::unique_ptr<TVOZAO> plan = probe->BuildAOTree(QueryDataset(), true, AO, nullptr, true);
        LProbedAO = AO;
    }
    LAO = AO;
    LCursor = nullptr;
    LCursorRecordBuffer = nullptr;
}

void TVOZExprNodeSubquery::AssignCursor(TVOZCursor* Cursor, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    if (LPlacedAO) LPlacedAO->NoteEnclosingQuery(ParentQueryAO, ParentCursor);
    LAO = nullptr;
    LCursor = Cursor;
    LCursorRecordBuffer = Cursor ? Cursor->CurrentRecordBuffer() : nullptr;
}

void TVOZExprNodeSubquery::AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields) {
    if (!ApplyToParentQueryFields) LCursorRecordBuffer = Buffer;
}

namespace {

// Makes the enclosing scan's record current on its cursor while the
// subquery plans and runs: the subquery's columns of the enclosing query
// read the cursor's current record.
class TEnclosingRowScope {
public:
    TEnclosingRowScope(TVOZCursor* Cursor, const uint8_t* Buffer) : FCursor(Buffer ? Cursor : nullptr) {
        if (!FCursor) return;
        FSaved = FCursor->CurrentRecordBuffer();
        FCursor->SetCurrentRecordBuffer(const_cast<uint8_t*>(Buffer));
    }
    ~TEnclosingRowScope() {
        if (FCursor) FCursor->SetCurrentRecordBuffer(FSaved);
    }
    TEnclosingRowScope(const TEnclosingRowScope&) = delete;
    TEnclosingRowScope& operator=(const TEnclosingRowScope&) = delete;

private:
    TVOZCursor* FCursor;
    uint8_t* FSaved = nullptr;
};

}  // namespace

TVOZDataSet& TVOZExprNodeSubquery::Result() {
    if (LResult && !Correlated()) return *LResult;
    return Run();
}

TVOZDataSet& TVOZExprNodeSubquery::Run() {
    void* query = QueryDataset();
    const bool correlated = Correlated();
    LResult = nullptr;
    FRun.reset();
    FRun = FQuery->Clone();
    bool readOnly = false;
    {
        TEnclosingRowScope row(correlated ? LCursor : nullptr, LCursorRecordBuffer);
        // The root of its own plan, so that its result is projected onto the
        // select list: column i is the i-th item, whatever order the plan
        // keeps its columns in. Not live: a live result would be the base
        // table with all its columns.
        // Run over a cursor, the operator the condition was placed on
        // still names the enclosing row's columns as the query wrote them
        // (a derived table's renamed column), which the cursor knows only
        // by its table's names.
        TVOZAO* enclosing = LAO ? LAO : LCursor ? LPlacedAO : nullptr;
        FRun->ExecSQL(query, true, false, readOnly, correlated ? enclosing : nullptr,
                      correlated ? LCursor : nullptr);
    }
    ++FRunCount;
    auto* result = static_cast<TVOZDataSet*>(FRun->GetResultDataset());
    if (result == nullptr) throw EVOZException::Fmt(err::E30419, std::string("subquery"));
    if (FMustHaveOneField && ShownColumnCount(*result) != 1)
        throw EVOZException::Fmt(err::E20246, ShownColumnCount(*result));
    if (FMustHaveOneRow) {
        result->First();
        if (result->Eof()) throw EVOZException(err::E20249);
        result->Next();
        if (!result->Eof()) throw EVOZException(err::E20247);
    }
    LResult = result;
    return *LResult;
}

TVOZAdvancedFieldType TVOZExprNodeSubquery::PlannedType(int32_t* Size) {
    std::unique_ptr<TVOZSQLUnion> probe = FQuery->Clone();
    std::unique_ptr<TVOZAO> plan = probe->BuildAOTree(QueryDataset(), false, nullptr, nullptr, true);
    const int32_t no = plan->GetFieldNoByVisibleNumber(0);
    if (Size) *Size = plan->GetFieldSize(no);
    return plan->GetFieldType(no);
}

void TVOZExprNodeSubquery::ReadFirstColumn(TVOZVariant& Value) { LResult->GetFieldValue(Value, 0, false); }

TVOZVariant& TVOZExprNodeSubquery::GetDataValue() {
    TVOZDataSet& result = Result();
    result.First();
    if (result.Eof()) {
        FValue->SetNull(FValue->DataType());
        return *FValue;
    }
    ReadFirstColumn(*FValue);
    return *FValue;
}

void TVOZExprNodeSubquery::ResetSubqueryFieldValues() {
    TVOZDataSet& result = Result();
    const int32_t count = ShownColumnCount(result);
    FFieldValues.resize(static_cast<size_t>(count));
    for (auto& box : FFieldValues)
        if (!box) box = std::make_unique<TVOZVariant>();
    result.First();
    for (int32_t i = 0; i < count; ++i) {
        if (result.Eof())
            FFieldValues[static_cast<size_t>(i)]->SetNull();
        else
            result.GetFieldValue(*FFieldValues[static_cast<size_t>(i)], i, false);
    }
}

TVOZVariant* TVOZExprNodeSubquery::GetSubqueryFieldValue(int32_t FieldNo) {
    if (FieldNo < 0 || FieldNo >= static_cast<int32_t>(FFieldValues.size())) return nullptr;
    return FFieldValues[static_cast<size_t>(FieldNo)].get();
}

TVOZAdvancedFieldType TVOZExprNodeSubquery::GetDataType() {
    if (Correlated()) return PlannedType(nullptr);
    TVOZDataSet& result = Result();
    if (ShownColumnCount(result) == 0) throw EVOZException(err::E30284);
    if (const TVOZFieldDefs* shown = ShownColumns(result)) return shown->GetDef(0)->AdvancedFieldType();
    return FieldTypeToVOZAdvFieldType(result.Fields()[0].DataType());
}

int32_t TVOZExprNodeSubquery::GetDataSize() {
    if (Correlated()) {
        int32_t size = 0;
        PlannedType(&size);
        return size;
    }
    TVOZDataSet& result = Result();
    if (const TVOZFieldDefs* shown = ShownColumns(result)) return shown->GetCount() > 0 ? shown->GetDef(0)->FieldSize() : 0;
    return result.FieldCount() > 0 ? result.Fields()[0].Size() : 0;
}

bool TVOZExprNodeSubquery::Exists() {
    TVOZDataSet& result = Result();
    result.First();
    return !result.Eof();
}

bool TVOZExprNodeSubquery::IsValueIn(const TVOZVariant& Value) {
    // The last answer holds for a repeated value only while the rows
    // cannot change: not for a subquery that runs for every outer row.
    const bool correlated = Correlated();
    if (!correlated && FPriorValueToCheck && Value.Compare(*FPriorValueToCheck, false, false, false) == cmprEqual)
        return FPriorResult;
    TVOZDataSet& result = Result();
    bool found = false;
    // A look-up: two-valued, so a NULL value finds a NULL row and nothing
    // else.
    TVOZVariant row;
    for (result.First(); !result.Eof() && !found; result.Next()) {
        ReadFirstColumn(row);
        found = Value.Compare(row, false, true, false) == cmprEqual;
    }
    if (correlated) return found;
    if (!FPriorValueToCheck) FPriorValueToCheck = std::make_unique<TVOZVariant>();
    FPriorValueToCheck->Assign(Value, true);
    FPriorResult = found;
    return found;
}

bool TVOZExprNodeSubquery::QuantifiedCompare(TVOZDataOperator Operator, TVOZQuantifier Quantifier,
                                             const TVOZVariant& Value) {
    TVOZDataSet& result = Result();
    result.First();
    if (result.Eof()) return false;
    // ANY: some row satisfies the comparison; ALL: no row fails it.
    TVOZVariant row;
    bool any = false, all = true;
    for (; !result.Eof(); result.Next()) {
        ReadFirstColumn(row);
        const TVOZCompareResult c = Value.Compare(row, true, false, false);
        bool holds = false;
        switch (Operator) {
            case doEQ: holds = c == cmprEqual; break;
            case doNE: holds = c == cmprLower || c == cmprGreater; break;
            case doLT: holds = c == cmprLower; break;
            case doLE: holds = c == cmprLower || c == cmprEqual; break;
            case doGT: holds = c == cmprGreater; break;
            case doGE: holds = c == cmprGreater || c == cmprEqual; break;
            default: holds = false; break;
        }
        any = any || holds;
        all = all && holds;
    }
    return Quantifier == qALL ? all : any;
}

TVOZExprNodePtr TVOZSQLQueryContext::ParseSubquery(TVOZLexer& Lexer, bool MustHaveOneRow, bool MustHaveOneField) {
    return std::make_unique<TVOZExprNodeSubquery>(MakeStatement<TVOZSQLUnion>(Lexer, *this), Query, MustHaveOneRow,
                                                  MustHaveOneField);
}

bool HasSubquery(TVOZExprNode* Node) {
    if (Node == nullptr) return false;
    if (Node->AsSubquery()) return true;
    for (int32_t i = 0; i < Node->ChildCount(); ++i)
        if (HasSubquery(Node->Child(i))) return true;
    return false;
}

}  // namespace voz
