// The pieces of an exported table's SQL script (see the header).
#include "engine/components/table/VOZSqlScript.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZCryptUtil.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "platform/db/Field.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Characters past ASCII that still separate words or look like blanks.
bool IsWideBlank(char16_t c) {
    return c == 0x85 || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// A character that continues one plain word: ASCII letters, digits, "_"
// and "$" (the engine's own index names hold "$"), and any character past
// ASCII that is no blank (Persian letters, the zero-width non-joiner).
bool IsWordChar(char16_t c) {
    if (c < 0x80) return IsAsciiLetter(c) || IsDigit(c) || c == u'_' || c == u'$';
    return !IsWideBlank(c);
}

std::string Utf8(std::u16string_view Text) { return rtl::UTF16ToUTF8(Text); }

std::string Int64Text(int64_t Value) { return std::to_string(Value); }

std::string BoolText(bool Value) { return Value ? "True" : "False"; }

// The year is padded to four digits and month and day to two, quotes included: year 7, month 3,
// day 9 gives '0007-03-09'.
std::string FormatDate(uint16_t Y, uint16_t M, uint16_t D) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "'%.4d-%.2d-%.2d'", Y, M, D);
    return buf;
}

// Any algorithm not listed, the absence of compression included, is written as NONE.
std::string CompressionName(TCompressionAlgorithm Algorithm) {
    switch (Algorithm) {
        case caZLIB: return "ZLIB";
        case caBZIP: return "BZIP";
        case caPPM: return "PPM";
        default: return "NONE";
    }
}

bool IsFloatType(TVOZAdvancedFieldType Type) {
    return Type == aftSingle || Type == aftDouble || Type == aftExtended || Type == aftCurrency;
}

// This relies on the enum's declaration order: every type declared from aftShortint through
// aftAutoIncCardinal counts as an integer, and its value is written through a signed 64-bit
// integer.
bool IsIntegerType(TVOZAdvancedFieldType Type) {
    return (Type >= aftShortint && Type <= aftAutoIncCardinal);
}

// Memo and wide-memo columns hold text; the other BLOB types bytes.
bool IsTextType(TVOZAdvancedFieldType Type) {
    return IsStringFieldType(Type) || Type == aftMemo || Type == aftWideMemo;
}

// The index's field, descending and case-insensitive lists are split by GetNamesList before each
// column is looked up.
std::vector<std::string> Names(const std::string& List) {
    std::vector<std::string> names;
    GetNamesList(&names, List);
    return names;
}

// The engine's 8-bit name is widened from code page 1256 and upper-cased one character at a time,
// so InList can compare names without regard to case.
std::u16string Upper(std::string_view Cp1256) {
    std::u16string text = rtl::Cp1256ToWide(Cp1256);
    for (char16_t& c : text) c = rtl::UpperChar(c);
    return text;
}

// This is a linear search that upper-cases each item again on every call; an empty list never
// matches.
bool InList(const std::vector<std::string>& List, const std::string& Name) {
    const std::u16string upper = Upper(Name);
    for (const std::string& item : List)
        if (Upper(item) == upper) return true;
    return false;
}

// The autoincrement settings when any differs from what the dialect gives
// a column without them.
std::string AutoincSettings(const TVOZAdvFieldDef& Def) {
    // Settings are joined with ", ": increment 2 and cycled give " (INCREMENT 2, CYCLED)". When
    // all five match the dialect's defaults (1, 0, 0, INT64_MAX, not cycled), the result is empty
    // and no parentheses are written.
    std::string items;
    auto add = [&items](const std::string& item) {
        if (!items.empty()) items += ", ";
        items += item;
    };
    if (Def.AutoincIncrement() != 1) add("INCREMENT " + Int64Text(Def.AutoincIncrement()));
    if (Def.AutoincInitialValue() != 0) add("INITIALVALUE " + Int64Text(Def.AutoincInitialValue()));
    if (Def.AutoincMinValue() != 0) add("MINVALUE " + Int64Text(Def.AutoincMinValue()));
    if (Def.AutoincMaxValue() != INT64_MAX) add("MAXVALUE " + Int64Text(Def.AutoincMaxValue()));
    if (Def.AutoincCycled()) add("CYCLED");
    return items.empty() ? items : " (" + items + ")";
}

}  // namespace

bool IsPlainSqlName(std::u16string_view Name) {
    // An empty name or one starting with a digit is never plain; the reserved-word lookup runs
    // last, after every character has passed IsWordChar.
    if (Name.empty() || IsDigit(Name.front())) return false;
    for (char16_t c : Name)
        if (!IsWordChar(c)) return false;
    return FindReservedWord(Name) < 0;
}

std::string SqlScriptName(const std::string& Name) {
    const std::u16string wide = rtl::Cp1256ToWide(Name);
    if (IsPlainSqlName(wide)) return Utf8(wide);
    std::u16string quoted = u"[";
    // Every character is copied and a "]" is doubled, so a]b becomes [a]]b]; the brackets go
    // around the whole name.
    for (char16_t c : wide) {
        quoted += c;
        if (c == u']') quoted += c;
    }
    quoted += u']';
    return Utf8(quoted);
}

std::string SqlScriptText(std::u16string_view Text) {
    // Apostrophes are doubled inside the quotes: it's becomes 'it''s'.
    std::u16string quoted = u"'";
    for (char16_t c : Text) {
        quoted += c;
        if (c == u'\'') quoted += c;
    }
    quoted += u'\'';
    return Utf8(quoted);
}

std::string SqlScriptDouble(double Value) {
    char buf[64];
    // std::to_chars with no format or precision gives the shortest text that reads back as the
    // same double, with "." whatever the locale; on an error the result is empty.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string SqlScriptSingle(float Value) {
    char buf[64];
    // The float overload gives the shortest text for the float itself, so 0.1f is written as 0.1,
    // not as the longer expansion of its double value.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string SqlScriptBytes(const void* Data, size_t Size) {
    // Size is narrowed to int32_t for the MIME64 formatter.
    return "MimeToBin('" + TStringFormat_MIME64::StrTo(Data, static_cast<int32_t>(Size)) + "')";
}

std::string SqlScriptDate(double Date) {
    uint16_t y, m, d;
    rtl::DecodeDate(Date, y, m, d);
    return FormatDate(y, m, d);
}

std::string SqlScriptTime(double Time) {
    uint16_t h, n, s, ms;
    rtl::DecodeTime(Time, h, n, s, ms);
    char buf[64];
    // Milliseconds are dropped: 13:05:09.250 becomes ToDate('13:05:09','HH24:NN:SS').
    std::snprintf(buf, sizeof buf, "ToDate('%.2d:%.2d:%.2d','HH24:NN:SS')", h, n, s);
    return buf;
}

std::string SqlScriptDateTime(double DateTime) {
    uint16_t y, m, d, h, n, s, ms;
    rtl::DecodeDate(DateTime, y, m, d);
    // Date and time are decoded from the same value; milliseconds are not written.
    rtl::DecodeTime(DateTime, h, n, s, ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "'%.4d-%.2d-%.2d %.2d:%.2d:%.2d'", y, m, d, h, n, s);
    return buf;
}

std::string SqlScriptConstant(TVOZAdvancedFieldType Type, const TVOZVariant& Value) {
    // NULL is tested first, so a null value of any type is written as NULL.
    if (Value.IsNull()) return "NULL";
    // A text kept as an expression (a default such as NOW, or one the SQL
    // dialect stored with its quotes) is written as the expression it is.
    if (Value.IsStringDataType() && (!IsTextType(Type) || IsNonConstantExpression(Value)))
        return Utf8(Value.GetDataAsWideString());
    if (IsTextType(Type)) return SqlScriptText(Value.GetDataAsWideString());
    if (IsIntegerType(Type)) return Int64Text(Value.GetDataAsSignedInt64());
    // The double is narrowed to float first, so a single-precision column's limit is written in
    // single precision, as its values are.
    if (Type == aftSingle) return SqlScriptSingle(static_cast<float>(Value.GetDataAsDouble()));
    if (IsFloatType(Type)) return SqlScriptDouble(Value.GetDataAsDouble());
    if (Type == aftBoolean) return BoolText(Value.GetDataAsBoolean());
    if (Type == aftDate) return SqlScriptDate(Value.GetDataAsTDate());
    if (Type == aftTime) return SqlScriptTime(Value.GetDataAsTTime());
    if (Type == aftDateTime || Type == aftTimeStamp) return SqlScriptDateTime(Value.GetDataAsTDateTime());
    // Only byte-like types fall through to here; their bytes are read as an 8-bit string and
    // written as Base64 inside MimeToBin.
    const std::string bytes = Value.GetDataAsAnsiString();
    return SqlScriptBytes(bytes.data(), bytes.size());
}

std::string SqlScriptFieldValue(TVOZAdvancedFieldType Type, const db::TField& Field) {
    if (Field.IsNull()) return "NULL";
    // Text, floating-point, boolean and date types are handled here; integers are caught by the
    // range test below the switch, and every other type is written as bytes.
    switch (Type) {
        case aftWideChar:
        case aftWideString:
        case aftWideMemo: return SqlScriptText(Field.AsWideString());
        case aftChar:
        case aftString:
        case aftGuid:
        // 8-bit text is widened from code page 1256 before quoting, so the UTF-8 output keeps its
        // characters.
        case aftMemo: return SqlScriptText(rtl::Cp1256ToWide(Field.AsString()));
        case aftSingle: return SqlScriptSingle(static_cast<float>(Field.AsFloat()));
        case aftDouble:
        case aftExtended: return SqlScriptDouble(Field.AsFloat());
        // Currency is read through AsCurrency and written with the double form.
        case aftCurrency: return SqlScriptDouble(Field.AsCurrency());
        case aftBoolean: return BoolText(Field.AsBoolean());
        case aftDate: return SqlScriptDate(Field.AsDateTime());
        case aftTime: return SqlScriptTime(Field.AsDateTime());
        case aftDateTime:
        case aftTimeStamp: return SqlScriptDateTime(Field.AsDateTime());
        default: break;
    }
    if (IsIntegerType(Type)) return Int64Text(Field.AsLargeInt());
    const std::vector<uint8_t> bytes = Field.AsBytes();
    return SqlScriptBytes(bytes.data(), bytes.size());
}

std::string SqlScriptColumn(const TVOZAdvFieldDef& Def, bool BlobSettings) {
    const TVOZAdvancedFieldType type = Def.DataType();
    std::string line = "  ";
    line += SqlScriptName(Def.Name());
    line += ' ';
    // aftString is written as VARCHAR; every other type takes the name AftToStr gives it. For
    // example, a required string column Name of size 40 becomes "  Name VARCHAR(40) NOT NULL".
    line += type == aftString ? std::string("VARCHAR") : AftToStr(type);
    if (IsSizebleFieldType(type)) {
        line += '(';
        line += std::to_string(Def.Size());
        line += ')';
    }
    if (IsAutoincFieldType(type)) line += AutoincSettings(Def);
    // BLOB storage settings are written only when the caller asks for them and the column is a
    // BLOB type.
    if (BlobSettings && IsBLOBFieldType(type)) {
        line += " BLOBBlockSize " + std::to_string(Def.BLOBBlockSize());
        line += " BLOBCompressionAlgorithm " + CompressionName(Def.BLOBCompressionAlgorithm());
        line += " BLOBCompressionMode " + std::to_string(Def.BLOBCompressionMode());
    }
    // Clauses follow a fixed order: DEFAULT, NOT NULL, MINVALUE, MAXVALUE. Each limit goes through
    // SqlScriptConstant with the column's own type.
    if (!Def.DefaultValue().IsNull()) line += " DEFAULT " + SqlScriptConstant(type, Def.DefaultValue());
    if (Def.Required()) line += " NOT NULL";
    if (!Def.MinValue().IsNull()) line += " MINVALUE " + SqlScriptConstant(type, Def.MinValue());
    if (!Def.MaxValue().IsNull()) line += " MAXVALUE " + SqlScriptConstant(type, Def.MaxValue());
    return line;
}

std::string SqlScriptIndex(const TVOZAdvIndexDef& Def) {
    const db::TIndexOptions options = Def.Options();
    // An index flagged both primary and unique is written as PRIMARY KEY.
    std::string line = (options & db::ixPrimary)  ? "  PRIMARY KEY"
                       : (options & db::ixUnique) ? "  UNIQUE INDEX"
                                                  : "  INDEX";
    // An unnamed index is written without a name.
    if (!Def.Name().empty()) {
        line += ' ';
        line += SqlScriptName(Def.Name());
    }
    line += " (";
    const std::vector<std::string> desc = Names(Def.DescFields());
    const std::vector<std::string> nocase = Names(Def.CaseInsFields());
    // Without a list of its own, the index's option covers every column.
    const bool allDesc = desc.empty() && (options & db::ixDescending);
    const bool allNoCase = nocase.empty() && (options & db::ixCaseInsensitive);
    bool first = true;
    for (const std::string& field : Names(Def.Fields())) {
        // Empty entries are skipped, and the first flag keeps a comma from being written before
        // the first column that is actually written.
        if (field.empty()) continue;
        if (!first) line += ", ";
        first = false;
        line += SqlScriptName(field);
        if (allDesc || InList(desc, field)) line += " DESC";
        if (allNoCase || InList(nocase, field)) line += " NOCASE";
    }
    return line + ")";
}

std::string SqlScriptStructure(const std::string& TableName, const TVOZAdvFieldDefs& FieldDefs,
                               const TVOZAdvIndexDefs& IndexDefs, const TVOZExportToSqlOptions& Options) {
    const std::string eol(SqlScriptLineEnd);
    const std::string name = SqlScriptName(TableName);
    std::string text;
    // IF EXISTS: the script also runs into a database that lacks the table,
    // where a plain DROP TABLE is an error.
    if (Options.AddDropTable) text += "DROP TABLE IF EXISTS " + name + ";" + eol;
    text += "CREATE TABLE " + name + " (" + eol;
    for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
        // The comma and line end go before each column after the first, so the last column has no
        // trailing comma.
        if (i > 0) text += "," + eol;
        text += SqlScriptColumn(FieldDefs[i], Options.BlobSettings);
    }
    for (int32_t i = 0; i < IndexDefs.Count(); ++i) text += ", " + eol + SqlScriptIndex(IndexDefs[i]);
    // The closing parenthesis stands on its own line, followed by ";" and a line end.
    text += eol + ");" + eol;
    return text;
}

std::string SqlScriptInsertHead(const std::string& TableName, const TVOZAdvFieldDefs& FieldDefs,
                                bool FieldNamesInInserts) {
    std::string text = "INSERT INTO " + SqlScriptName(TableName) + " ";
    // Without column names the head is "INSERT INTO T values (", and the values must follow in the
    // definitions' order.
    if (!FieldNamesInInserts) return text + "values (";
    text += "(";
    // With names it is "INSERT INTO T (A, B) values (", each name written as SqlScriptName gives
    // it.
    for (int32_t i = 0; i < FieldDefs.Count(); ++i) {
        if (i > 0) text += ", ";
        text += SqlScriptName(FieldDefs[i].Name());
    }
    return text + ") values (";
}

}  // namespace voz
