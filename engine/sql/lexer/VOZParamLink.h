// A placeholder's bound value as a parse may see it.
//
// A statement parsed once is kept and run again with other values bound to
// its placeholders, for as long as each value has the type and NULL-ness it
// had (TVOZSQLProcessor). So a parse may read of a bound value only its type
// and NULL-ness, unless it notes that it reads more, which keeps that parse
// from being kept. The value is therefore reached only through the token's
// accessor that notes the read (TToken::ParamValue), or, by a node that
// takes the value anew at every run, through a link whose reads a debug
// build checks while a parse that may be kept is under way.
#pragma once

#include "engine/foundation/VOZVariant.h"

namespace voz {

// What a lexer notes of the parse going on over its text.
struct TVOZParseWatch {
    // A parse that the processor may keep is under way
    // (TVOZLexer::TKeepableParse).
    bool Keepable = false;
    // That parse read a bound value for more than its type and NULL-ness.
    bool ValueShapesParse = false;
};

// A node's hold on a placeholder's bound value (owned by the lexer, which
// outlives the statement's trees and their copies).
class TVOZParamLink {
public:
    TVOZParamLink() = default;
    TVOZParamLink(const TVOZVariant* Value, const TVOZParseWatch* Watch) : LValue(Value), LWatch(Watch) {}

    explicit operator bool() const { return LValue != nullptr; }
    // The value bound now, as a node takes it for a run.
    const TVOZVariant& Bound() const { return *LValue; }
    // Whether what the value is may be read now: always, except while a
    // parse that may be kept is under way and has not said it reads values.
    bool MayReadValue() const { return !LWatch || !LWatch->Keepable || LWatch->ValueShapesParse; }

private:
    const TVOZVariant* LValue = nullptr;
    const TVOZParseWatch* LWatch = nullptr;
};

}  // namespace voz
