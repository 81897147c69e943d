// A stream over a growable byte array: BLOB values in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Streams.h"

namespace db {

// Bytes() hands out the vector itself, so a caller resizing it directly does not move the
// position; Read then treats a position past the new end as end of data.
class TBytesStream : public rtl::TStream {
public:
    TBytesStream() = default;
    explicit TBytesStream(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {}

    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    std::vector<uint8_t>& Bytes() { return FBytes; }

    int64_t GetSize() override { return static_cast<int64_t>(FBytes.size()); }
    void SetSize(int64_t NewSize) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, rtl::TSeekOrigin Origin) override;

private:
    std::vector<uint8_t> FBytes;
    // Never negative, but may exceed the size after a Seek or an outside resize of the vector.
    int64_t FPosition = 0;
};

}  // namespace db
