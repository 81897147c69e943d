// The native code of the engine error that a call raises (0 when it raises
// none), and optionally its whole message.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/VOZExcept.h"

namespace voztest {

template <class F>
int32_t NativeErrorOf(F&& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const voz::EVOZException& e) {
        if (message) *message = e.what();
        return e.NativeError;
    }
    return 0;
}

}  // namespace voztest
