#include "platform/rtl/Collation.h"

#include <array>

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"

namespace rtl {

namespace {

// The Persian alphabet in its order, Arabic forms of kaf and yeh after the
// Persian ones.
constexpr char16_t kPersianLetters[] = {
    0x0622, 0x0627, 0x0628, 0x067E, 0x062A, 0x062B, 0x062C, 0x0686, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0698, 0x0633, 0x0634, 0x0635, 0x0636, 0x0637, 0x0638, 0x0639,
    0x063A, 0x0641, 0x0642, 0x06A9, 0x0643, 0x06AF, 0x0644, 0x0645, 0x0646, 0x0648, 0x0647,
    0x06CC, 0x064A,
};

constexpr bool IsAsciiDigit(uint32_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

using UnitWeights = std::array<uint16_t, 65536>;

// The weight of every code unit, in the order the collation gives them.
// Worked out by the compiler: a program that compares a few names never
// pays for the whole table at run time.
constexpr UnitWeights MakeUnitWeights() {
    UnitWeights unit{};
    std::array<bool, 65536> given{};
    uint32_t next = 0;
    auto give = [&](uint32_t c) {
        // A unit given twice would leave another without a weight of its
        // own: the table would not compile.
        if (given[c]) throw "a code unit is given two weights";
        given[c] = true;
        unit[c] = static_cast<uint16_t>(next++);
    };
    for (uint32_t c = 0; c < 0x80; ++c)
        if (!IsAsciiDigit(c) && !IsAsciiLetter(c)) give(c);
    for (uint32_t c = '0'; c <= '9'; ++c) give(c);
    for (uint32_t c = 0x06F0; c <= 0x06F9; ++c) give(c);
    for (uint32_t c = 0x0660; c <= 0x0669; ++c) give(c);
    for (uint32_t c = 'A'; c <= 'Z'; ++c) {
        give(c);
        give(c - 'A' + 'a');
    }
    give(0x200C);
    for (char16_t c : kPersianLetters) give(c);
    for (uint32_t c = 0; c < 65536; ++c)
        if (!given[c]) give(c);
    if (next != 65536) throw "a code unit has no weight";
    return unit;
}

constexpr UnitWeights kUnitWeights = MakeUnitWeights();

// The weights of the Windows-1256 bytes, as they are and case-folded
// (folding goes through ICU, so these are made at run time, once).
struct ByteWeights {
    std::array<uint16_t, 256> byte{};      // weight of a Windows-1256 byte
    std::array<uint16_t, 256> byteFold{};  // weight of its case-folded character

    ByteWeights() {
        for (int b = 0; b < 256; ++b) {
            const char16_t c = Cp1256ToChar(static_cast<uint8_t>(b));
            byte[b] = kUnitWeights[c];
            byteFold[b] = kUnitWeights[FoldChar(c)];
        }
    }
};

const ByteWeights& BW() {
    static const ByteWeights weights;
    return weights;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

template <class S>
S Cut(S s, int32_t partial) {
    return partial >= 0 && static_cast<size_t>(partial) < s.size() ? s.substr(0, static_cast<size_t>(partial)) : s;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

uint16_t CollationWeight(char16_t c) { return kUnitWeights[c]; }

const std::array<uint16_t, 256>& Cp1256Weights(bool IgnoreCase) { return IgnoreCase ? BW().byteFold : BW().byte; }

int CompareWide(std::u16string_view a, std::u16string_view b, bool IgnoreCase, int32_t PartialLength) {
    a = Cut(a, PartialLength);
    b = Cut(b, PartialLength);
    const auto& w = kUnitWeights;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    if (!IgnoreCase) {
        // Weights are one-to-one, so only the first differing unit matters.
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return w[a[i]] < w[b[i]] ? -1 : 1;
    } else {
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == b[i] && !IsSurrogate(a[i])) continue;
            const char16_t fa = FoldUnitAt(a, i), fb = FoldUnitAt(b, i);
            if (fa != fb) return w[fa] < w[fb] ? -1 : 1;
        }
    }
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

int CompareCp1256(std::string_view a, std::string_view b, bool IgnoreCase, int32_t PartialLength) {
    a = Cut(a, PartialLength);
    b = Cut(b, PartialLength);
    const auto& w = IgnoreCase ? BW().byteFold : BW().byte;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        if (x != y && w[x] != w[y]) return w[x] < w[y] ? -1 : 1;
    }
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

bool SameWide(std::u16string_view a, std::u16string_view b, bool IgnoreCase) {
    if (a.size() != b.size()) return false;
    return IgnoreCase ? CompareWide(a, b, true) == 0 : a == b;
}

}  // namespace rtl

