/*
 * Implements a stream over an owned byte vector with a single read/write position. Reads copy out
 * from the position, writes overwrite and grow the vector, and seeks only move the position, which
 * may lie past the end.
 */
#include "platform/db/BytesStream.h"

#include <algorithm>
#include <cstring>

namespace db {

void TBytesStream::SetSize(int64_t NewSize) {
    // Shrinking pulls the position back to the new end; growing leaves it where it was.
    if (NewSize < 0) throw rtl::EStreamError("Stream size error");
    FBytes.resize(static_cast<size_t>(NewSize));
    FPosition = std::min(FPosition, NewSize);
}

int32_t TBytesStream::Read(void* Buffer, int32_t Count) {
    // A position at or past the end, which Seek allows, reads nothing rather than failing.
    if (Count <= 0 || FPosition >= GetSize()) return 0;
    const int64_t n = std::min<int64_t>(Count, GetSize() - FPosition);
    std::memcpy(Buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<int32_t>(n);
}

int32_t TBytesStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    const int64_t end = FPosition + Count;
    // Writing beyond the end fills the gap with zeros first; for example, position 10 on 4 bytes
    // zero-fills bytes 4 to 9 before copying.
    if (end > GetSize()) FBytes.resize(static_cast<size_t>(end));
    std::memcpy(FBytes.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

int64_t TBytesStream::Seek(int64_t Offset, rtl::TSeekOrigin Origin) {
    int64_t base = 0;
    switch (Origin) {
        case rtl::soBeginning: base = 0; break;
        case rtl::soCurrent: base = FPosition; break;
        case rtl::soEnd: base = GetSize(); break;
    }
    const int64_t pos = base + Offset;
    // Only negative positions are rejected; seeking past the end is allowed and takes effect on
    // the next write.
    if (pos < 0) throw rtl::EStreamError("Invalid stream position");
    FPosition = pos;
    return FPosition;
}

}  // namespace db
