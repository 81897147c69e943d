// The date functions: the clock, TODATE, TOSTRING and EXTRACT.
#include <cmath>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExprNodeDates.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZExprNodeDateFunction::TVOZExprNodeDateFunction(TVOZDataOperator Op) : TVOZExprNode(Op, false, false) {}

TVOZExprNodeDateFunction::TVOZExprNodeDateFunction(TVOZDataOperator Op, TVOZExprNodePtr Node,
                                                   const std::u16string& FormatStr)
    : TVOZExprNode(Op, std::move(Node), false, false), FDateFormater(std::make_unique<TDateFormater>(FormatStr)) {}

TVOZExprNodeDateFunction::TVOZExprNodeDateFunction(TVOZDataOperator Op, TVOZDateTimeExtractField ExtractField,
                                                   TVOZExprNodePtr ExtractSource)
    : TVOZExprNode(Op, std::move(ExtractSource), false, false), FExtractDateTimeField(ExtractField) {}

// Each call recomputes into the shared FValue and returns a reference to it, so a caller that
// keeps the reference sees it overwritten by the next evaluation; the three clock operators read
// rtl::Now every time.
TVOZVariant& TVOZExprNodeDateFunction::GetDataValue() {
    switch (FOperator) {
        case doSYSDATE:
            FValue->Clear(bftDateTime);
            FValue->SetDataAsTDateTime(rtl::Now());
            break;
        case doCURRENT_DATE:
            FValue->Clear(bftDate);
            FValue->SetDataAsTDate(rtl::Now());
            break;
        case doCURRENT_TIME:
            FValue->Clear(bftTime);
            FValue->SetDataAsTTime(rtl::Now());
            break;
        case doTODATE: ToDate(); break;
        case doTOSTRING: ToString(); break;
        case doEXTRACT: Extract(); break;
        default: throw EVOZException::Fmt(err::E30130, GetOperatorName(FOperator));
    }
    return *FValue;
}

void TVOZExprNodeDateFunction::ToDate() {
    // Clearing before the child is read makes a NULL argument yield a NULL of DateTime type.
    FValue->Clear(bftDateTime);
    const TVOZVariant& argument = Child(0)->GetDataValue();
    if (argument.IsNull()) return;
    const rtl::TDateTime value = FDateFormater->ToDate(argument.GetDataAsWideString());
    FValue->Clear(bftDateTime);
    FValue->SetDataAsTDateTime(value);
    // The date part is the whole number and the time the fraction. 45000.5 keeps DateTime, 0.25
    // (whole 0) becomes a time, and 45000.0 (fraction 0) becomes a date; a value of exactly 0
    // passes through both casts.
    double whole = 0;
    const double fraction = std::modf(value, &whole);
    if (whole == 0) FValue->Cast(bftTime);
    if (fraction == 0) FValue->Cast(bftDate);
}

void TVOZExprNodeDateFunction::ToString() {
    // A NULL argument leaves a NULL varchar.
    FValue->Clear(bftVarchar);
    const TVOZVariant& argument = Child(0)->GetDataValue();
    if (argument.IsNull()) return;
    const std::u16string text = FDateFormater->ToString(argument.GetDataAsTDateTime());
    FValue->Clear(bftVarchar);
    // The formatted wide text is narrowed to code page 1256 before it is stored as an Ansi string.
    FValue->SetDataAsAnsiString(rtl::WideToCp1256(text));
}

void TVOZExprNodeDateFunction::Extract() {
    // A NULL source yields a NULL unsigned 16-bit value.
    FValue->Clear(bftUnsignedInt16);
    const TVOZVariant& argument = Child(0)->GetDataValue();
    if (argument.IsNull()) return;
    uint16_t part = 0;
    // This relies on the enum order: fields up to dtefDay are decoded from the date, later ones
    // from the time.
    if (FExtractDateTimeField <= dtefDay) {
        uint16_t year, month, day;
        rtl::DecodeDate(argument.GetDataAsTDate(), year, month, day);
        // Any date field other than year or month falls through to day, and on the time side
        // anything other than hour or minute gives seconds.
        part = FExtractDateTimeField == dtefYear ? year : FExtractDateTimeField == dtefMonth ? month : day;
    } else {
        uint16_t hour, minute, second, msec;
        rtl::DecodeTime(argument.GetDataAsTTime(), hour, minute, second, msec);
        part = FExtractDateTimeField == dtefHour ? hour : FExtractDateTimeField == dtefMinute ? minute : second;
    }
    FValue->Clear(bftUnsignedInt16);
    FValue->SetDataAsUnsignedInt16(part);
}

TVOZAdvancedFieldType TVOZExprNodeDateFunction::GetDataType() {
    switch (FOperator) {
        case doSYSDATE: return aftDateTime;
        case doCURRENT_DATE: return aftDate;
        case doCURRENT_TIME: return aftTime;
        // The TODATE type comes from the format alone, whatever type ToDate later casts a given
        // value to.
        case doTODATE: return FDateFormater->GetDataType();
        case doTOSTRING: return aftString;
        case doEXTRACT: return aftWord;
        default: throw EVOZException::Fmt(err::E30287, GetOperatorName(FOperator));
    }
}

int32_t TVOZExprNodeDateFunction::GetDataSize() {
    // Only TOSTRING reports a size, the formatter's longest output; every other operator reports
    // 0.
    return FOperator == doTOSTRING ? FDateFormater->GetStringMaxSize() : 0;
}

}  // namespace voz
