// Misuse of a data-access component (wrong state, missing or duplicate
// names, bad values): EDatabaseError. Raised through DatabaseError, whose
// text is "Name: message" when the component has a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/Component.h"
#include "platform/rtl/MessageArg.h"
#include "platform/rtl/SysUtils.h"

namespace db {

// Misuse of a data-access component (and the base of record-level engine errors).
class EDatabaseError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A provider's failure to apply one record's change: the text of the error
// that stopped it, that error's code (an engine's native code, else 0) and
// the code of the update error before it (0 for none).
class EUpdateError : public EDatabaseError {
public:
    EUpdateError(const std::string& Message, std::string Context, int32_t ErrorCode, int32_t PreviousError)
        : EDatabaseError(Message), FContext(std::move(Context)), FErrorCode(ErrorCode), FPreviousError(PreviousError) {}
    const std::string& Context() const { return FContext; }
    int32_t ErrorCode() const { return FErrorCode; }
    int32_t PreviousError() const { return FPreviousError; }

private:
    std::string FContext;
    int32_t FErrorCode;
    int32_t FPreviousError;
};

[[noreturn]] void DatabaseError(const std::string& message, const TComponent* Component = nullptr);

// The message is UTF-8; text arguments are read as rtl::MessageArg reads them.
template <class... Args>
[[noreturn]] void DatabaseErrorFmt(std::string_view fmt, const TComponent* Component, const Args&... args) {
    DatabaseError(rtl::MessageFmt(fmt, args...), Component);
}

}  // namespace db
