// Expression nodes for the date functions (SYSDATE, CURRENT_DATE,
// CURRENT_TIME, TODATE, TOSTRING, EXTRACT) and for MIMETOBIN, which turns
// a Base64 text into BLOB bytes.
#pragma once

#include <memory>

#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/format/VOZDateFormat.h"

namespace voz {

class TVOZExprNodeDateFunction : public TVOZExprNode {
public:
    // SYSDATE, CURRENT_DATE, CURRENT_TIME: no children; the clock is read
    // at each evaluation (rtl::Now, injectable).
    explicit TVOZExprNodeDateFunction(TVOZDataOperator Op);
    // TODATE and TOSTRING over Node; the format is read at once, so a bad
    // format fails when the expression is parsed.
    TVOZExprNodeDateFunction(TVOZDataOperator Op, TVOZExprNodePtr Node, const std::u16string& FormatStr);
    // EXTRACT(ExtractField FROM ExtractSource).
    TVOZExprNodeDateFunction(TVOZDataOperator Op, TVOZDateTimeExtractField ExtractField,
                             TVOZExprNodePtr ExtractSource);

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override;

    TVOZDateTimeExtractField ExtractDateTimeField() const { return FExtractDateTimeField; }
    const TDateFormater* DateFormater() const { return FDateFormater.get(); }

private:
    // Clone's: the format is copied, not read again.
    TVOZExprNodeDateFunction(const TVOZExprNodeDateFunction& Source);

    void ToDate();
    void ToString();
    void Extract();

    std::unique_ptr<TDateFormater> FDateFormater;
    TVOZDateTimeExtractField FExtractDateTimeField = dtefYear;
};

// MIMETOBIN('...'): the constant child's text decoded from Base64 into a
// value of base type bftBlob.
class TVOZExprNodeBlob : public TVOZExprNode {
public:
    explicit TVOZExprNodeBlob(TVOZExprNodePtr Node);

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    // Its values are BLOB bytes: a text column of no length could hold
    // none of them.
    TVOZAdvancedFieldType GetDataType() override { return aftBlob; }
    int32_t GetDataSize() override { return 0; }

private:
    void MimeToBin();
};

}  // namespace voz
