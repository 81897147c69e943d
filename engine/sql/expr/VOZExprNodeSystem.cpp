// The system-value node: ROWNUM counts its own evaluations; LASTAUTOINC
// reads the last value the engine gave an auto-increment column in this
// session, through a read-only table component the node opens once.
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExprNode.h"

namespace voz {

TVOZExprNodeSystem::TVOZExprNodeSystem(TVOZDataOperator Op, const std::string& SessionName,
                                       const std::string& DatabaseName, const std::string& TableName,
                                       const std::string& ColumnName, bool InMemory)
    : TVOZExprNode(Op, true, false), FTableName(TableName), FColumnName(ColumnName), FInMemory(InMemory) {
    if (Op != doLASTAUTOINC) return;
    FTable = std::make_unique<TVOZTable>();
    FTable->SetSessionName(SessionName);
    FTable->SetDatabaseName(InMemory ? "MEMORY" : DatabaseName);
    FTable->SetTableName(TableName);
    FTable->SetReadOnly(true);
    FTable->Open();
    const TVOZAdvFieldDef* Column = FTable->AdvFieldDefs().Find(ColumnName);
    if (!Column) throw EVOZException::Fmt(err::E30337, ColumnName);
    FFieldType = Column->DataType();
}

TVOZExprNodeSystem::~TVOZExprNodeSystem() = default;

TVOZVariant& TVOZExprNodeSystem::GetDataValue() {
    switch (FOperator) {
        case doLASTAUTOINC:
            FValue->Clear(bftSignedInt64);
            FValue->SetDataAsSignedInt64(FTable->LastAutoincValue(FColumnName));
            return *FValue;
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
