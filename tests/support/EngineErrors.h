// Catching the engine's exception in tests, so that its code and message
// can be compared.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/foundation/VOZExcept.h"

namespace voz_test {

// The EVOZException that f raises; a test failure (and an exception with
// code 0) when it raises none.
template <class F>
voz::EVOZException Raised(F&& f) {
    try {
        f();
    } catch (const voz::EVOZException& e) {
        return e;
    }
    ADD_FAILURE() << "no EVOZException";
    return voz::EVOZException(0, "");
}

// Expects f to raise EVOZException with the given code and full message.
template <class F>
void ExpectError(F&& f, int32_t code, const std::string& message) {
    const voz::EVOZException e = Raised(std::forward<F>(f));
    EXPECT_EQ(e.NativeError, code);
    EXPECT_EQ(e.Message(), message);
}

// The native code of the engine error that f raises (0 when it raises
// none), and optionally its whole message.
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

// The native code of the engine error that f raises, -1 for any other
// error of ours, 0 when it raises nothing.
template <class F>
int32_t CodeOf(F&& f) {
    try {
        f();
    } catch (const voz::EVOZException& e) {
        return e.NativeError;
    } catch (const rtl::Exception&) {
        return -1;
    }
    return 0;
}

}  // namespace voz_test
