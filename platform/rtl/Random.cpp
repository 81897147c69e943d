#include "platform/rtl/Random.h"

#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>

namespace rtl {

namespace {

// The words a seed sequence hands the engine, as they are: the engine's
// whole state drawn from the system.
struct DrawnWords {
    using result_type = std::uint_least32_t;
    const uint32_t* Words;
    template <class It>
    void generate(It First, It Last) const {
        for (size_t i = 0; First != Last; ++First, ++i) *First = Words[i];
    }
};

bool DrawFromSystem(void* Bytes, size_t Size) {
    auto* at = static_cast<unsigned char*>(Bytes);
    while (Size > 0) {
        const ssize_t got = ::getrandom(at, Size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += got;
        Size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

SystemRandom::SystemRandom() {
    // The whole state in one call: eight words spread over it through
    // std::seed_seq cost more than the rest of a fresh process's first
    // temporary table, which is where the source is first asked.
    std::array<uint32_t, std::mt19937_64::state_size * 2> words;
    if (DrawFromSystem(words.data(), sizeof words)) {
        DrawnWords drawn{words.data()};
        FEngine.seed(drawn);
        return;
    }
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
