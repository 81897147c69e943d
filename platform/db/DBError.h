// Misuse of a data-access component (wrong state, missing or duplicate
// names, bad values): EDatabaseError. Raised through DatabaseError, whose
// text is "Name: message" when the component has a name.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/Component.h"
#include "platform/rtl/SysUtils.h"

namespace db {

// Misuse of a data-access component (and the base of record-level engine errors).
class EDatabaseError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

[[noreturn]] void DatabaseError(const std::string& message, const TComponent* Component = nullptr);

template <class... Args>
[[noreturn]] void DatabaseErrorFmt(std::string_view fmt, const TComponent* Component, const Args&... args) {
    DatabaseError(rtl::Format(fmt, args...), Component);
}

}  // namespace db
