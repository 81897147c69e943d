// The data-access framework: data sets, fields, definitions, data links.
#pragma once

#include <string>

#include "platform/rtl/SysUtils.h"

namespace db {

// Misuse of a data-access component (and the base of record-level engine errors).
class EDatabaseError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

[[noreturn]] void DatabaseError(const std::string& message);

}  // namespace db
