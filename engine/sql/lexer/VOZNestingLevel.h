// A bound on how deeply a statement nests.
//
// The parsers are recursive descents, and what they build (expression
// trees, nested statements, joins and set operations) is planned, run,
// copied and freed by recursion as deep as the text nests. Text from a
// user or a file can nest deeper than any thread's stack holds, so every
// reading that nests takes a level here first, and a level past
// MaxNestingDepth raises 30500 with the place of the token that went too
// deep, before the stack is in danger.
//
// The count lives in the lexer because a statement's subqueries and
// derived tables are read from the same lexer by statement objects and
// expression parsers of their own, and their depths add up. Planning a
// subquery reads its text again while its enclosing statement is still
// being read; those levels count too, as they are on the same stack.
//
// The bound: one level costs at most a few kilobytes of stack in the
// sanitizer build (a nested subquery, planned and run, takes several
// levels), so 256 levels stay well within the smallest stack the engine
// runs on (8 MB for the main thread and the threads the program starts),
// and no statement the program or a user writes comes near it.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/lexer/VOZLexer.h"

namespace voz {

constexpr int32_t MaxNestingDepth = 256;

// One or more levels of nesting, given back when the reading that took
// them ends (also by an exception).
class TVOZNestingLevel {
public:
    // Takes the first level; Token is where the reading starts.
    TVOZNestingLevel(TVOZLexer& Lexer, const TToken& Token) : FLexer(Lexer) { Deepen(Token); }
    ~TVOZNestingLevel() {
        assert(FLexer.NestingDepth() >= FLevels);
        FLexer.SetNestingDepth(FLexer.NestingDepth() - FLevels);
    }
    TVOZNestingLevel(const TVOZNestingLevel&) = delete;
    TVOZNestingLevel& operator=(const TVOZNestingLevel&) = delete;

    // One more level for the same reading (each further operand of a
    // chain that builds a deeper tree).
    void Deepen(const TToken& Token) {
        if (FLexer.NestingDepth() >= MaxNestingDepth)
            throw EVOZException::Fmt(err::E30500, MaxNestingDepth, Token.LineNum, Token.ColumnNum);
        FLexer.SetNestingDepth(FLexer.NestingDepth() + 1);
        ++FLevels;
    }

private:
    TVOZLexer& FLexer;
    int32_t FLevels = 0;
};

}  // namespace voz
