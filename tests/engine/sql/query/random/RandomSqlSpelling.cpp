// The two spellings of one statement: the marks where the engine's text and
// SQLite's differ ([top], [intersect]), and the texts made from them.
#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// Count is 1 to Most; one time in three First is 1 to 3, else 0, which each mark below reads as no
// first row.
TGenerator::TTop TGenerator::NewTop(int32_t Most) { return {Pick(1, Most), Chance(3) ? Pick(1, 3) : 0}; }

std::string TGenerator::TopMark(TTop T) {
    // The engine's spelling between the marks: Count 5 with First 2 gives "5, 2", which Spell
    // writes out as "TOP 5, 2 ".
    return TopMarkChar + std::to_string(T.Count) + (T.First ? ", " + std::to_string(T.First) : "") + TopMarkChar;
}

// First counts from one, so the offset is one less: Count 5 with First 2 gives "5 OFFSET 1".
std::string TGenerator::LimitMark(TTop T) {
    return LimitMarkChar + std::to_string(T.Count) + (T.First ? " OFFSET " + std::to_string(T.First - 1) : "") +
           LimitMarkChar;
}

std::string TGenerator::SqliteOnly(const std::string& Text) { return SqliteOnlyChar + Text + SqliteOnlyChar; }

// Each mark character opens and closes a span; the span is rewritten, kept or dropped by spelling,
// and scanning goes on after its closing mark.
std::string TGenerator::Spell(const std::string& Sql, bool Ours) {
    std::string out;
    for (size_t i = 0; i < Sql.size(); ++i) {
        const char c = Sql[i];
        if (c != TopMarkChar && c != LimitMarkChar && c != SqliteOnlyChar) {
            out += c;
            continue;
        }
        const size_t end = Sql.find(c, i + 1);
        const std::string inside = Sql.substr(i + 1, end - i - 1);
        if (c == TopMarkChar && Ours) out += "TOP " + inside + " ";
        if (c == LimitMarkChar && !Ours) out += " LIMIT " + inside;
        if (c == SqliteOnlyChar && !Ours) out += inside;
        i = end;
    }
    return out;
}

TStatement TGenerator::Both(const std::string& Sql, bool IsQuery, bool Ordered) {
    return {Spell(Sql, true), Spell(Sql, false), Ordered, IsQuery};
}

}  // namespace voz_random_sql
