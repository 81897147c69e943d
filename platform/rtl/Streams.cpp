/*
 * Builds the size query and the exact-count transfers on top of the virtual Read, Write and Seek;
 * CopyFrom moves data in chunks through ReadBuffer, then WriteBuffer.
 */
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <vector>

namespace rtl {

int64_t TStream::GetSize() {
    // Remembers the position so that the seek to the end leaves it unchanged.
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    auto* p = static_cast<uint8_t*>(Buffer);
    while (Count > 0) {
        // Read takes an int32_t, so counts beyond INT32_MAX go in several calls.
        int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, INT32_MAX));
        int32_t got = Read(p, n);
        if (got != n) throw EReadError("Stream read error");
        p += got;
        Count -= got;
    }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    const auto* p = static_cast<const uint8_t*>(Buffer);
    while (Count > 0) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, INT32_MAX));
        int32_t put = Write(p, n);
        if (put != n) throw EWriteError("Stream write error");
        p += put;
        Count -= put;
    }
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
    constexpr int64_t MaxBufSize = 0xF000;
    // Count 0 rewinds Source and takes its full size, so an empty Source copies nothing.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    if (Count < 0) throw EStreamError("Stream copy of a negative count");
    const int64_t result = Count;
    // A copy of 100 bytes allocates 100, not the 0xF000 maximum.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(Count, MaxBufSize)));
    while (Count > 0) {
        int64_t n = std::min<int64_t>(Count, MaxBufSize);
        Source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        Count -= n;
    }
    return result;
}

}  // namespace rtl
