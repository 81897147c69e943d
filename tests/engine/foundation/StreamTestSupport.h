// A stream for the tests of short writes: it takes only so many bytes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/foundation/VOZCompression.h"

namespace voz_test {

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

}  // namespace voz_test
