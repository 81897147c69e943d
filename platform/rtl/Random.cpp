#include "platform/rtl/Random.h"

#include <atomic>

namespace rtl {

SystemRandom::SystemRandom() {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    FEngine.seed(seq);
}

uint64_t SystemRandom::Next() {
    std::lock_guard<std::mutex> g(FLock);
    return FEngine();
}

namespace {
RandomSource& DefaultRandom() {
    static SystemRandom r;
    return r;
}
std::atomic<RandomSource*> Installed{nullptr};
}  // namespace

RandomSource& CurrentRandom() {
    RandomSource* r = Installed.load();
    return r ? *r : DefaultRandom();
}

ScopedRandom::ScopedRandom(RandomSource& source) : FPrevious(Installed.exchange(&source)) {}
ScopedRandom::~ScopedRandom() { Installed.store(FPrevious); }

TGUID CreateGUID() {
    uint64_t a = CurrentRandom().Next();
    uint64_t b = CurrentRandom().Next();
    TGUID g;
    g.D1 = static_cast<uint32_t>(a >> 32);
    g.D2 = static_cast<uint16_t>(a >> 16);
    g.D3 = static_cast<uint16_t>((a & 0x0FFF) | 0x4000);  // version 4
    for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(b >> (8 * (7 - i)));
    g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

std::string GUIDToString(const TGUID& g) {
    // Written digit by digit: every temporary table and index is named
    // with one, and a formatted print costs twenty times as much.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(38, '-');
    size_t at = 0;
    const auto put = [&](uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) out[at++] = kHex[(value >> (4 * i)) & 0xF];
    };
    out[at++] = '{';
    put(g.D1, 8);
    ++at;
    put(g.D2, 4);
    ++at;
    put(g.D3, 4);
    ++at;
    put(g.D4[0], 2);
    put(g.D4[1], 2);
    ++at;
    for (int i = 2; i < 8; ++i) put(g.D4[i], 2);
    out[at++] = '}';
    return out;
}

}  // namespace rtl
