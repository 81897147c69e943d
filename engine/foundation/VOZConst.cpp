/*
 * Holds the engine's error reporting and its fixed name tables. Engine status codes become
 * EVOZEngineError exceptions through Check and DbiError, whose message joins the code with a text
 * chosen by EngineErrorText. A process-wide ceiling, set for a scope by TVOZLockRetriesCeiling,
 * caps the retry counts that LockRetries hands out. The SQL reserved words are checked and sorted
 * at compile time into a per-letter index, so FindReservedWord finds a word's position in
 * VOZSQLReservedWords by a binary search over only the words that share its first letter.
 */
#include "engine/foundation/VOZConst.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {
// One ceiling for the whole process, shared by every thread. INT32_MAX leaves every count
// unchanged until a TVOZLockRetriesCeiling lowers it.
std::atomic<int32_t> RetriesCeiling{INT32_MAX};
}  // namespace

// Caps a caller's retry count at the current ceiling: with a ceiling of 3, a request of 10 gives 3
// and a request of 2 gives 2.
int32_t LockRetries(int32_t Count) { return std::min(Count, RetriesCeiling.load()); }

// Installs Ceiling and keeps the value it replaced. The destructor puts that value back, so nested
// scopes unwind to each outer ceiling in reverse order.
TVOZLockRetriesCeiling::TVOZLockRetriesCeiling(int32_t Ceiling) : FPrevious(RetriesCeiling.exchange(Ceiling)) {}

TVOZLockRetriesCeiling::~TVOZLockRetriesCeiling() { RetriesCeiling.store(FPrevious); }

// The record and lock codes get fixed texts. A constraint violation passes the caller's message
// through, and any other code gives an empty text.
std::string EngineErrorText(int32_t ErrorCode, const std::string& ErrMessage) {
    switch (ErrorCode) {
        case VOZ_ERR_INSERT_RECORD: return "Error adding record";
        case VOZ_ERR_UPDATE_RECORD: return "Error updating record";
        case VOZ_ERR_DELETE_RECORD: return "Error deleting record";
        case VOZ_ERR_UPDATE_RECORD_MODIFIED: return "Error updating record - record was modified by other process";
        case VOZ_ERR_DELETE_RECORD_MODIFIED: return "Error deleting record - record was modified by other process";
        case VOZ_ERR_UPDATE_RECORD_DELETED: return "Error updating record - record was deleted by other process";
        case VOZ_ERR_DELETE_RECORD_DELETED: return "Error deleting record - record was deleted by other process";
        case VOZ_ERR_CONSTRAINT_VIOLATED: return ErrMessage;
        case VOZ_ERR_UPDATE_RECORD_PROHIBITED: return "Cannot update record in temporary mode";
        case VOZ_ERR_DELETE_RECORD_PROHIBITED: return "Cannot delete record in temporary mode";
        case VOZ_ERR_CANCEL_PROHIBITED: return "Cannot cancel operation in temporary mode";
        case VOZ_ERR_RECORD_LOCKED: return "Record is locked";
        case VOZ_ERR_TABLE_LOCKED: return "Table is locked";
        default: return "";
    }
}

// The message is a fixed prefix, the code and the text from EngineErrorText. For a code with no
// text, the message ends in the code followed by a trailing space.
EVOZEngineError::EVOZEngineError(int32_t ErrorCode, const std::string& ErrMessage)
    : db::EDatabaseError(""), FErrorCode(ErrorCode), FErrorMessage(EngineErrorText(ErrorCode, ErrMessage)) {
    SetMessage("Vuzadova Engine Error # " + rtl::IntToStr(FErrorCode) + " " + FErrorMessage);
}

// Always throws and never returns normally.
void DbiError(int32_t ErrorCode, const std::string& ErrorMessage) {
    throw EVOZEngineError(ErrorCode, ErrorMessage);
}

// Only a status other than VOZ_ERR_OK throws. ErrorMessage reaches the exception's text only for a
// constraint violation, because EngineErrorText ignores it for every other code.
void Check(int32_t Status, const std::string& ErrorMessage) {
    if (Status != VOZ_ERR_OK) DbiError(Status, ErrorMessage);
}

// Indexed by a page type's value, from 0 up to ptLastType.
const std::array<std::string_view, ptLastType + 1> VOZPageTypeNames = {
    "Unknown Page",
    "Empty Page",
    "EAM Page",
    "PFS Page",
    "FileSystemDirectory Page",
    "ActiveSessionList Page",
    "TableList Page",
    "TableLocks Page",
    "TableMetaData Page",
    "TableMostUpdated Page",
    "TableRecord Page",
    "TableBlob Page",
    "TableIndex Page",
};

namespace {

// Positions in this list are the numbers FindReservedWord answers. Inserting or removing a word
// therefore changes the number of every word after it.
constexpr std::array<std::u16string_view, VOZMaxSQLReservedWords + 1> kReservedWords = {
    u"ABSOLUTE", u"ACTION", u"ADD", u"ALL", u"ALLOCATE", u"ALTER", u"AND", u"ANY", u"ARE", u"AS",
    u"ASC", u"ASSERTION", u"AT", u"AUTHORIZATION", u"AVG", u"BEGIN", u"BETWEEN", u"BIT",
    u"BIT_LENGTH", u"BOTH", u"BY", u"CASCADE", u"CASCADED", u"CASE", u"CAST", u"CATALOG", u"CHAR",
    u"CHARACTER", u"CHAR_LENGTH", u"CHARACTER_LENGTH", u"CHECK", u"CLOSE", u"COALESCE", u"COLLATE",
    u"COLLATION", u"COLUMN", u"COMMIT", u"CONNECT", u"CONNECTION", u"CONSTRAINT", u"CONSTRAINTS",
    u"CONTINUE", u"CONVERT", u"CORRESPONDING", u"COUNT", u"CREATE", u"CROSS", u"CURRENT",
    u"CURRENT_DATE", u"CURRENT_TIME", u"CURRENT_TIMESTAMP", u"CURRENT_USER", u"CURSOR", u"DATE",
    u"DAY", u"DEALLOCATE", u"DEC", u"DECIMAL", u"DECLARE", u"DEFAULT", u"DEFERRABLE", u"DEFERRED",
    u"DELETE", u"DESC", u"DESCRIBE", u"DESCRIPTOR", u"DIAGNOSTICS", u"DISCONNECT", u"DISTINCT",
    u"DOMAIN", u"DOUBLE", u"DROP", u"ELSE", u"END", u"END-EXEC", u"ESCAPE", u"EXCEPT", u"EXCEPTION",
    u"EXEC", u"EXECUTE", u"EXISTS", u"EXTERNAL", u"EXTRACT", u"FALSE", u"FETCH", u"FIRST", u"FLOAT",
    u"FOR", u"FOREIGN", u"FOUND", u"FROM", u"FULL", u"GET", u"GLOBAL", u"GO", u"GOTO", u"GRANT",
    u"GROUP", u"HAVING", u"HOUR", u"IDENTITY", u"IMMEDIATE", u"IN", u"INDICATOR", u"INITIALLY",
    u"INNER", u"INPUT", u"INSENSITIVE", u"INSERT", u"INT", u"INTEGER", u"INTERSECT", u"INTERVAL",
    u"INTO", u"IS", u"ISOLATION", u"JOIN", u"KEY", u"LANGUAGE", u"LAST", u"LEADING", u"LEFT",
    u"LEVEL", u"LIKE", u"LOCAL", u"LOWER", u"MATCH", u"MAX", u"MEMORY", u"MIN", u"MINUS", u"MINUTE",
    u"MODULE", u"MONTH", u"NAMES", u"NATIONAL", u"NATURAL", u"NCHAR", u"NEXT", u"NO", u"NOT",
    u"NULL", u"NULLIF", u"NUMERIC", u"OCTET_LENGTH", u"OF", u"ON", u"ONLY", u"OPEN", u"OPTION",
    u"OR", u"ORDER", u"OUTER", u"OUTPUT", u"OVERLAPS", u"PAD", u"PARTIAL", u"POSITION",
    u"PRECISION", u"PREPARE", u"PRESERVE", u"PRIMARY", u"PRIOR", u"PRIVILEGES", u"PROCEDURE",
    u"PUBLIC", u"READ", u"REAL", u"REFERENCES", u"RELATIVE", u"RESTRICT", u"REVOKE", u"RIGHT",
    u"ROLLBACK", u"ROWS", u"SCHEMA", u"SCROLL", u"SECOND", u"SECTION", u"SELECT", u"SESSION",
    u"SESSION_USER", u"SET", u"SIZE", u"SMALLINT", u"SOME", u"SPACE", u"SQL", u"SQLCODE",
    u"SQLERROR", u"SQLSTATE", u"SUBSTRING", u"SUM", u"SYSTEM_USER", u"TABLE", u"TEMPORARY", u"THEN",
    u"TIME", u"TIMESTAMP", u"TIMEZONE_HOUR", u"TIMEZONE_MINUTE", u"TO", u"TOP", u"TRAILING",
    u"TRANSACTION", u"TRANSLATE", u"TRANSLATION", u"TRIM", u"TRUE", u"UNION", u"UNIQUE", u"UNKNOWN",
    u"UPDATE", u"UPPER", u"USAGE", u"USER", u"USING", u"VALUE", u"VALUES", u"VARCHAR", u"VARYING",
    u"VIEW", u"WHEN", u"WHENEVER", u"WHERE", u"WITH", u"WORK", u"WRITE", u"YEAR", u"ZONE",
    u"PASSWORD", u"BLOBBLOCKSIZE", u"BLOBCOMPRESSIONMODE", u"BLOBCOMPRESSIONALGORITHM",
    u"LASTAUTOINC", u"MODIFY", u"NEW", u"INDEX", u"NOCASE", u"LTRIM", u"RTRIM", u"POS", u"LENGTH",
    u"SYSDATE", u"NOW", u"TODATE", u"TOSTRING", u"AUTOINDEXES", u"NOAUTOINDEXES", u"INCREMENT",
    u"LASTVALUE", u"MAXVALUE", u"MINVALUE", u"CYCLED", u"NOMAXVALUE", u"NOMINVALUE", u"NOCYCLED",
    u"INITIALVALUE", u"STARTVALUE", u"RENAME", u"START", u"FLUSH", u"AUTOINC", u"MIMETOBIN",
    u"ROWNUM", u"IF", u"TRUNCATE", u"ABS", u"ACOS", u"ASIN", u"ATAN", u"CEIL", u"COS", u"EXP",
    u"FLOOR", u"LOG", u"POWER", u"RAND", u"ROUND", u"SIGN", u"SIN", u"SQR", u"SQRT", u"HALFEVEN",
    u"HALFPOS", u"HALFNEG", u"HALFDOWN", u"HALFUP", u"RNDNEG", u"RNDPOS", u"RNDDOWN", u"RNDUP",
};

// The words' numbers in the order of their texts, sorted by the compiler:
// every identifier of every statement is looked up here, and halving the
// list costs a few comparisons where walking it cost hundreds.
constexpr auto kWordOrder = [] {
    // The indices are int16_t, so the list must stay below 32768 words.
    std::array<int16_t, VOZMaxSQLReservedWords + 1> order{};
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int16_t>(i);
    // Sorts in code-unit order, the same order the lower_bound in FindReservedWord relies on.
    // CHARACTER_LENGTH therefore comes before CHAR_LENGTH, because '_' sorts after every capital
    // letter.
    std::sort(order.begin(), order.end(), [](int16_t a, int16_t b) { return kReservedWords[a] < kReservedWords[b]; });
    // A throw reached during constant evaluation makes compilation fail, so a duplicated word
    // stops the build.
    for (size_t i = 1; i < order.size(); ++i)
        if (kReservedWords[order[i - 1]] == kReservedWords[order[i]]) throw "a reserved word is listed twice";
    return order;
}();

// Sizes the upper-case buffer in FindReservedWord and lets it reject longer text before copying
// anything.
constexpr size_t kLongestWord = [] {
    size_t n = 0;
    for (const auto w : kReservedWords) n = std::max(n, w.size());
    return n;
}();

// Every word starts with a capital ASCII letter (a word of the text that
// does not is no reserved word), and the words of each first letter lie
// together in the order: [first, last) of kWordOrder per letter, so that
// a look-up halves a dozen words instead of the whole list.
struct TLetterRange {
    int16_t First = 0;
    int16_t Last = 0;
};
constexpr auto kLetterRanges = [] {
    std::array<TLetterRange, 26> ranges{};
    // As with duplicates, a word that is empty or starts outside A to Z fails the build, because
    // the letter index below could not hold it.
    for (const int16_t i : kWordOrder)
        if (kReservedWords[i].empty() || kReservedWords[i][0] < u'A' || kReservedWords[i][0] > u'Z')
            throw "a reserved word starts with no capital letter";
    // For each letter, the first loop skips the words of earlier letters and the second spans that
    // letter's words. A letter with no words, such as Q, gets First equal to Last, which is an
    // empty range.
    for (size_t letter = 0; letter < ranges.size(); ++letter) {
        const char16_t c = static_cast<char16_t>(u'A' + letter);
        int16_t at = 0;
        while (at < static_cast<int16_t>(kWordOrder.size()) && kReservedWords[kWordOrder[at]][0] < c) ++at;
        ranges[letter].First = at;
        while (at < static_cast<int16_t>(kWordOrder.size()) && kReservedWords[kWordOrder[at]][0] == c) ++at;
        ranges[letter].Last = at;
    }
    return ranges;
}();

}  // namespace

const std::array<std::u16string_view, VOZMaxSQLReservedWords + 1> VOZSQLReservedWords = kReservedWords;

int32_t FindReservedWord(std::u16string_view Text) {
    if (Text.empty() || Text.size() > kLongestWord) return -1;
    // Only ASCII letters change case: a word is never matched through a
    // letter that merely upper-cases to an ASCII one.
    char16_t upper[kLongestWord];
    for (size_t i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i];
        upper[i] = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    const std::u16string_view word(upper, Text.size());
    // Text that starts with a digit, an underscore or any other non-letter cannot be a reserved
    // word. Such a first character would also index kLetterRanges outside its 26 entries.
    if (word[0] < u'A' || word[0] > u'Z') return -1;
    const TLetterRange range = kLetterRanges[static_cast<size_t>(word[0] - u'A')];
    const auto first = kWordOrder.begin() + range.First, last = kWordOrder.begin() + range.Last;
    // Binary search within the letter's slice only. The comparison takes the word at sorted index
    // i against the text, which matches the order kWordOrder was sorted in.
    const auto at = std::lower_bound(first, last, word,
                                     [](int16_t i, std::u16string_view w) { return kReservedWords[i] < w; });
    // Answers the word's position in the unsorted list, not its place in kWordOrder. For example,
    // "select" becomes SELECT, is found in the S slice, and returns SELECT's index in
    // VOZSQLReservedWords.
    return at != last && kReservedWords[*at] == word ? *at : -1;
}

}  // namespace voz
