/*
 * Builds reproducible inputs for the compression tests and runs Python one-liners over bytes.
 * MakeText joins words drawn by a seeded Mersenne Twister into capitalized sentences with commas,
 * periods, line breaks and numbers. MakeMixed glues together pieces of text, random bytes, runs
 * and small binary records, seeding each nested generator from its own generator, so one seed
 * fixes the whole output. RunPython moves data in and out of the script through two temporary
 * files.
 */
#include "CompressionTestData.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace vozt {

namespace {
// Every word is nonempty, so MakeText may always touch w[0] to capitalize it.
const char* const Words[] = {
    "the", "engine", "keeps", "every", "record", "in", "pages", "of", "a", "single", "file", "and", "reads",
    "them", "through", "its", "cache", "calendar", "prayer", "times", "city", "latitude", "longitude", "noon",
    "sunset", "month", "year", "day", "Solar", "Lunar", "Gregorian", "table", "index", "key", "value",
    "compression", "block", "stream", "memory", "while", "when", "before", "after", "with", "without", "one",
    "two", "three", "hundred", "thousand", "database", "session", "cursor", "field", "question", "answer"};
constexpr size_t WordCount = sizeof Words / sizeof Words[0];
}  // namespace

// Every choice comes from the one generator seeded here, so the same n and seed give the same
// bytes; the loop can run past n and the final resize cuts the text, possibly mid-word.
Bytes MakeText(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    // The 32 extra bytes cover the word, punctuation and number that the last pass may add beyond
    // n before the cut.
    out.reserve(n + 32);
    size_t sentence = 0;
    while (out.size() < n) {
        std::string w = Words[rng() % WordCount];
        if (sentence == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
        out.insert(out.end(), w.begin(), w.end());
        // The bound is redrawn on each word: when the draw gives 3, the sentence ends once its
        // count passes 9, that is on its tenth word.
        if (++sentence > 6 + rng() % 10) {
            out.push_back('.');
            if (rng() % 5 == 0) out.push_back('\n');
            sentence = 0;
        } else if (rng() % 9 == 0) {
            out.push_back(',');
        }
        out.push_back(' ');
        // About one word in forty is followed by a number below 100000 and a space.
        if (rng() % 40 == 0) {
            std::string num = std::to_string(rng() % 100000);
            out.insert(out.end(), num.begin(), num.end());
            out.push_back(' ');
        }
    }
    // For n of 0 the loop never runs and the result is empty.
    out.resize(n);
    return out;
}

Bytes MakeRandom(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

Bytes MakeMixed(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        // Pieces start at 1000 to 60999 bytes before scaling; random bytes keep only an eighth and
        // runs a quarter, so incompressible data stays a small share.
        size_t piece = 1000 + rng() % 60000;
        switch (rng() % 8) {
            case 0: {  // random bytes, a small share
                // The nested generator is seeded from rng(), so the piece still depends only on
                // this function's seed.
                Bytes r = MakeRandom(piece / 8, rng());
                out.insert(out.end(), r.begin(), r.end());
                break;
            }
            case 1:  // a run
                out.insert(out.end(), piece / 4, static_cast<uint8_t>(rng()));
                break;
            case 2: {  // binary records: counters and small fields
                uint32_t id = rng();
                // Records are 12 bytes with a little-endian counter in front that rises by one per
                // record; a piece of 1200 gives 100 records.
                for (size_t i = 0; i < piece / 12; ++i, ++id) {
                    uint8_t rec[12] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24),
                                       uint8_t(rng() % 7), 0, 0, 0, uint8_t(rng()), uint8_t(rng() % 3), 0xFF, 0};
                    out.insert(out.end(), rec, rec + 12);
                }
                break;
            }
            // Draws 3 to 7, five in eight, give text.
            default: {
                Bytes t = MakeText(piece, rng());
                out.insert(out.end(), t.begin(), t.end());
                break;
            }
        }
    }
    out.resize(n);
    return out;
}

// Once both files exist they are unlinked whether the write or the script failed, and output is
// read back only when the script exited with 0.
bool RunPython(const std::string& script, const Bytes& input, Bytes& output) {
    char inName[] = "/tmp/voz_py_in_XXXXXX";
    char outName[] = "/tmp/voz_py_out_XXXXXX";
    int fi = mkstemp(inName);
    int fo = mkstemp(outName);
    if (fi < 0 || fo < 0) return false;
    // Only the name of the output file is needed; the script writes it.
    close(fo);
    bool ok = write(fi, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fi);
    if (ok) {
        // The script is wrapped in single quotes and gets the two file names as its arguments.
        std::string cmd = "python3 -c '" + script + "' " + inName + " " + outName;
        ok = std::system(cmd.c_str()) == 0;
    }
    if (ok) {
        std::ifstream f(outName, std::ios::binary);
        output.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    unlink(inName);
    unlink(outName);
    return ok;
}

}  // namespace vozt
