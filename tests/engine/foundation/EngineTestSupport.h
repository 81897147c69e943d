// Helpers shared by the tests of the value box, the casts and the streams:
// the check of an engine error's code and full message, and a stream that
// takes only so many bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"

namespace engine_test {

// Expects f to raise EVOZException with the given code and full message.
template <class F>
void ExpectError(F&& f, int32_t code, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << code;
    } catch (const voz::EVOZException& e) {
        EXPECT_EQ(e.NativeError, code);
        EXPECT_EQ(e.Message(), message);
    }
}

// A memory stream that takes at most Cap bytes.
class CappedStream : public voz::TVOZMemoryStream {
public:
    explicit CappedStream(int64_t cap) : FCap(cap) {}
    int32_t Write(const void* b, int32_t n) override {
        const int64_t room = FCap - Position();
        return TVOZMemoryStream::Write(b, static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, room))));
    }
    int64_t FCap;
};

}  // namespace engine_test
