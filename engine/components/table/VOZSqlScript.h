// The pieces of the SQL script a table is exported as (TVOZTable::
// ExportToSQL): names, column and index lines, constants and record values.
// Every piece is UTF-8 text, so Persian names and values survive whole.
//
// The script must read back as the same table through the engine's own SQL
// dialect, so:
//   - a name that the lexer would not read as one plain word (a blank, an
//     operator or quote character, a leading digit, a reserved word) is put
//     between square brackets, a "]" inside doubled; the statements accept a
//     bracketed name wherever a name stands, a quoted string they do not;
//   - every text literal has its apostrophes doubled, defaults and limits
//     included;
//   - floating-point values are written in the shortest form that reads
//     back as the same value ("." as the decimal separator whatever the
//     locale, single-precision columns in single precision);
//   - dates, times and date-times take the forms of the INSERT lines in
//     defaults and limits as well;
//   - byte, BLOB, graphic and formatted-memo values are MimeToBin('...')
//     of their bytes in Base64; memo and wide-memo values are text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/VOZTypes.h"

namespace db {
class TField;
}
namespace rtl {
class TStream;
}

namespace voz {

class TVOZAdvFieldDef;
class TVOZAdvFieldDefs;
class TVOZAdvIndexDef;
class TVOZAdvIndexDefs;
class TVOZVariant;

// The five switches of an export (the table owns one, ExportToSqlOptions).
class TVOZExportToSqlOptions {
public:
    bool Structure = true;            // CREATE TABLE with the indexes
    bool AddDropTable = true;         // DROP TABLE first (with Structure only)
    bool BlobSettings = false;        // block size and compression of BLOB columns
    bool Data = false;                // one INSERT per record
    bool FieldNamesInInserts = false; // the column list in every INSERT

    void Assign(const TVOZExportToSqlOptions& Source) { *this = Source; }
};

// The line end of the script.
inline constexpr std::string_view SqlScriptLineEnd = "\r\n";

// Whether the lexer reads Name as one plain word that is no reserved word.
bool IsPlainSqlName(std::u16string_view Name);
// A table, column or index name (the engine's 8-bit form) as the script
// writes it.
std::string SqlScriptName(const std::string& Name);
// Text between apostrophes, apostrophes inside doubled.
std::string SqlScriptText(std::u16string_view Text);
// The shortest text that reads back as the same value.
std::string SqlScriptDouble(double Value);
std::string SqlScriptSingle(float Value);
// MimeToBin('<Base64 of the bytes>').
std::string SqlScriptBytes(const void* Data, size_t Size);
// Platform dates (days since 1899-12-30 with the time as the fraction).
std::string SqlScriptDate(double Date);
std::string SqlScriptTime(double Time);
std::string SqlScriptDateTime(double DateTime);

// A default, minimum or maximum of a column of that type. A default that is
// an expression evaluated at insert (NOW, or a text kept as an expression)
// is written as the expression it is.
std::string SqlScriptConstant(TVOZAdvancedFieldType Type, const TVOZVariant& Value);
// The current value of a field of a column of that type (NULL included).
std::string SqlScriptFieldValue(TVOZAdvancedFieldType Type, const db::TField& Field);

// One column line without its separator: two blanks, name, type, options.
std::string SqlScriptColumn(const TVOZAdvFieldDef& Def, bool BlobSettings);
// One index line without its separator.
std::string SqlScriptIndex(const TVOZAdvIndexDef& Def);
// DROP TABLE (with AddDropTable) and CREATE TABLE with the columns and
// indexes, each line ended by CR LF.
std::string SqlScriptStructure(const std::string& TableName, const TVOZAdvFieldDefs& FieldDefs,
                               const TVOZAdvIndexDefs& IndexDefs, const TVOZExportToSqlOptions& Options);
// "INSERT INTO <name> " up to and including "values (".
std::string SqlScriptInsertHead(const std::string& TableName, const TVOZAdvFieldDefs& FieldDefs,
                                bool FieldNamesInInserts);

}  // namespace voz
