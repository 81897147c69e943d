// Page encryption and decryption (the 4056 data bytes of a 4096-byte page)
// through the engine's buffer routines, per database cipher: with the key
// schedule cache (what the storage engine runs) and with a new cipher set up
// from the password for every page. Also the checksum of a page's plain data,
// which every encrypted page read and write computes besides.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZSecurity.h"

namespace {

constexpr int32_t kPageData = 4056;
const std::string kPassword = "a database password";

std::vector<uint8_t> Page() {
    std::mt19937 rng(4056);
    std::vector<uint8_t> page(kPageData);
    for (auto& b : page) b = static_cast<uint8_t>(rng());
    return page;
}

void Finish(benchmark::State& state, voz::TVOZCryptoAlgorithm alg) {
    state.SetLabel(voz::CryptoAlgorithmNames[alg]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageData);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_EncryptPage(benchmark::State& state) {
    const auto alg = static_cast<voz::TVOZCryptoAlgorithm>(state.range(0));
    std::vector<uint8_t> page = Page();
    for (auto _ : state) {
        voz::VOZInternalEncryptBuffer(alg, page.data(), kPageData, kPassword);
        benchmark::DoNotOptimize(page.data());
    }
    Finish(state, alg);
}

void BM_DecryptPage(benchmark::State& state) {
    const auto alg = static_cast<voz::TVOZCryptoAlgorithm>(state.range(0));
    std::vector<uint8_t> page = Page();
    for (auto _ : state) {
        voz::VOZInternalDecryptBuffer(alg, page.data(), kPageData, kPassword);
        benchmark::DoNotOptimize(page.data());
    }
    Finish(state, alg);
}

void BM_EncryptPageFreshKey(benchmark::State& state) {
    const auto alg = static_cast<voz::TVOZCryptoAlgorithm>(state.range(0));
    std::vector<uint8_t> page = Page();
    for (auto _ : state) {
        voz::security_detail::CodeBufferUncached(alg, page.data(), kPageData, kPassword, true);
        benchmark::DoNotOptimize(page.data());
    }
    Finish(state, alg);
}

void BM_PageChecksum(benchmark::State& state) {
    const std::vector<uint8_t> page = Page();
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = voz::CRC32(0, page.data(), kPageData);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPageData);
}

}  // namespace

BENCHMARK(BM_PageChecksum);
BENCHMARK(BM_EncryptPage)->DenseRange(0, 7);
BENCHMARK(BM_DecryptPage)->DenseRange(0, 7);
BENCHMARK(BM_EncryptPageFreshKey)->DenseRange(0, 7);
