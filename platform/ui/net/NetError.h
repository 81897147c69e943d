// Failures of the network services: no connection, a time-out, an answer
// too large, an HTTP error status, a refused address, a malformed document.
#pragma once

#include "platform/rtl/SysUtils.h"

namespace ui {

class ENetError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

}  // namespace ui
