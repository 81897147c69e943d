// The subquery node: running its statement once and answering the
// scalar, row, EXISTS, IN and quantified questions from the result.
#include "engine/sql/select/VOZExprNodeSubquery.h"

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/plan/VOZAO.h"

namespace voz {

TVOZExprNodeSubquery::TVOZExprNodeSubquery(std::unique_ptr<TVOZSQLUnion> Query, void* QueryDataset,
                                           bool MustHaveOneRow, bool MustHaveOneField)
    : TVOZExprNode(true, false),
      FQuery(std::move(Query)),
      LQueryDataset(QueryDataset),
      FMustHaveOneRow(MustHaveOneRow),
      FMustHaveOneField(MustHaveOneField) {}

TVOZExprNodeSubquery::~TVOZExprNodeSubquery() = default;

TVOZDataSet& TVOZExprNodeSubquery::Result() {
    if (LResult) return *LResult;
    if (LQueryDataset == nullptr) throw EVOZException::Fmt(err::E30419, std::string("subquery"));
    bool readOnly = false;
    try {
        // Not live: the result is a table of exactly the select list.
        FQuery->ExecSQL(LQueryDataset, false, false, readOnly, nullptr, nullptr);
    } catch (const EVOZException& e) {
        // A column found nowhere in the subquery's own tables belongs to
        // the enclosing row: a correlated subquery.
        if (e.NativeError == err::E30144.Code || e.NativeError == err::E20244.Code)
            throw EVOZException::Fmt(err::E30419, std::string("correlated subquery"));
        throw;
    }
    auto* result = static_cast<TVOZDataSet*>(FQuery->GetResultDataset());
    if (result == nullptr) throw EVOZException::Fmt(err::E30419, std::string("subquery"));
    if (FMustHaveOneField && result->FieldCount() != 1) throw EVOZException::Fmt(err::E20246, result->FieldCount());
    if (FMustHaveOneRow) {
        result->First();
        if (result->Eof()) throw EVOZException(err::E20249);
        result->Next();
        if (!result->Eof()) throw EVOZException(err::E20247);
    }
    LResult = result;
    return *LResult;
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
    const int32_t count = result.FieldCount();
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
    TVOZDataSet& result = Result();
    if (result.FieldCount() == 0) throw EVOZException(err::E30284);
    return FieldTypeToVOZAdvFieldType(result.Fields()[0].DataType());
}

int32_t TVOZExprNodeSubquery::GetDataSize() {
    TVOZDataSet& result = Result();
    return result.FieldCount() > 0 ? result.Fields()[0].Size() : 0;
}

bool TVOZExprNodeSubquery::Exists() {
    TVOZDataSet& result = Result();
    result.First();
    return !result.Eof();
}

bool TVOZExprNodeSubquery::IsValueIn(const TVOZVariant& Value) {
    if (FPriorValueToCheck && Value.Compare(*FPriorValueToCheck, false, false, false) == cmprEqual)
        return FPriorResult;
    TVOZDataSet& result = Result();
    bool found = false;
    TVOZVariant row;
    for (result.First(); !result.Eof() && !found; result.Next()) {
        ReadFirstColumn(row);
        found = !row.IsNull() && Value.Compare(row, true, true, false) == cmprEqual;
    }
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

}  // namespace voz
