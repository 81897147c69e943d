// Test inputs shared by the compression tests: reproducible text, random
// bytes and mixed data, and running Python's reference modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vozt {

using Bytes = std::vector<uint8_t>;

// Prose-like text of n bytes built from a fixed vocabulary (reproducible).
Bytes MakeText(size_t n, uint32_t seed = 1);
// n pseudo-random bytes (reproducible).
Bytes MakeRandom(size_t n, uint32_t seed = 1);
// Pieces of text, random bytes, runs and binary records, n bytes in all.
Bytes MakeMixed(size_t n, uint32_t seed = 1);

// Runs `python3 -c script` with the file `in` as its first argument and
// `out` as its second; true when it exits with 0.
bool RunPython(const std::string& script, const Bytes& input, Bytes& output);

}  // namespace vozt
