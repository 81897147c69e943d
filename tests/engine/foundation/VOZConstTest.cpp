/*
 * Tests the engine's constants and error types: Check turning a status into an EVOZEngineError
 * with a fixed text per code, the page type name table, the case-insensitive SQL reserved word
 * lookup, and the native error table with its formatted messages. Each test reads the tables
 * through their public lookups, and the MessageOf helper lets the error tests compare whole
 * messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/foundation/VOZConst.h"

using namespace voz;

namespace {

// Returns what() of the error Check raises, and optionally hands back its code and fixed text;
// "<nothing raised>" means Check returned normally, so any comparison against an expected message
// then fails.
std::string MessageOf(int32_t status, const std::string& text, int32_t* code = nullptr,
                      std::string* fixed = nullptr) {
    try {
        Check(status, text);
    } catch (const EVOZEngineError& e) {
        if (code) *code = e.ErrorCode();
        if (fixed) *fixed = e.ErrorMessage();
        return e.what();
    }
    return "<nothing raised>";
}

}  // namespace

// The table order pins the codes to -1, -2, ... -13 in turn; VOZ_ERR_CONSTRAINT_VIOLATED (-8) has
// no fixed text, so the caller's text passed to Check becomes its message.
TEST(EVOZEngineError, EveryStatusCodeHasItsFixedText) {
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {VOZ_ERR_INSERT_RECORD, "Error adding record"},
        {VOZ_ERR_UPDATE_RECORD, "Error updating record"},
        {VOZ_ERR_DELETE_RECORD, "Error deleting record"},
        {VOZ_ERR_UPDATE_RECORD_MODIFIED, "Error updating record - record was modified by other process"},
        {VOZ_ERR_DELETE_RECORD_MODIFIED, "Error deleting record - record was modified by other process"},
        {VOZ_ERR_UPDATE_RECORD_DELETED, "Error updating record - record was deleted by other process"},
        {VOZ_ERR_DELETE_RECORD_DELETED, "Error deleting record - record was deleted by other process"},
        {VOZ_ERR_CONSTRAINT_VIOLATED, "the caller's own text"},
        {VOZ_ERR_UPDATE_RECORD_PROHIBITED, "Cannot update record in temporary mode"},
        {VOZ_ERR_DELETE_RECORD_PROHIBITED, "Cannot delete record in temporary mode"},
        {VOZ_ERR_CANCEL_PROHIBITED, "Cannot cancel operation in temporary mode"},
        {VOZ_ERR_RECORD_LOCKED, "Record is locked"},
        {VOZ_ERR_TABLE_LOCKED, "Table is locked"},
    };
    int32_t expectedCode = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Counting down from -1 catches a constant that was renumbered or skipped.
        EXPECT_EQ(c.code, expectedCode--);
        int32_t code = 0;
        std::string fixed;
        const std::string msg = MessageOf(c.code, "the caller's own text", &code, &fixed);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(fixed, c.text);
        // The full message is the prefix, the code, one space and the fixed text, e.g. "Vuzadova
        // Engine Error # -12 Record is locked".
        EXPECT_EQ(msg, "Vuzadova Engine Error # " + std::to_string(c.code) + " " + c.text);
    }
}

TEST(EVOZEngineError, CheckRaisesOnlyForNonZeroStatusAndIsADatabaseError) {
    EXPECT_NO_THROW(Check(VOZ_ERR_OK, "anything"));
    // For -12 the fixed text wins even over an empty caller text; only -8 takes the caller's text,
    // as the next line shows.
    EXPECT_EQ(MessageOf(-12, ""), "Vuzadova Engine Error # -12 Record is locked");
    EXPECT_EQ(MessageOf(-8, "x"), "Vuzadova Engine Error # -8 x");
    // Statuses outside -1..-13, positive or below, still raise, but with nothing after the space.
    EXPECT_EQ(MessageOf(5, "x"), "Vuzadova Engine Error # 5 ");
    EXPECT_EQ(MessageOf(-14, "x"), "Vuzadova Engine Error # -14 ");
    // DbiError's throw is caught as db::EDatabaseError, so engine errors reach handlers written
    // for database errors.
    EXPECT_THROW(DbiError(-1, ""), db::EDatabaseError);
}

TEST(VOZConst, PageTypeNames) {
    const std::pair<uint8_t, const char*> names[] = {
        {ptUnknown, "Unknown Page"},
        {ptEmpty, "Empty Page"},
        {ptEAM, "EAM Page"},
        {ptPFS, "PFS Page"},
        {ptFileSystemDirectory, "FileSystemDirectory Page"},
        {ptActiveSessionList, "ActiveSessionList Page"},
        {ptTableList, "TableList Page"},
        {ptTableLocksFile, "TableLocks Page"},
        {ptTableMetaDataFile, "TableMetaData Page"},
        {ptTableMostUpdatedFile, "TableMostUpdated Page"},
        {ptTableRecord, "TableRecord Page"},
        {ptTableBlob, "TableBlob Page"},
        {ptTableIndex, "TableIndex Page"},
    };
    // The sizes must match, and each page type's value must equal its index, so the names table
    // can be indexed directly by the type byte.
    ASSERT_EQ(std::size(names), VOZPageTypeNames.size());
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(names[i].first, i);
        EXPECT_EQ(VOZPageTypeNames[names[i].first], names[i].second);
    }
    // ptAnyPage (255) lies outside the 0..12 range of real page types, so it can never name a
    // stored page.
    EXPECT_EQ(ptLastType, 12);
    EXPECT_EQ(ptAnyPage, 255);
}

TEST(VOZConst, ReservedWords) {
    // 292 entries at indices 0..291; "Rndup" finding 291 shows the last entry is reachable.
    EXPECT_EQ(VOZSQLReservedWords.size(), 292u);
    EXPECT_EQ(FindReservedWord(u"select"), 179);
    EXPECT_EQ(FindReservedWord(u"select"), rwSELECT);
    EXPECT_EQ(FindReservedWord(u"Rndup"), 291);
    EXPECT_EQ(FindReservedWord(u"absolutely"), -1);
    EXPECT_EQ(FindReservedWord(u"absolute"), rwABSOLUTE);
    EXPECT_EQ(FindReservedWord(u""), -1);
    EXPECT_EQ(FindReservedWord(u"end-exec"), rwEND_EXEC);
    EXPECT_EQ(FindReservedWord(u"LastAutoInc"), rwLAST_AUTOINC);
    EXPECT_EQ(VOZSQLReservedWords[rwABS], u"ABS");
    EXPECT_EQ(VOZSQLReservedWords[rwBLOBCOMPRESSIONALGORITHM], u"BLOBCOMPRESSIONALGORITHM");
    EXPECT_EQ(VOZSQLReservedWords[rwZONE], u"ZONE");
    // Every entry is upper case and unique, so the lookup finds each at its
    // index in any ASCII case; one letter more or less is another word or none.
    std::set<std::u16string_view> seen;
    for (int32_t i = 0; i <= VOZMaxSQLReservedWords; ++i) seen.insert(VOZSQLReservedWords[i]);
    // The set reaches the table size only if the loop over 0..VOZMaxSQLReservedWords covers all
    // 292 entries and none repeats.
    EXPECT_EQ(seen.size(), VOZSQLReservedWords.size());
    // The reference lookup is an exact, case-sensitive search, which gives the right answer
    // because every entry is upper case.
    const auto expected = [&](const std::u16string& text) {
        const auto at = std::find(VOZSQLReservedWords.begin(), VOZSQLReservedWords.end(), text);
        return at == VOZSQLReservedWords.end() ? -1 : static_cast<int32_t>(at - VOZSQLReservedWords.begin());
    };
    for (int32_t i = 0; i <= VOZMaxSQLReservedWords; ++i) {
        const std::u16string word(VOZSQLReservedWords[i]);
        // mixed lowers only the odd positions, e.g. "SELECT" becomes "SeLeCt".
        std::u16string lower = word, mixed = word;
        for (size_t k = 0; k < word.size(); ++k)
            if (word[k] >= u'A' && word[k] <= u'Z') {
                lower[k] = static_cast<char16_t>(word[k] - u'A' + u'a');
                if (k % 2 == 1) mixed[k] = lower[k];
            }
        EXPECT_EQ(FindReservedWord(word), i);
        EXPECT_EQ(FindReservedWord(lower), i);
        EXPECT_EQ(FindReservedWord(mixed), i);
        // A variant can itself be another reserved word, so the expected answer comes from the
        // reference search rather than being assumed to be -1.
        for (const std::u16string& other : {word + u"S", word + u"_", word.substr(0, word.size() - 1), u"A" + word})
            EXPECT_EQ(FindReservedWord(other), expected(other)) << i;
    }
    // Only ASCII letters change case: the long s and the dotless i upper-case
    // to S and I elsewhere, never here.
    EXPECT_EQ(FindReservedWord(u"\u017Felect"), -1);
    EXPECT_EQ(FindReservedWord(u"\u0131n"), -1);
    // The embedded NUL counts as part of the word: the lookup compares the view's whole length,
    // not up to the first NUL.
    EXPECT_EQ(FindReservedWord(std::u16string_view(u"SELECT\0", 7)), -1);
    EXPECT_EQ(FindReservedWord(std::u16string(VOZSQLReservedWords[rwBLOBCOMPRESSIONALGORITHM]) + u"X"), -1);
}

TEST(VOZNativeErrors, TableIsSortedAndEveryEntryRaisesItsMessage) {
    // Sortedness and uniqueness are compile-time checks; here the raise path.
    for (const auto& e : err::VOZNativeErrors) {
        SCOPED_TRACE(e.Code);
        EXPECT_EQ(err::FindNativeError(e.Code), &e);
        EXPECT_GE(e.Code, 2011);
        EXPECT_LE(e.Code, LastErrorGCode);
        // Entries with a '%' placeholder are templates; raising them unformatted would leave the
        // placeholder in the text, so they are tested through Fmt instead.
        if (e.Message.find('%') == std::string_view::npos) {
            EVOZException x(e);
            EXPECT_EQ(x.NativeError, e.Code);
            EXPECT_EQ(std::string(x.what()), std::string(e.Message) + " - Native error: " + std::to_string(e.Code));
        }
    }
    EXPECT_EQ(err::FindNativeError(12345), nullptr);
    // Fmt fills the %d of 30004's template with 1048576, and the suffix " - Native error: 30004"
    // follows as for unformatted messages.
    auto x = EVOZException::Fmt(err::E30004, int64_t(1048576));
    EXPECT_STREQ(x.what(), "Memory limit exceeded (Limit = 1048576 bytes) - Native error: 30004");
}

TEST(VOZNativeErrors, DocumentedMessagesOfTheFoundation) {
    // Several codes share one message (30001, 30002 and 30005 all read "Invalid pointer"), so the
    // lookup must go by code, never by text.
    const std::pair<int32_t, const char*> documented[] = {
        {30001, "Invalid pointer"},
        {30002, "Invalid pointer"},
        {30004, "Memory limit exceeded (Limit = %d bytes)"},
        {30005, "Invalid pointer"},
        {30014, "ReallocMem error: %s"},
        {30015, "GetMem error: %s"},
        {30050, "Unknown DataType: '%s'"},
        {30054, "Cannot copy data into new memory"},
        {30137, "Memory overrun detected"},
        {30138, "FreeAndNillMem error: %s"},
        {30286, "Cannot allocate 0 bytes"},
        {30289, "Unknown DataType: '%s'"},
        {30340, "Unknown GetMem method type: %d"},
    };
    for (const auto& [code, message] : documented) {
        auto e = err::FindNativeError(code);
        ASSERT_NE(e, nullptr) << code;
        EXPECT_EQ(e->Message, message) << code;
    }
}
