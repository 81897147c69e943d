/*
 * Implements the PPM model's updates and the walk that codes each symbol through its contexts. The
 * model lives in one arena addressed by 32-bit offsets into FBase: a text area grows up from
 * FAlignOffset below a units area, where FLoUnit and FHiUnit hand out contexts and state lists of
 * 6-byte states, two per unit. CodeSymbol drives both directions through EncodeSide or DecodeSide,
 * masking symbols as it escapes to shorter contexts, then calls the updates. UpdateModel and
 * CreateSuccessors grow the contexts, and Rescale halves their frequencies. A failed allocation or
 * a full text area calls RestartModel, and encoder and decoder do so at the same symbol.
 */
#include "engine/foundation/VOZPPMModel.h"

#include <algorithm>
#include <cstring>

namespace voz::ppm {

void Model::RestartModel() {
    std::memset(FFreeList, 0, sizeof FFreeList);
    FText = FAlignOffset;
    FHiUnit = FText + FSize;
    // Units take seven eighths of FSize, rounded to whole units. For example, FSize 1200000 gives
    // 1200000 / 8 / 12 = 12500, times 7 units of 12 bytes = 1050000 bytes; the rest is text.
    FLoUnit = FUnitsStart = FHiUnit - FSize / 8 / UNIT_SIZE * 7 * UNIT_SIZE;
    FGlueCount = 0;

    FOrderFall = FMaxOrder;
    FPrevSuccess = 0;

    FHiUnit -= UNIT_SIZE;
    FMinContext = FMaxContext = FHiUnit;
    SetSuffix(FMinContext, 0);
    SetNumStats(FMinContext, 256);
    // Each of the 256 symbols has frequency 1, so the total of 257 leaves 1 for the escape.
    SetSummFreq(FMinContext, 256 + 1);
    FFoundState = FLoUnit;
    SetStats(FMinContext, FLoUnit);
    // The 256 root states take 128 units (1536 bytes) at the start of the units area.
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
            // Each SEE entry starts with Shift 3 and Summ (4i + 10) << 3: entry 0 starts at 80 and
            // entry 42 at 1424.
            FSee[i][k].Shift = PERIOD_BITS - 4;
            FSee[i][k].Summ = static_cast<uint16_t>((4 * i + 10) << FSee[i][k].Shift);
            FSee[i][k].Count = 3;
        }
    ++Restarts;
}

// Builds the contexts for the found symbol that so far exist only as a pointer into the text. It
// walks the suffix chain, collecting each state of that symbol whose successor is still the same
// text position upBranch, and stops at the first one with a real successor. It then creates one
// single-state context per collected state, shortest first, each predicting the text byte that
// followed. It returns the longest new context, or 0 when units run out. With skip set, the found
// state is left for the caller to link.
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
        // More than 64 chained states is not expected and ends the run as a ModelFault.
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
        // Estimates the new state's frequency from the parent context. With Freq 5 (cf 4),
        // SummFreq 20 and 4 states, s0 = 12 and 2 * 4 <= 12, giving 1 + (20 > 12) = 2. With cf 10
        // and s0 4 it gives 1 + 31 / 8 = 4.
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

// Learns the symbol in FFoundState. It bumps the symbol's count in the suffix context and links
// FFoundState to its successor context, building that context first if it is only a text pointer.
// It then adds the symbol to every context from FMaxContext down to FMinContext, excluding
// FMinContext, where the symbol was found after escapes.
void Model::UpdateModel() {
    uint32_t fSuccessor = Successor(FFoundState);
    const uint8_t fsym = Sym(FFoundState);
    const uint32_t ffreq = Freq(FFoundState);

    // Only symbols still rare here (below 31) are also counted in the suffix. In a binary suffix
    // the count stops at 32; otherwise it grows by 2 until it reaches 115, and the state swaps
    // with the one before it to keep the list ordered.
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

    // At full order the chain is built without the found state, which is then pointed at the new
    // context.
    if (FOrderFall == 0) {
        FMinContext = FMaxContext = CreateSuccessors(true);
        if (FMinContext == 0) {
            RestartModel();
            return;
        }
        SetSuccessor(FFoundState, FMinContext);
        return;
    }

    // Offsets at or below FText are text pointers, since the text area lies below every unit.
    FBase[FText++] = fsym;
    uint32_t successor = FText;
    // Text reaching the units area means the arena is full.
    if (FText >= FUnitsStart) {
        RestartModel();
        return;
    }

    if (fSuccessor != 0) {
        // A successor at or below FText is still a text pointer rather than a context, so its
        // contexts are built now.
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
                // The list moves only when the larger unit count falls into another size class;
                // otherwise its block already has room.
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
            // Grows the escape share: +1 when this context has fewer than half the states of
            // FMinContext, and +2 more when it has at most a quarter of them and a small total.
            sf += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sf <= 8 * ns1));
            SetSummFreq(c, sf);
        } else {
            // A binary context becomes a list: its single state moves into a fresh unit, with its
            // frequency doubled when below 30 and set to 120 otherwise.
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
        // Sets the new state's frequency from the found count against the totals. With ffreq 1,
        // SummFreq 10 and s0 20: cf = 32 and sf = 30, so cf < 180, the state starts at 1 + 1 + 0 =
        // 2, and the total rises by 3.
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
    // The next symbol starts from the found symbol's successor.
    FMaxContext = FMinContext = fSuccessor;
}

// Halves FMinContext's frequencies. The found state moves to the front and gains 4, then every
// count is halved, rounding up when FOrderFall is not 0. Insertion keeps the list sorted, and
// states whose count falls to 0 are dropped.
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

    // Zero counts sort to the end, so they are counted from the back; each dropped state adds 1 to
    // the escape.
    if (Freq(s) == 0) {
        const uint32_t numStats = NumStats(FMinContext);
        do {
            ++i;
            s -= 6;
        } while (Freq(s) == 0);
        escFreq += i;
        SetNumStats(FMinContext, numStats - i);
        // A single surviving state makes the context binary: the list's units are freed, and the
        // state's count is halved until the escape falls to 1. For example, f 10 with escFreq 4
        // becomes 5, then 3.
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
        // The list moves to fewer units only when the unit count changes.
        if (n0 != n1) SetStats(FMinContext, ShrinkUnits(stats, n0, n1));
    }
    // Half the escape count is kept, rounded up: escFreq 7 adds 4.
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

    // A hit takes bit 0, the interval below size0.
    bool BinaryHit(uint32_t size0, uint32_t s) {
        const bool hit = M.Sym(s) == Symbol;
        Rc.EncodeBit(hit ? 0 : 1, size0);
        return hit;
    }
    // Codes the matching state's cumulative interval. -1 never matches, so it takes the escape
    // interval from low up to total.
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
    // Finds the state whose cumulative interval holds the count. With frequencies 3 and 2 and
    // total 8, count 4 picks state 1, and count 6 picks the escape interval [5, 8).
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

// Codes one symbol, starting at FMinContext and moving outward, and returns it, or -1 for the
// end-of-data escape. A hit updates the model. Each escape masks the context's symbols, so shorter
// contexts code only the rest, and encoder and decoder compute the same totals.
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
            // Only the first, most frequent state has its own update.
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
        // A binary context codes hit or miss with an adaptive probability on the 14-bit scale.
        // From 8192, a hit raises it by 128 - 64 to 8256, and a miss lowers it by 64 to 8128.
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
        // The top 4 bits of the probability pick the escape share UpdateModel gives when it turns
        // a binary context into a list.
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
        // A context holding only masked symbols codes nothing; both sides move on to its suffix.
        if (n == 0) continue;
        uint32_t escFreq;
        See* see = MakeEscFreq(numMasked, escFreq);
        // The cap keeps hiCnt + escFreq within MAX_TOTAL.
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
        // An escape adds the whole total to the SEE entry's sum.
        see->Summ = static_cast<uint16_t>(see->Summ + total);
        for (uint32_t i = 0; i < n; ++i) mask[Sym(ps[i])] = 1;
        numMasked += n;
    }
}

}  // namespace voz::ppm
