// The system-value node: ROWNUM counts its own evaluations. LASTAUTOINC
// reads a table component's counters, which the components layer offers;
// until it is wired in, the node reports the operator as unknown.
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExprNode.h"

namespace voz {

TVOZExprNodeSystem::TVOZExprNodeSystem(TVOZDataOperator Op, const std::string& /*SessionName*/,
                                       const std::string& /*DatabaseName*/, const std::string& TableName,
                                       const std::string& ColumnName, bool InMemory)
    : TVOZExprNode(Op, true, false), FTableName(TableName), FColumnName(ColumnName), FInMemory(InMemory) {}

TVOZVariant& TVOZExprNodeSystem::GetDataValue() {
    switch (FOperator) {
        case doROWNUM:
            // Never reset while the node lives: every read is the next row.
            if (FRowNumValue == INT32_MAX) throw EVOZException::Fmt(err::E30338, GetOperatorName(FOperator));
            ++FRowNumValue;
            FValue->Clear(bftSignedInt32);
            FValue->SetDataAsSignedInt32(FRowNumValue);
            return *FValue;
        default:
            throw EVOZException::Fmt(err::E30338, GetOperatorName(FOperator));
    }
}

TVOZAdvancedFieldType TVOZExprNodeSystem::GetDataType() {
    switch (FOperator) {
        case doLASTAUTOINC: return FFieldType;
        case doROWNUM: return aftInteger;
        default: return aftUnknown;
    }
}

}  // namespace voz
