#include "engine/foundation/VOZPPM.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtl/Endian.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

const std::array<uint8_t, 9> PPM_MO = {2, 3, 4, 5, 7, 8, 10, 13, 16};
const std::array<uint8_t, 9> PPM_SA = {2, 3, 7, 16, 22, 25, 40, 100, 100};

namespace {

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

constexpr uint16_t InitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr uint8_t ExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

struct Tables {
    uint8_t Indx2Units[N_INDEXES];
    uint8_t Units2Indx[128];
    uint8_t NS2Indx[256];
    uint8_t NS2BSIndx[256];

    constexpr Tables() : Indx2Units{}, Units2Indx{}, NS2Indx{}, NS2BSIndx{} {
        // Size classes 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, 28, 32, ..., 128.
        int k = 0;
        for (int i = 0; i < N_INDEXES; ++i) {
            int step = i >= 12 ? 4 : (i >> 2) + 1;
            while (step-- > 0) Units2Indx[k++] = static_cast<uint8_t>(i);
            Indx2Units[i] = static_cast<uint8_t>(k);
        }
        for (int n = 0; n < 256; ++n) {
            if (n < 4)
                NS2Indx[n] = static_cast<uint8_t>(n);
            else if (n < 12)
                NS2Indx[n] = static_cast<uint8_t>((n >> 1) + 2);
            else if (n < 44)
                NS2Indx[n] = static_cast<uint8_t>((n >> 2) + 5);
            else
                NS2Indx[n] = static_cast<uint8_t>(((n - 44) >> 3) + 16);
            NS2BSIndx[n] = static_cast<uint8_t>(n < 6 ? 2 * n : n < 50 ? 12 : 14);
        }
    }
};
constexpr Tables T;
static_assert(T.Indx2Units[N_INDEXES - 1] == 128);
static_assert(T.NS2Indx[255] == 42);

inline uint32_t I2U(int indx) { return T.Indx2Units[indx]; }
inline int U2I(uint32_t nu) { return T.Units2Indx[nu - 1]; }
inline uint32_t U2B(uint32_t nu) { return nu * UNIT_SIZE; }

// A corrupt stream ends the decoding run.
struct CorruptStream {};
// A broken model invariant ends the coding run (never expected).
struct ModelFault {};

// Secondary escape estimation context.
struct See {
    uint16_t Summ;
    uint8_t Shift;
    uint8_t Count;

    uint32_t Mean() {
        uint32_t r = Summ >> Shift;
        Summ = static_cast<uint16_t>(Summ - r);
        return r + (r == 0);
    }
    void Update() {
        if (Shift < PERIOD_BITS && --Count == 0) {
            Summ = static_cast<uint16_t>(Summ << 1);
            Count = static_cast<uint8_t>(3 << Shift++);
        }
    }
};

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

// ---------------------------------------------------------------------------
// The model. Its memory is one block; contexts, symbol states and the text
// area live in it and refer to each other by 32-bit offsets from its start,
// so that a context fits one 12-byte unit on any machine.
//
// Context (12 bytes): NumStats u16 at 0, SummFreq u16 at 2, Stats u32 at 4,
// Suffix u32 at 8. A context with one symbol keeps that symbol's state in
// place of SummFreq and Stats (at offset 2).
// State (6 bytes): Symbol u8 at 0, Freq u8 at 1, Successor u32 at 2.

class Model {
public:
    Model(uint8_t* base, uint32_t size, int maxOrder)
        : FBase(base), FSize(size), FAlignOffset(4 - (size & 3)), FMaxOrder(maxOrder) {
        DummySee.Summ = 0;
        DummySee.Shift = PERIOD_BITS;
        DummySee.Count = 64;
        RestartModel();
        Restarts = 0;
    }

    static uint32_t ArenaBytes(uint32_t size) { return size + (4 - (size & 3)); }

    void EncodeSymbol(Encoder& rc, int symbol);  // -1 codes the end of data
    int DecodeSymbol(Decoder& rc);               // -1 at the end of data

    int32_t Restarts = 0;

private:
    struct EncodeSide;
    struct DecodeSide;
    template <class Side>
    int CodeSymbol(Side& side);

    // -- access to the memory block
    uint16_t NumStats(uint32_t c) const { return rtl::LoadU16(FBase + c); }
    void SetNumStats(uint32_t c, uint32_t v) { rtl::StoreU16(FBase + c, static_cast<uint16_t>(v)); }
    uint16_t SummFreq(uint32_t c) const { return rtl::LoadU16(FBase + c + 2); }
    void SetSummFreq(uint32_t c, uint32_t v) { rtl::StoreU16(FBase + c + 2, static_cast<uint16_t>(v)); }
    uint32_t Stats(uint32_t c) const { return rtl::LoadU32(FBase + c + 4); }
    void SetStats(uint32_t c, uint32_t v) { rtl::StoreU32(FBase + c + 4, v); }
    uint32_t Suffix(uint32_t c) const { return rtl::LoadU32(FBase + c + 8); }
    void SetSuffix(uint32_t c, uint32_t v) { rtl::StoreU32(FBase + c + 8, v); }
    static uint32_t OneState(uint32_t c) { return c + 2; }

    uint8_t Sym(uint32_t s) const { return FBase[s]; }
    void SetSym(uint32_t s, uint32_t v) { FBase[s] = static_cast<uint8_t>(v); }
    uint32_t Freq(uint32_t s) const { return FBase[s + 1]; }
    void SetFreq(uint32_t s, uint32_t v) { FBase[s + 1] = static_cast<uint8_t>(v); }
    uint32_t Successor(uint32_t s) const { return rtl::LoadU32(FBase + s + 2); }
    void SetSuccessor(uint32_t s, uint32_t v) { rtl::StoreU32(FBase + s + 2, v); }

    struct StateValue {
        uint8_t b[6];
    };
    StateValue GetState(uint32_t s) const {
        StateValue v;
        std::memcpy(v.b, FBase + s, 6);
        return v;
    }
    void PutState(uint32_t s, const StateValue& v) { std::memcpy(FBase + s, v.b, 6); }
    void SwapStates(uint32_t a, uint32_t b) {
        StateValue t = GetState(a);
        PutState(a, GetState(b));
        PutState(b, t);
    }
    static uint32_t StateFreq(const StateValue& v) { return v.b[1]; }

    // -- sub-allocator
    void InsertNode(uint32_t node, int indx) {
        rtl::StoreU32(FBase + node, FFreeList[indx]);
        FFreeList[indx] = node;
    }
    uint32_t RemoveNode(int indx) {
        uint32_t node = FFreeList[indx];
        FFreeList[indx] = rtl::LoadU32(FBase + node);
        return node;
    }
    // Files nu free units from ptr: whole blocks of 128 units, then the
    // largest class that fits and the few units left after it.
    void InsertBlock(uint32_t ptr, uint32_t nu) {
        for (; nu > 128; nu -= 128, ptr += U2B(128)) InsertNode(ptr, N_INDEXES - 1);
        int i = U2I(nu);
        if (I2U(i) != nu) {
            uint32_t k = I2U(--i);
            InsertNode(ptr + U2B(k), U2I(nu - k));
        }
        InsertNode(ptr, i);
    }
    // Keeps the first units of a block of class oldIndx as class newIndx and
    // files the rest as free.
    void SplitBlock(uint32_t ptr, int oldIndx, int newIndx) {
        InsertBlock(ptr + U2B(I2U(newIndx)), I2U(oldIndx) - I2U(newIndx));
    }
    // Joins neighbouring free blocks and files them again by size.
    void GlueFreeBlocks() {
        std::vector<std::pair<uint32_t, uint32_t>> blocks;
        for (int i = 0; i < N_INDEXES; ++i) {
            for (uint32_t n = FFreeList[i]; n != 0; n = rtl::LoadU32(FBase + n)) blocks.emplace_back(n, I2U(i));
            FFreeList[i] = 0;
        }
        std::sort(blocks.begin(), blocks.end());
        size_t i = 0;
        while (i < blocks.size()) {
            uint32_t start = blocks[i].first;
            uint32_t nu = blocks[i].second;
            size_t j = i + 1;
            while (j < blocks.size() && start + U2B(nu) == blocks[j].first) nu += blocks[j++].second;
            InsertBlock(start, nu);
            i = j;
        }
        FGlueCount = 255;
    }
    uint32_t AllocUnitsRare(int indx) {
        if (FGlueCount == 0) {
            GlueFreeBlocks();
            if (FFreeList[indx] != 0) return RemoveNode(indx);
        }
        int i = indx;
        do {
            if (++i == N_INDEXES) {
                uint32_t numBytes = U2B(I2U(indx));
                --FGlueCount;
                if (FUnitsStart - FText > numBytes) return FUnitsStart -= numBytes;
                return 0;
            }
        } while (FFreeList[i] == 0);
        uint32_t r = RemoveNode(i);
        SplitBlock(r, i, indx);
        return r;
    }
    uint32_t AllocUnits(int indx) {
        if (FFreeList[indx] != 0) return RemoveNode(indx);
        uint32_t numBytes = U2B(I2U(indx));
        if (FHiUnit - FLoUnit >= numBytes) {
            uint32_t r = FLoUnit;
            FLoUnit += numBytes;
            return r;
        }
        return AllocUnitsRare(indx);
    }
    uint32_t AllocContext() {
        if (FHiUnit != FLoUnit) return FHiUnit -= UNIT_SIZE;
        if (FFreeList[0] != 0) return RemoveNode(0);
        return AllocUnitsRare(0);
    }
    uint32_t ShrinkUnits(uint32_t oldPtr, uint32_t oldNU, uint32_t newNU) {
        int i0 = U2I(oldNU);
        int i1 = U2I(newNU);
        if (i0 == i1) return oldPtr;
        if (FFreeList[i1] != 0) {
            uint32_t ptr = RemoveNode(i1);
            std::memmove(FBase + ptr, FBase + oldPtr, U2B(newNU));
            InsertNode(oldPtr, i0);
            return ptr;
        }
        SplitBlock(oldPtr, i0, i1);
        return oldPtr;
    }

    // -- model
    void RestartModel();
    uint32_t CreateSuccessors(bool skip);
    void UpdateModel();
    void Rescale();
    void NextContext() {
        uint32_t c = Successor(FFoundState);
        if (FOrderFall == 0 && c > FText)
            FMinContext = FMaxContext = c;
        else
            UpdateModel();
    }
    void Update1() {
        uint32_t s = FFoundState;
        SetFreq(s, Freq(s) + 4);
        SetSummFreq(FMinContext, SummFreq(FMinContext) + 4);
        if (Freq(s) > Freq(s - 6)) {
            SwapStates(s, s - 6);
            FFoundState = s -= 6;
            if (Freq(s) > MAX_FREQ) Rescale();
        }
        NextContext();
    }
    void Update1_0() {
        FPrevSuccess = 2 * Freq(FFoundState) > SummFreq(FMinContext);
        SetSummFreq(FMinContext, SummFreq(FMinContext) + 4);
        SetFreq(FFoundState, Freq(FFoundState) + 4);
        if (Freq(FFoundState) > MAX_FREQ) Rescale();
        NextContext();
    }
    void UpdateBin() {
        uint32_t f = Freq(FFoundState);
        SetFreq(FFoundState, f + (f < 128 ? 1 : 0));
        FPrevSuccess = 1;
        NextContext();
    }
    void Update2() {
        uint32_t s = FFoundState;
        SetFreq(s, Freq(s) + 4);
        SetSummFreq(FMinContext, SummFreq(FMinContext) + 4);
        if (Freq(s) > MAX_FREQ) Rescale();
        UpdateModel();
    }
    // Keeps the totals of a context within what the coder can split: an
    // oversized context is rescaled before it is coded.
    void LimitTotal() {
        if (NumStats(FMinContext) != 1 && SummFreq(FMinContext) > MAX_TOTAL) {
            FFoundState = Stats(FMinContext);
            Rescale();
        }
    }
    uint16_t& BinSumm() {
        uint32_t f = Freq(OneState(FMinContext));
        uint32_t row = f == 0 ? 0 : std::min<uint32_t>(f - 1, 127);
        uint32_t parent = (NumStats(Suffix(FMinContext)) - 1u) & 0xFF;
        return FBinSumm[row][(FPrevSuccess & 1) + T.NS2BSIndx[parent]];
    }
    // The state of a symbol that a context must hold (a longer context's
    // symbols are always among its suffix's).
    uint32_t FindState(uint32_t c, uint8_t symbol) const {
        uint32_t s = Stats(c);
        for (uint32_t i = NumStats(c); i != 0; --i, s += 6)
            if (Sym(s) == symbol) return s;
        throw ModelFault();
    }
    See* MakeEscFreq(uint32_t numMasked, uint32_t& escFreq) {
        uint32_t ns = NumStats(FMinContext);
        if (ns == 256) {
            escFreq = 1;
            return &DummySee;
        }
        uint32_t nonMasked = ns - numMasked;
        See* see = &FSee[T.NS2Indx[nonMasked - 1]][0];
        see += (nonMasked < static_cast<uint32_t>(NumStats(Suffix(FMinContext))) - ns) +
               2 * (SummFreq(FMinContext) < 11 * ns) + 4 * (numMasked > nonMasked);
        escFreq = see->Mean();
        return see;
    }
    // Gathers the symbols of the current context that are not masked, in
    // their order; returns their count and the sum of their frequencies.
    uint32_t CollectUnmasked(const uint8_t* mask, uint32_t* ps, uint32_t& hiCnt) const {
        uint32_t n = 0;
        hiCnt = 0;
        uint32_t s = Stats(FMinContext);
        for (uint32_t i = NumStats(FMinContext); i != 0; --i, s += 6) {
            if (!mask[Sym(s)]) {
                ps[n++] = s;
                hiCnt += Freq(s);
            }
        }
        return n;
    }
    // Steps to the next shorter context that still has symbols not masked;
    // false when there is none (end of the escapes: the root was left).
    bool NextUnmaskedContext(uint32_t numMasked) {
        do {
            ++FOrderFall;
            uint32_t sfx = Suffix(FMinContext);
            if (sfx == 0) return false;
            FMinContext = sfx;
        } while (NumStats(FMinContext) <= numMasked);
        return true;
    }

    uint8_t* FBase;
    uint32_t FSize;
    uint32_t FAlignOffset;
    int FMaxOrder;

    uint32_t FText = 0, FUnitsStart = 0, FLoUnit = 0, FHiUnit = 0;
    uint32_t FGlueCount = 0;
    uint32_t FFreeList[N_INDEXES] = {};

    uint32_t FMinContext = 0, FMaxContext = 0, FFoundState = 0;
    int FOrderFall = 0;
    uint32_t FInitEsc = 0;
    uint32_t FPrevSuccess = 0;

    See FSee[43][8] = {};
    See DummySee = {};
    uint16_t FBinSumm[128][16] = {};
};

void Model::RestartModel() {
    std::memset(FFreeList, 0, sizeof FFreeList);
    FText = FAlignOffset;
    FHiUnit = FText + FSize;
    FLoUnit = FUnitsStart = FHiUnit - FSize / 8 / UNIT_SIZE * 7 * UNIT_SIZE;
    FGlueCount = 0;

    FOrderFall = FMaxOrder;
    FPrevSuccess = 0;

    FHiUnit -= UNIT_SIZE;
    FMinContext = FMaxContext = FHiUnit;
    SetSuffix(FMinContext, 0);
    SetNumStats(FMinContext, 256);
    SetSummFreq(FMinContext, 256 + 1);
    FFoundState = FLoUnit;
    SetStats(FMinContext, FLoUnit);
    FLoUnit += U2B(256 / 2);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t s = FFoundState + 6 * i;
        SetSym(s, i);
        SetFreq(s, 1);
        SetSuccessor(s, 0);
    }

    for (int i = 0; i < 128; ++i)
        for (int k = 0; k < 16; ++k) FBinSumm[i][k] = static_cast<uint16_t>(BIN_SCALE - InitBinEsc[k] / (i + 2));
    for (int i = 0; i < 43; ++i)
        for (int k = 0; k < 8; ++k) {
            FSee[i][k].Shift = PERIOD_BITS - 4;
            FSee[i][k].Summ = static_cast<uint16_t>((4 * i + 10) << FSee[i][k].Shift);
            FSee[i][k].Count = 3;
        }
    ++Restarts;
}

uint32_t Model::CreateSuccessors(bool skip) {
    uint32_t c = FMinContext;
    uint32_t upBranch = Successor(FFoundState);
    uint32_t ps[64];
    unsigned numPs = 0;
    if (!skip) ps[numPs++] = FFoundState;
    const uint8_t fsym = Sym(FFoundState);
    while (Suffix(c) != 0) {
        c = Suffix(c);
        uint32_t s = NumStats(c) != 1 ? FindState(c, fsym) : OneState(c);
        uint32_t successor = Successor(s);
        if (successor != upBranch) {
            c = successor;
            if (numPs == 0) return c;
            break;
        }
        if (numPs == std::size(ps)) throw ModelFault();
        ps[numPs++] = s;
    }
    if (numPs == 0) return c;

    const uint8_t upSym = FBase[upBranch];
    const uint32_t upSucc = upBranch + 1;
    uint32_t upFreq;
    if (NumStats(c) == 1) {
        upFreq = Freq(OneState(c));
    } else {
        uint32_t s = FindState(c, upSym);
        uint32_t cf = Freq(s) - 1;
        uint32_t s0 = SummFreq(c) - NumStats(c) - cf;
        if (s0 == 0) s0 = 1;
        upFreq = 1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0)));
    }

    do {
        uint32_t c1 = AllocContext();
        if (c1 == 0) return 0;
        SetNumStats(c1, 1);
        uint32_t one = OneState(c1);
        SetSym(one, upSym);
        SetFreq(one, upFreq);
        SetSuccessor(one, upSucc);
        SetSuffix(c1, c);
        SetSuccessor(ps[--numPs], c1);
        c = c1;
    } while (numPs != 0);
    return c;
}

void Model::UpdateModel() {
    uint32_t fSuccessor = Successor(FFoundState);
    const uint8_t fsym = Sym(FFoundState);
    const uint32_t ffreq = Freq(FFoundState);

    if (ffreq < MAX_FREQ / 4 && Suffix(FMinContext) != 0) {
        uint32_t c = Suffix(FMinContext);
        if (NumStats(c) == 1) {
            uint32_t s = OneState(c);
            if (Freq(s) < 32) SetFreq(s, Freq(s) + 1);
        } else {
            uint32_t s = Stats(c);
            if (Sym(s) != fsym) {
                s = FindState(c, fsym);
                if (Freq(s) >= Freq(s - 6)) {
                    SwapStates(s, s - 6);
                    s -= 6;
                }
            }
            if (Freq(s) < MAX_FREQ - 9) {
                SetFreq(s, Freq(s) + 2);
                SetSummFreq(c, SummFreq(c) + 2);
            }
        }
    }

    if (FOrderFall == 0) {
        FMinContext = FMaxContext = CreateSuccessors(true);
        if (FMinContext == 0) {
            RestartModel();
            return;
        }
        SetSuccessor(FFoundState, FMinContext);
        return;
    }

    FBase[FText++] = fsym;
    uint32_t successor = FText;
    if (FText >= FUnitsStart) {
        RestartModel();
        return;
    }

    if (fSuccessor != 0) {
        if (fSuccessor <= successor) {
            uint32_t cs = CreateSuccessors(false);
            if (cs == 0) {
                RestartModel();
                return;
            }
            fSuccessor = cs;
        }
        if (--FOrderFall == 0) {
            successor = fSuccessor;
            FText -= (FMaxContext != FMinContext);
        }
    } else {
        SetSuccessor(FFoundState, successor);
        fSuccessor = FMinContext;
    }

    const uint32_t ns = NumStats(FMinContext);
    const uint32_t s0 = SummFreq(FMinContext) - ns - (ffreq - 1);

    for (uint32_t c = FMaxContext; c != FMinContext; c = Suffix(c)) {
        uint32_t ns1 = NumStats(c);
        if (ns1 != 1) {
            if ((ns1 & 1) == 0) {
                // The states fill their units: move them to a bigger block.
                uint32_t oldNU = ns1 >> 1;
                int i = U2I(oldNU);
                if (i != U2I(oldNU + 1)) {
                    uint32_t ptr = AllocUnits(i + 1);
                    if (ptr == 0) {
                        RestartModel();
                        return;
                    }
                    uint32_t oldPtr = Stats(c);
                    std::memcpy(FBase + ptr, FBase + oldPtr, U2B(oldNU));
                    InsertNode(oldPtr, i);
                    SetStats(c, ptr);
                }
            }
            uint32_t sf = SummFreq(c);
            sf += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sf <= 8 * ns1));
            SetSummFreq(c, sf);
        } else {
            uint32_t s = AllocUnits(0);
            if (s == 0) {
                RestartModel();
                return;
            }
            PutState(s, GetState(OneState(c)));
            SetStats(c, s);
            uint32_t f = Freq(s);
            SetFreq(s, f < MAX_FREQ / 4 - 1 ? f << 1 : MAX_FREQ - 4);
            SetSummFreq(c, Freq(s) + FInitEsc + (ns > 3));
        }
        uint32_t cf = 2 * ffreq * (SummFreq(c) + 6);
        uint32_t sf = s0 + SummFreq(c);
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            SetSummFreq(c, SummFreq(c) + 3);
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            SetSummFreq(c, SummFreq(c) + cf);
        }
        uint32_t s = Stats(c) + 6 * ns1;
        SetSuccessor(s, successor);
        SetSym(s, fsym);
        SetFreq(s, cf);
        SetNumStats(c, ns1 + 1);
    }
    FMaxContext = FMinContext = fSuccessor;
}

void Model::Rescale() {
    const uint32_t stats = Stats(FMinContext);
    uint32_t s = FFoundState;
    // Bring the found state to the front.
    if (s != stats) {
        StateValue tmp = GetState(s);
        for (; s != stats; s -= 6) PutState(s, GetState(s - 6));
        PutState(s, tmp);
    }
    uint32_t escFreq = SummFreq(FMinContext) - Freq(s);
    SetFreq(s, Freq(s) + 4);
    const uint32_t adder = FOrderFall != 0;
    SetFreq(s, (Freq(s) + adder) >> 1);
    uint32_t sumFreq = Freq(s);

    uint32_t i = NumStats(FMinContext) - 1;
    do {
        s += 6;
        escFreq -= Freq(s);
        SetFreq(s, (Freq(s) + adder) >> 1);
        sumFreq += Freq(s);
        if (Freq(s) > Freq(s - 6)) {
            // Keep the states ordered by frequency.
            StateValue tmp = GetState(s);
            uint32_t s1 = s;
            do {
                PutState(s1, GetState(s1 - 6));
                s1 -= 6;
            } while (s1 != stats && StateFreq(tmp) > Freq(s1 - 6));
            PutState(s1, tmp);
        }
    } while (--i);

    if (Freq(s) == 0) {
        const uint32_t numStats = NumStats(FMinContext);
        do {
            ++i;
            s -= 6;
        } while (Freq(s) == 0);
        escFreq += i;
        SetNumStats(FMinContext, numStats - i);
        if (NumStats(FMinContext) == 1) {
            StateValue tmp = GetState(stats);
            uint32_t f = StateFreq(tmp);
            do {
                f -= f >> 1;
                escFreq >>= 1;
            } while (escFreq > 1);
            tmp.b[1] = static_cast<uint8_t>(f);
            InsertNode(stats, U2I((numStats + 1) >> 1));
            FFoundState = OneState(FMinContext);
            PutState(FFoundState, tmp);
            return;
        }
        uint32_t n0 = (numStats + 1) >> 1;
        uint32_t n1 = (NumStats(FMinContext) + 1) >> 1;
        if (n0 != n1) SetStats(FMinContext, ShrinkUnits(stats, n0, n1));
    }
    SetSummFreq(FMinContext, sumFreq + escFreq - (escFreq >> 1));
    FFoundState = Stats(FMinContext);
}

// The encoder knows the symbol and codes its interval; the decoder reads an
// interval and learns the symbol. Each picks one entry of a list of symbol
// states followed by an escape and returns its number (the list's length
// for the escape); the walk through the contexts is the same for both.
struct Model::EncodeSide {
    const Model& M;
    Encoder& Rc;
    int Symbol;  // -1: the end-of-data escape, equal to no state

    bool BinaryHit(uint32_t size0, uint32_t s) {
        const bool hit = M.Sym(s) == Symbol;
        Rc.EncodeBit(hit ? 0 : 1, size0);
        return hit;
    }
    template <class StateAt>
    uint32_t Pick(StateAt at, uint32_t n, uint32_t total) {
        uint32_t low = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t s = at(k);
            if (M.Sym(s) == Symbol) {
                Rc.Encode(low, M.Freq(s), total);
                return k;
            }
            low += M.Freq(s);
        }
        Rc.Encode(low, total - low, total);
        return n;
    }
};

struct Model::DecodeSide {
    const Model& M;
    Decoder& Rc;

    bool BinaryHit(uint32_t size0, uint32_t) { return Rc.DecodeBit(size0) == 0; }
    template <class StateAt>
    uint32_t Pick(StateAt at, uint32_t n, uint32_t total) {
        const uint32_t count = Rc.GetThreshold(total);  // below total
        uint32_t low = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t f = M.Freq(at(k));
            if (low + f > count) {
                Rc.Decode(low, f);
                return k;
            }
            low += f;
        }
        Rc.Decode(low, total - low);
        return n;
    }
};

void Model::EncodeSymbol(Encoder& rc, int symbol) {
    EncodeSide side{*this, rc, symbol};
    CodeSymbol(side);
}

int Model::DecodeSymbol(Decoder& rc) {
    DecodeSide side{*this, rc};
    return CodeSymbol(side);
}

template <class Side>
int Model::CodeSymbol(Side& side) {
    uint8_t mask[256];
    uint32_t numMasked;
    LimitTotal();
    if (NumStats(FMinContext) != 1) {
        const uint32_t stats = Stats(FMinContext);
        const uint32_t ns = NumStats(FMinContext);
        const uint32_t k = side.Pick([stats](uint32_t i) { return stats + 6 * i; }, ns, SummFreq(FMinContext));
        if (k < ns) {
            const uint32_t s = stats + 6 * k;
            const uint8_t symbol = Sym(s);
            FFoundState = s;
            if (k == 0) {
                Update1_0();
            } else {
                FPrevSuccess = 0;
                Update1();
            }
            return symbol;
        }
        FPrevSuccess = 0;
        std::memset(mask, 0, sizeof mask);
        numMasked = ns;
        for (uint32_t i = 0; i < ns; ++i) mask[Sym(stats + 6 * i)] = 1;
    } else {
        uint16_t& prob = BinSumm();
        const uint32_t s = OneState(FMinContext);
        if (side.BinaryHit(prob, s)) {
            prob = static_cast<uint16_t>(prob + (1 << INT_BITS) - ((prob + 32) >> PERIOD_BITS));
            const uint8_t symbol = Sym(s);
            FFoundState = s;
            UpdateBin();
            return symbol;
        }
        prob = static_cast<uint16_t>(prob - ((prob + 32) >> PERIOD_BITS));
        FInitEsc = ExpEscape[prob >> 10];
        std::memset(mask, 0, sizeof mask);
        mask[Sym(s)] = 1;
        numMasked = 1;
        FPrevSuccess = 0;
    }
    uint32_t ps[256];
    for (;;) {
        if (!NextUnmaskedContext(numMasked)) return -1;  // the end-of-data escape left the root
        LimitTotal();
        uint32_t hiCnt;
        const uint32_t n = CollectUnmasked(mask, ps, hiCnt);
        if (n == 0) continue;
        uint32_t escFreq;
        See* see = MakeEscFreq(numMasked, escFreq);
        escFreq = std::min(escFreq, MAX_TOTAL - hiCnt);
        const uint32_t total = hiCnt + escFreq;
        const uint32_t k = side.Pick([&ps](uint32_t i) { return ps[i]; }, n, total);
        if (k < n) {
            const uint32_t s = ps[k];
            const uint8_t symbol = Sym(s);
            see->Update();
            FFoundState = s;
            Update2();
            return symbol;
        }
        see->Summ = static_cast<uint16_t>(see->Summ + total);
        for (uint32_t i = 0; i < n; ++i) mask[Sym(ps[i])] = 1;
        numMasked += n;
    }
}

// ---------------------------------------------------------------------------

std::recursive_mutex& PPMLock() {
    static std::recursive_mutex m;
    return m;
}

std::atomic<int32_t> LastRestarts{0};

struct ModelMemory {
    explicit ModelMemory(uint32_t megabytes)
        : Size(megabytes << 20),
          // calloc hands large blocks out as untouched zero pages, so taking
          // the zero-filled model memory costs only the pages the model uses.
          Base(static_cast<uint8_t*>(std::calloc(Model::ArenaBytes(Size), 1))) {}
    ~ModelMemory() { std::free(Base); }
    ModelMemory(const ModelMemory&) = delete;
    ModelMemory& operator=(const ModelMemory&) = delete;
    uint32_t Size;
    uint8_t* Base;
};

// The caller's output block until it is handed over (freed on any way out).
struct FreeDeleter {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
};
using HeapBlock = std::unique_ptr<uint8_t, FreeDeleter>;

int32_t ClampMode(int32_t mode) { return std::clamp(mode, 1, 9); }

int64_t CompressBound(int32_t inSize) { return int64_t(inSize) + inSize / 20 + 50; }

}  // namespace

uint32_t PPMParameterWord(int32_t CompressionMode) {
    int32_t m = ClampMode(CompressionMode) - 1;
    return (uint32_t(PPM_SA[m]) - 1) << 4 | (uint32_t(PPM_MO[m]) - 1) | (VARIANT << 12);
}

int32_t PPMCompressBuffer(const void* InBuf, int32_t InSize, void* OutBuf, int32_t MaxOrder, int32_t SASize,
                          int32_t OutCapacity) {
    if (InSize < 0 || (InSize > 0 && !InBuf) || !OutBuf) return 0;
    if (MaxOrder < 1 || MaxOrder > MAX_ORDER || SASize < 1 || SASize > 256) return 0;
    const int64_t capacity = OutCapacity < 0 ? CompressBound(InSize) : OutCapacity;
    if (capacity < 4) return 0;
    uint8_t* out = static_cast<uint8_t*>(OutBuf);
    rtl::StoreU32(out, uint32_t(SASize - 1) << 4 | uint32_t(MaxOrder - 1) | (VARIANT << 12));

    ModelMemory mem(static_cast<uint32_t>(SASize));
    if (!mem.Base) return 0;
    Model model(mem.Base, mem.Size, MaxOrder);
    Encoder rc(out, 4, capacity);
    const uint8_t* in = static_cast<const uint8_t*>(InBuf);
    bool failed = false;
    try {
        for (int32_t i = 0; i < InSize && !rc.Overflow(); ++i) model.EncodeSymbol(rc, in[i]);
        if (!rc.Overflow()) {
            model.EncodeSymbol(rc, -1);
            rc.Flush();
        }
    } catch (const ModelFault&) {
        failed = true;
    }
    LastRestarts = model.Restarts;
    if (failed || rc.Overflow()) return 0;
    return static_cast<int32_t>(rc.Position());
}

int32_t PPMDecompressBuffer(const void* InBuf, int32_t InSize, void* OutBuf, int32_t OutCapacity) {
    if (InSize < 4 || !InBuf || OutCapacity < 0 || (OutCapacity > 0 && !OutBuf)) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(InBuf);
    const uint32_t word = rtl::LoadU32(in);
    if ((word >> 12) != VARIANT) return 0;
    const uint32_t megabytes = ((word >> 4) & 0xFF) + 1;
    const int maxOrder = static_cast<int>(word & 0xF) + 1;

    ModelMemory mem(megabytes);
    if (!mem.Base) return 0;
    Model model(mem.Base, mem.Size, maxOrder);
    uint8_t* out = static_cast<uint8_t*>(OutBuf);
    int32_t n = 0;
    try {
        Decoder rc(in, 4, InSize);
        for (;;) {
            int symbol = model.DecodeSymbol(rc);
            if (symbol < 0) {
                if (rc.PastEnd()) n = 0;
                break;
            }
            if (n >= OutCapacity) {
                n = 0;  // more data than the caller expects
                break;
            }
            out[n++] = static_cast<uint8_t>(symbol);
        }
    } catch (const CorruptStream&) {
        n = 0;
    } catch (const ModelFault&) {
        n = 0;
    }
    LastRestarts = model.Restarts;
    return n;
}

void PPMCompressBuf(const void* InBuf, int32_t InSize, uint8_t*& OutBuf, int32_t& OutSize, int32_t CompressionMode) {
    OutBuf = nullptr;
    OutSize = 0;
    if (InSize < 0) throw rtl::Exception("PPM Compression error");
    const int64_t capacity = CompressBound(InSize);
    HeapBlock out(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1)));
    if (!out) throw rtl::Exception("PPM Compression error");
    const int32_t m = ClampMode(CompressionMode) - 1;
    int32_t len;
    {
        std::lock_guard<std::recursive_mutex> g(PPMLock());
        len = PPMCompressBuffer(InBuf, InSize, out.get(), PPM_MO[m], PPM_SA[m], static_cast<int32_t>(capacity));
    }
    if (len <= 0) throw rtl::Exception("PPM Compression error");
    if (void* q = std::realloc(out.get(), static_cast<size_t>(len))) {
        out.release();
        out.reset(static_cast<uint8_t*>(q));
    }
    OutBuf = out.release();
    OutSize = len;
}

void PPMDecompressBuf(const void* InBuf, int32_t InSize, uint8_t*& OutBuf, int32_t& OutSize) {
    OutBuf = nullptr;
    if (OutSize <= 0) throw rtl::Exception("PPM DecpmpressBuf: OutSize must be set");
    HeapBlock out(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(OutSize), 1)));
    if (!out) throw rtl::Exception("PPM Decompression error");
    int32_t len;
    {
        std::lock_guard<std::recursive_mutex> g(PPMLock());
        len = PPMDecompressBuffer(InBuf, InSize, out.get(), OutSize);
    }
    if (len <= 0) {
        OutSize = 0;
        throw rtl::Exception("PPM Decompression error");
    }
    OutBuf = out.release();
    OutSize = len;
}

void LockForPPMCompression() { PPMLock().lock(); }
void UnlockForPPMCompression() { PPMLock().unlock(); }

int32_t PPMRestartCountOfLastRun() { return LastRestarts.load(); }

}  // namespace voz
