// The context model of the PPM compressor: its size-class tables, escape
// estimation and the model that codes one symbol at a time through the
// range coder. Internal to the compressor: include
// "engine/foundation/VOZPPM.h" elsewhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/foundation/VOZPPMCoder.h"
#include "platform/rtl/Endian.h"

namespace voz::ppm {

inline constexpr uint16_t InitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                            0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};
inline constexpr uint8_t ExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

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
inline constexpr Tables T;
static_assert(T.Indx2Units[N_INDEXES - 1] == 128);
static_assert(T.NS2Indx[255] == 42);

inline uint32_t I2U(int indx) { return T.Indx2Units[indx]; }
inline int U2I(uint32_t nu) { return T.Units2Indx[nu - 1]; }
inline uint32_t U2B(uint32_t nu) { return nu * UNIT_SIZE; }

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

}  // namespace voz::ppm
