// The carry-less range coder of the PPM compressor, and the constants the
// model and the coder share. Internal to the compressor: include
// "engine/foundation/VOZPPM.h" elsewhere.
#pragma once

#include <cstdint>

namespace voz::ppm {

// ---------------------------------------------------------------------------
// Constants of the model and the coder.

constexpr uint32_t UNIT_SIZE = 12;
constexpr int N_INDEXES = 38;
constexpr uint32_t MAX_FREQ = 124;
constexpr int INT_BITS = 7;
constexpr int PERIOD_BITS = 7;
constexpr uint32_t BIN_SCALE = 1u << (INT_BITS + PERIOD_BITS);  // 4000 hex
constexpr uint32_t TOP = 1u << 24;
constexpr uint32_t BOT = 1u << 15;
// Every total handed to the coder stays at or below the coder's bottom, so
// that range / total is never 0.
constexpr uint32_t MAX_TOTAL = BOT;
constexpr uint32_t VARIANT = 'G' - 'A';
constexpr int MAX_ORDER = 16;

// A corrupt stream ends the decoding run.
struct CorruptStream {};
// A broken model invariant ends the coding run (never expected).
struct ModelFault {};

// ---------------------------------------------------------------------------
// Range coder (carry-less). The decoder narrows its interval exactly as the
// encoder did, so both sides shift a byte at the same moments: the encoder
// writes it, the decoder reads it.

class RangeCoder {
protected:
    // The interval of [start, start + size) once the range has been divided
    // by the total.
    void Narrow(uint32_t start, uint32_t size) {
        FLow += start * FRange;
        FRange *= size;
    }
    // The interval of one binary decision on the 14-bit scale.
    void NarrowBit(int bit, uint32_t size0) {
        const uint32_t r = FRange >> 14;
        if (bit == 0) {
            FRange = r * size0;
        } else {
            FLow += r * size0;
            FRange = r * (BIN_SCALE - size0);
        }
    }
    template <class ShiftByte>
    void Normalize(ShiftByte shiftByte) {
        while ((FLow ^ (FLow + FRange)) < TOP || (FRange < BOT && ((FRange = (0u - FLow) & (BOT - 1)), true))) {
            shiftByte();
            FRange <<= 8;
            FLow <<= 8;
        }
    }

    uint32_t FLow = 0;
    uint32_t FRange = 0xFFFFFFFFu;
};

class Encoder : private RangeCoder {
public:
    Encoder(uint8_t* out, int64_t pos, int64_t capacity) : FOut(out), FPos(pos), FCapacity(capacity) {}

    void Encode(uint32_t start, uint32_t size, uint32_t total) {
        if (size == 0 || total == 0 || FRange / total == 0) throw ModelFault();
        FRange /= total;
        Narrow(start, size);
        Normalize();
    }
    void EncodeBit(int bit, uint32_t size0) {
        NarrowBit(bit, size0);
        Normalize();
    }
    void Flush() {
        for (int i = 0; i < 4; ++i) {
            Put(static_cast<uint8_t>(FLow >> 24));
            FLow <<= 8;
        }
    }
    bool Overflow() const { return FOverflow; }
    int64_t Position() const { return FPos; }

private:
    void Normalize() {
        RangeCoder::Normalize([this] { Put(static_cast<uint8_t>(FLow >> 24)); });
    }
    void Put(uint8_t b) {
        if (FPos < FCapacity)
            FOut[FPos++] = b;
        else
            FOverflow = true;
    }

    uint8_t* FOut;
    int64_t FPos;
    int64_t FCapacity;
    bool FOverflow = false;
};

class Decoder : private RangeCoder {
public:
    // A whole stream is read to its last byte and never past it (the coder
    // fetches exactly what the encoder wrote); reading past it means the
    // stream was cut.
    bool PastEnd() const { return FPastEnd; }

    Decoder(const uint8_t* in, int64_t pos, int64_t size) : FIn(in), FPos(pos), FSize(size) {
        for (int i = 0; i < 4; ++i) Fetch();
    }

    uint32_t GetThreshold(uint32_t total) {
        FRange /= total;
        if (FRange == 0) throw CorruptStream();
        uint32_t count = (FCode - FLow) / FRange;
        if (count >= total) throw CorruptStream();
        return count;
    }
    void Decode(uint32_t start, uint32_t size) {
        Narrow(start, size);
        Normalize();
    }
    // 0 or 1.
    int DecodeBit(uint32_t size0) {
        const int bit = FCode - FLow < (FRange >> 14) * size0 ? 0 : 1;
        NarrowBit(bit, size0);
        Normalize();
        return bit;
    }

private:
    void Fetch() {
        // Past the end of the input the code register reads all ones; a
        // stream cut short then decodes to nonsense and fails, never reads on.
        if (FPos < FSize) {
            FCode = (FCode << 8) | FIn[FPos++];
        } else {
            FCode = 0xFFFFFFFFu;
            FPastEnd = true;
        }
    }
    void Normalize() {
        RangeCoder::Normalize([this] { Fetch(); });
    }

    const uint8_t* FIn;
    int64_t FPos;
    int64_t FSize;
    bool FPastEnd = false;
    uint32_t FCode = 0;
};

}  // namespace voz::ppm
