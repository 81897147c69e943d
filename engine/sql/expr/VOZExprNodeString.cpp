// The string-function node. Texts keep their width: an 8-bit operand is
// worked on as 8-bit (Windows-1256) text, a wide one as UTF-16; a value
// that is no text is first cast to an 8-bit text.
#include <algorithm>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"

namespace voz {

namespace {

// A copy of the value as a text of the same width (8-bit for a non-text).
void CopyAsText(const TVOZVariant& Source, TVOZVariant& Target) {
    // The copy keeps a text's width; a non-NULL value of any other type is cast to an 8-bit text.
    // A NULL of another type is retyped as an empty 8-bit text box, so every caller gets a text
    // type whether or not a value came.
    Target.Assign(Source, true);
    if (!Target.IsNull() && !Target.IsStringDataType()) Target.Cast(bftVarchar);
    if (Target.IsNull() && !Target.IsStringDataType()) Target.Clear(bftVarchar);
}

// Trims every character whose unsigned code is 32 or less, so tabs, newlines and other control
// characters go as well as spaces. Each character is read through its unsigned type, so an 8-bit
// byte above 127 counts as 128 to 255 and is kept. Example: "\t ab \r" trimmed at both ends gives
// "ab".
template <class S>
S TrimText(const S& Text, bool Left, bool Right) {
    size_t first = 0, last = Text.size();
    if (Left)
        while (first < last && static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(
                                   Text[first])) <= 32)
            ++first;
    // The right walk stops at first, so an all-blank text ends with first equal to last and yields
    // an empty string, never a negative length.
    if (Right)
        while (last > first && static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(
                                   Text[last - 1])) <= 32)
            --last;
    return Text.substr(first, last - first);
}

// The box is retyped to the chosen width before it is written, so only the string of that width is
// used and the other argument is ignored.
void SetText(TVOZVariant& Box, bool Wide, const std::u16string& WideText, const std::string& Text) {
    Box.Clear(Wide ? bftWideVarchar : bftVarchar);
    if (Wide)
        Box.SetDataAsWideString(WideText);
    else
        Box.SetDataAsAnsiString(Text);
}

}  // namespace

bool TVOZExprNodeStringFunction::InitStringValue() {
    CopyAsText(Child(0)->GetDataValue(), *FValue);
    // FValue is left holding the text copy even when it is NULL, so a caller that breaks out at
    // once returns a NULL text.
    return !FValue->IsNull();
}

TVOZVariant& TVOZExprNodeStringFunction::GetDataValue() {
    switch (FOperator) {
        // The first operand seeds the result. A NULL first operand leaves FValue NULL until a
        // non-NULL part comes, which is then taken whole. So 'a' || NULL || 'b' gives 'ab', and
        // the result is NULL only when every part is NULL.
        case doCONCAT: {
            InitStringValue();
            for (int32_t i = 1; i < ChildCount(); ++i) {
                TVOZVariant part;
                CopyAsText(Child(i)->GetDataValue(), part);
                // A NULL part counts as empty.
                if (part.IsNull()) continue;
                if (FValue->IsNull()) {
                    FValue->Assign(part, true);
                    continue;
                }
                // The result turns UTF-16 as soon as either side is wide and stays wide for the
                // later parts. For example, 8-bit 'ab' joined with a wide 'c' gives a wide 'abc'.
                if (FValue->IsWideStringDataType() || part.IsWideStringDataType()) {
                    const std::u16string joined = FValue->GetDataAsWideString() + part.GetDataAsWideString();
                    SetText(*FValue, true, joined, {});
                } else {
                    const std::string joined = FValue->GetDataAsAnsiString() + part.GetDataAsAnsiString();
                    SetText(*FValue, false, {}, joined);
                }
            }
            break;
        }
        case doUPPER:
        case doLOWER:
        case doTRIM:
        case doLTRIM:
        case doRTRIM: {
            // A NULL operand leaves FValue as the NULL text that InitStringValue made.
            if (!InitStringValue()) break;
            const bool wide = FValue->IsWideStringDataType();
            // Only the string of the operand's width is filled and worked on; the other stays
            // empty and SetText ignores it.
            std::u16string w = wide ? FValue->GetDataAsWideString() : std::u16string();
            std::string a = wide ? std::string() : FValue->GetDataAsAnsiString();
            switch (FOperator) {
                case doUPPER: wide ? (void)(w = WideUpperCase(w)) : (void)(a = AnsiUpperCase(a)); break;
                case doLOWER: wide ? (void)(w = WideLowerCase(w)) : (void)(a = AnsiLowerCase(a)); break;
                default: {
                    // TRIM trims both ends, LTRIM only the left (right is false) and RTRIM only
                    // the right.
                    const bool left = FOperator != doRTRIM, right = FOperator != doLTRIM;
                    wide ? (void)(w = TrimText(w, left, right)) : (void)(a = TrimText(a, left, right));
                }
            }
            SetText(*FValue, wide, w, a);
            break;
        }
        case doLENGTH: {
            TVOZVariant text;
            CopyAsText(Child(0)->GetDataValue(), text);
            FValue->Clear(bftSignedInt32);
            // LENGTH(NULL) is 0.
            FValue->SetDataAsSignedInt32(text.IsNull() ? 0 : std::max(text.StrLen(), 0));
            break;
        }
        case doPOS: {
            TVOZVariant what, where;
            CopyAsText(Child(0)->GetDataValue(), what);
            CopyAsText(Child(1)->GetDataValue(), where);
            int32_t position = 0;
            // When either operand is wide, both are compared as UTF-16; otherwise both are
            // compared as 8-bit text.
            if (what.IsWideStringDataType() || where.IsWideStringDataType()) {
                const std::u16string s = what.GetDataAsWideString(), in = where.GetDataAsWideString();
                // The answer is 1-based and is 0 when there is no match or the sought text is
                // empty. For example, 'b' in 'abc' is found at 1, giving 2.
                const size_t at = s.empty() ? std::u16string::npos : in.find(s);
                if (at != std::u16string::npos) position = static_cast<int32_t>(at) + 1;
            } else {
                const std::string s = what.GetDataAsAnsiString(), in = where.GetDataAsAnsiString();
                const size_t at = s.empty() ? std::string::npos : in.find(s);
                if (at != std::string::npos) position = static_cast<int32_t>(at) + 1;
            }
            FValue->Clear(bftSignedInt32);
            FValue->SetDataAsSignedInt32(position);
            break;
        }
        case doSUBSTRING: {
            // The start is 1-based and raised to at least 1, so a start of 0 or below begins at
            // the first character.
            const int64_t start = std::max<int64_t>(Child(1)->GetDataValue().GetDataAsSignedInt32(), 1);
            int64_t length;
            if (ChildCount() > 2) {
                length = Child(2)->GetDataValue().GetDataAsSignedInt32();
            } else {
                TVOZVariant text;
                CopyAsText(Child(0)->GetDataValue(), text);
                length = text.IsNull() ? 0 : text.StrLen();
            }
            // The start and length operands were already read, so they are evaluated even when the
            // text is NULL.
            if (!InitStringValue()) break;
            const bool wide = FValue->IsWideStringDataType();
            std::u16string w = wide ? FValue->GetDataAsWideString() : std::u16string();
            std::string a = wide ? std::string() : FValue->GetDataAsAnsiString();
            const int64_t size = wide ? static_cast<int64_t>(w.size()) : static_cast<int64_t>(a.size());
            const int64_t from = start - 1;
            // The count is limited to what remains after from. Example: 'abcdef' FROM 3 FOR 10
            // gives from 2, size 6 and count min(10, 4) = 4, so the result is 'cdef'. A start past
            // the end, or a length of 0 or less, gives an empty text; min(from, size) keeps
            // substr's position in range.
            const int64_t count = length <= 0 || from >= size ? 0 : std::min(length, size - from);
            if (wide)
                w = w.substr(static_cast<size_t>(std::min(from, size)), static_cast<size_t>(count));
            else
                a = a.substr(static_cast<size_t>(std::min(from, size)), static_cast<size_t>(count));
            SetText(*FValue, wide, w, a);
            break;
        }
        default:
            // No other operator is a string function; 30131 names it.
            throw EVOZException::Fmt(err::E30131, GetOperatorName(FOperator));
    }
    return *FValue;
}

TVOZAdvancedFieldType TVOZExprNodeStringFunction::GetDataType() {
    switch (FOperator) {
        // These keep the operand's type, except that a CLOB operand gives a sized text of the same
        // width.
        case doUPPER: case doLOWER: case doTRIM: case doLTRIM: case doRTRIM: case doSUBSTRING: {
            const TVOZAdvancedFieldType t = Child(0)->GetDataType();
            const TVOZBaseFieldType base = AdvancedFieldTypeToBaseFieldType(t);
            if (base == bftClob) return aftString;
            if (base == bftWideClob) return aftWideString;
            return t;
        }
        case doLENGTH: case doPOS: return aftInteger;
        case doCONCAT: {
            // A CLOB has no length that a sized text could hold: joined
            // with one, the result is a CLOB, wide when any part is wide.
            bool clob = false, wide = false;
            for (int32_t i = 0; i < ChildCount(); ++i) {
                const TVOZBaseFieldType base = AdvancedFieldTypeToBaseFieldType(Child(i)->GetDataType());
                clob = clob || base == bftClob || base == bftWideClob;
                wide = wide || base == bftWideClob || IsWideStringFieldType(base);
            }
            if (clob) return wide ? aftWideMemo : aftMemo;
            return TVOZExprNode::GetDataType();
        }
        default: return TVOZExprNode::GetDataType();
    }
}

int32_t TVOZExprNodeStringFunction::GetDataSize() {
    switch (FOperator) {
        case doCONCAT: {
            // A result that is not a sized text has size 0. The sum is capped at INT32_MAX, so two
            // sizes near 2^31 give INT32_MAX instead of wrapping.
            if (!IsStringFieldType(GetDataType())) return 0;
            int64_t size = 0;
            for (int32_t i = 0; i < ChildCount(); ++i) size += Child(i)->GetDataSize();
            return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
        }
        case doUPPER: case doLOWER: case doTRIM: case doLTRIM: case doRTRIM: return Child(0)->GetDataSize();
        case doSUBSTRING: {
            const int32_t size = Child(0)->GetDataSize();
            // A known operand size, or a result that is not text, is the answer. An operand of
            // size 0 that yields text takes the length operand's value, which evaluates that
            // child, or 4096 when no length is given.
            if (size != 0 || !IsStringFieldType(AdvancedFieldTypeToBaseFieldType(GetDataType()))) return size;
            return ChildCount() > 2 ? Child(2)->GetDataValue().GetDataAsSignedInt32() : 4096;
        }
        default: return 0;
    }
}

}  // namespace voz
