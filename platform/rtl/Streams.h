// The abstract byte stream of the runtime layer: 64-bit size and position,
// reads and writes that report how many bytes moved, and the checked forms
// that raise when a transfer comes up short.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

namespace rtl {

// Origin of a seek. The values are part of the stream contract (0, 1, 2).
enum TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Open modes of file streams: the access in the low bits, the sharing in
// bits 4 to 7, or fmCreate alone.
inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

class EStreamError : public Exception { public: using Exception::Exception; };
class EReadError : public EStreamError { public: using EStreamError::EStreamError; };
class EWriteError : public EStreamError { public: using EStreamError::EStreamError; };

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // The number of bytes in the stream. The default seeks to the end and
    // back; streams that know their size answer directly.
    virtual int64_t GetSize();
    virtual void SetSize(int64_t NewSize) = 0;
    // Move up to Count bytes; the result is the number moved (0 at the end
    // of the stream, less than Count when a stream cannot grow).
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    // The new position, counted from the beginning.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    int64_t Size() { return GetSize(); }
    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }

    // Move exactly Count bytes or raise EReadError ("Stream read error") /
    // EWriteError ("Stream write error").
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);

    // Copies Count bytes from Source's position to this stream's position;
    // Count 0 copies the whole of Source from its beginning. Returns the
    // number of bytes copied; a short read or write raises.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

}  // namespace rtl
