#include "platform/rtl/Random.h"

#include <atomic>
#include <cstdio>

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
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                  g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return buf;
}

}  // namespace rtl
