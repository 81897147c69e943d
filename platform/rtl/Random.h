// Random numbers and GUIDs, injectable: production code asks
// CurrentRandom(), tests install a seeded source with ScopedRandom.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace rtl {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // 64 random bits.
    virtual uint64_t Next() = 0;
};

// Seeded from the operating system once; safe to share between threads.
class SystemRandom final : public RandomSource {
public:
    SystemRandom();
    uint64_t Next() override;

private:
    std::mutex FLock;
    std::mt19937_64 FEngine;
};

// The same sequence for the same seed.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed) : FEngine(seed) {}
    uint64_t Next() override { return FEngine(); }

private:
    std::mt19937_64 FEngine;
};

RandomSource& CurrentRandom();

// Installs a source for the lifetime of the guard, restoring the previous one.
class ScopedRandom {
public:
    explicit ScopedRandom(RandomSource& source);
    ~ScopedRandom();
    ScopedRandom(const ScopedRandom&) = delete;
    ScopedRandom& operator=(const ScopedRandom&) = delete;

private:
    RandomSource* FPrevious;
};

struct TGUID {
    uint32_t D1;
    uint16_t D2;
    uint16_t D3;
    uint8_t D4[8];
};

// A new random (version 4) GUID from CurrentRandom().
TGUID CreateGUID();
// The registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GUIDToString(const TGUID& g);

}  // namespace rtl
