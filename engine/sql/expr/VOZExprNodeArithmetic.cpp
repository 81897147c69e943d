// The arithmetic node: the four operations through the value box (which
// computes in the two values' common type) and the mathematical functions.
// Whole-number results never wrap: a result that leaves the 32-bit range
// is a 64-bit integer, one that leaves the 64-bit range an engine error.
#include <cmath>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/format/VOZDecimalRounding.h"
#include "platform/rtl/Random.h"

namespace voz {

// Stores a whole-valued number as a 32-bit integer when it fits and as a 64-bit integer otherwise,
// so 3e9 becomes a 64-bit value. A NaN fails both range tests and raises the error as well.
void TVOZExprNodeArithmetic::SetWholeNumber(long double Value, const char* Function) {
    // 2^63 is exactly representable; everything below it in magnitude fits.
    constexpr long double limit = 9223372036854775808.0L;
    if (!(Value >= -limit && Value < limit)) throw EVOZException::Fmt(err::E30201, std::string(Function));
    const int64_t whole = static_cast<int64_t>(Value);
    if (whole >= INT32_MIN && whole <= INT32_MAX) {
        FValue->Clear(bftSignedInt32);
        FValue->SetDataAsSignedInt32(static_cast<int32_t>(whole));
    } else {
        FValue->Clear(bftSignedInt64);
        FValue->SetDataAsSignedInt64(whole);
    }
}

TVOZVariant& TVOZExprNodeArithmetic::GetDataValue() {
    // Helpers for the mathematical functions, which read their arguments as doubles and always
    // give a double.
    auto number = [this](int32_t i) { return Child(i)->GetDataValue().GetDataAsDouble(); };
    auto setDouble = [this](double v) {
        FValue->Clear(bftDouble);
        FValue->SetDataAsDouble(v);
    };
    switch (FOperator) {
        case doADD:
            FValue->Assign(Child(0)->GetDataValue(), true);
            // Every child is added or multiplied in order through the box, so the type of the
            // result follows the box's common-type rules step by step.
            for (int32_t i = 1; i < ChildCount(); ++i) FValue->Add(Child(i)->GetDataValue());
            break;
        case doSUB:
            // Only child 0 is read, and its value is negated.
            FValue->Assign(Child(0)->GetDataValue(), true);
            FValue->InvertValue();
            break;
        case doMUL:
            FValue->Assign(Child(0)->GetDataValue(), true);
            for (int32_t i = 1; i < ChildCount(); ++i) FValue->Mul(Child(i)->GetDataValue());
            break;
        case doDIV:
            FValue->Assign(Child(0)->GetDataValue(), true);
            // Exactly two operands are read: child 0 divided by child 1.
            FValue->Division(Child(1)->GetDataValue());
            break;
        case doSQR: {
            TVOZVariant& v = Child(0)->GetDataValue();
            FValue->Assign(v, true);
            FValue->Mul(v);
            break;
        }
        case doABS: {
            TVOZVariant& v = Child(0)->GetDataValue();
            FValue->Assign(v, true);
            // A null passes through unchanged; any other value is negated only when it compares
            // lower than a 32-bit zero.
            if (v.IsNull()) break;
            TVOZVariant zero;
            zero.SetDataAsSignedInt32(0);
            if (v.Compare(zero, true, false, false) == cmprLower) FValue->InvertValue();
            break;
        }
        case doACOS: setDouble(std::acos(number(0))); break;
        case doASIN: setDouble(std::asin(number(0))); break;
        case doATAN: setDouble(std::atan(number(0))); break;
        case doCOS: setDouble(std::cos(number(0))); break;
        case doEXP: setDouble(std::exp(number(0))); break;
        case doLOG: setDouble(std::log(number(0))); break;
        case doSIN: setDouble(std::sin(number(0))); break;
        case doSQRT: setDouble(std::sqrt(number(0))); break;
        case doPOWER: setDouble(std::pow(number(0), number(1))); break;
        // CEIL, FLOOR and SIGN are computed in long double and stored as integers, so their
        // results are whole and the conversion in SetWholeNumber drops nothing.
        case doCEIL: SetWholeNumber(std::ceil(Child(0)->GetDataValue().GetDataAsExtended()), "CEIL"); break;
        case doFLOOR: SetWholeNumber(std::floor(Child(0)->GetDataValue().GetDataAsExtended()), "FLOOR"); break;
        case doSIGN: {
            const long double v = Child(0)->GetDataValue().GetDataAsExtended();
            SetWholeNumber(v > 0 ? 1 : v < 0 ? -1 : 0, "SIGN");
            break;
        }
        case doRAND: {
            // 0 .. n - 1; a bound of 0 or less has only 0 to give.
            const int64_t bound = Child(0)->GetDataValue().GetDataAsSignedInt64();
            const int64_t r =
                bound <= 1 ? 0 : static_cast<int64_t>(rtl::CurrentRandom().Next() % static_cast<uint64_t>(bound));
            SetWholeNumber(static_cast<long double>(r), "RAND");
            break;
        }
        case doROUND: {
            const double value = Child(0)->GetDataValue().GetDataAsDouble();
            if (ChildCount() == 1) {
                // Halves to even, as the dialect's default rounding does.
                SetWholeNumber(DecimalRoundDbl(value, 0, drHalfEven), "ROUND");
                break;
            }
            const int32_t digits = Child(1)->GetDataValue().GetDataAsSignedInt32();
            tDecimalRoundingCtrl mode = drHalfEven;
            if (ChildCount() > 2) {
                // The grammar stores the rounding word's number in the
                // reserved-word table: HALFEVEN ... RNDUP are 283 to 291.
                const int32_t word = Child(2)->GetDataValue().GetDataAsSignedInt32();
                if (word < 283 || word > 291) throw EVOZException::Fmt(err::E30121, GetOperatorName(FOperator));
                mode = static_cast<tDecimalRoundingCtrl>(drHalfEven + (word - 283));
            }
            // With a digit count the result stays a double, and the rounding mode comes from the
            // third argument when one is given.
            setDouble(static_cast<double>(DecimalRoundDbl(value, digits, mode)));
            break;
        }
        default:
            throw EVOZException::Fmt(err::E30121, GetOperatorName(FOperator));
    }
    return *FValue;
}

TVOZAdvancedFieldType TVOZExprNodeArithmetic::GetDataType() {
    switch (FOperator) {
        case doABS: case doSQR: return Child(0)->GetDataType();
        case doCEIL: case doFLOOR: case doRAND: case doSIGN: return aftInteger;
        // ROUND is an integer only in its one-argument form, matching the two paths in
        // GetDataValue.
        case doROUND: return ChildCount() == 1 ? aftInteger : aftDouble;
        case doACOS: case doASIN: case doATAN: case doCOS: case doEXP: case doLOG: case doPOWER: case doSIN:
        case doSQRT:
            return aftDouble;
        default: return TVOZExprNode::GetDataType();
    }
}

}  // namespace voz
