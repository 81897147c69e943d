// Cipher and hash bases, the cipher registry and the three hashes.
#include "engine/foundation/VOZCipher.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>

#include "platform/rtl/Endian.h"

namespace voz {

// When true, InitBegin throws on a key longer than the cipher's key size. When false, such a key
// is silently cut to that size. SelfTest restores its value afterwards.
bool CheckCipherKeySize = false;
// The hash class a new TCipher starts with, and the one Hash and SetHashClass fall back to when no
// class is set.
THashClass DefaultHashClass = &THash_RipeMD256::ClassInfo;

// ---------------------------------------------------------------------------
// THash.

uint8_t* THash::DigestKey() { throw rtl::Exception("Not implemented 14"); }
// These base versions only throw.
void THash::TestVector() { throw rtl::Exception("Not implemented 14"); }
void THash::SelfTest() { throw rtl::Exception("Not implemented 14"); }

// A wipe is refused. For any other action the digest state is reset before the protection chain
// sees the action.
void THash::CodeInit(TPAction Action) {
    if (Action == paWipe) throw rtl::Exception("Not implemented 12");
    Init();
    TProtection::CodeInit(Action);
}

// After the chain has finished, a calc action completes the digest so that DigestKey holds the
// result. Every other action resets the state instead.
void THash::CodeDone(TPAction Action) {
    TProtection::CodeDone(Action);
    if (Action == paCalc)
        Done();
    else
        Init();
}

// For calc, encode and scramble, the chain codes the data before this hash does. For decode, this
// hash runs first, so decoding undoes the layers in the reverse order of encoding.
void THash::CodeBuf(void* Buffer, int32_t BufferSize, TPAction Action) {
    if (Action != paDecode) TProtection::CodeBuf(Buffer, BufferSize, Action);
    if (FActions.Contains(Action)) {
        auto* data = static_cast<uint8_t*>(Buffer);
        const int32_t size = DigestSize();
        switch (Action) {
            case paCalc:
                Calc(Buffer, BufferSize);
                break;
            case paScramble:
            case paWipe:
                // The buffer is cut into DigestSize chunks, and each chunk is replaced by the
                // first n bytes of a digest taken over it. There is no Init between chunks, so
                // each digest also depends on the chunks before it. For example, a 32-byte digest
                // over 70 bytes gives chunks of 32, 32 and 6.
                for (int32_t pos = 0; size > 0 && pos < BufferSize; pos += size) {
                    const int32_t n = std::min(size, BufferSize - pos);
                    Calc(data + pos, n);
                    Done();
                    std::memcpy(data + pos, DigestKey(), static_cast<size_t>(n));
                }
                break;
            case paEncode:
            case paDecode:
                // The keystream is the digest hashed again for each chunk, independent of the
                // data. XORing it in is therefore its own inverse, and decode runs the same steps
                // as encode.
                for (int32_t pos = 0; size > 0 && pos < BufferSize; pos += size) {
                    const int32_t n = std::min(size, BufferSize - pos);
                    Calc(DigestKey(), size);
                    Done();
                    XORBuffers(data + pos, DigestKey(), n, data + pos);
                }
                break;
        }
    }
    if (Action == paDecode) TProtection::CodeBuf(Buffer, BufferSize, Action);
}

std::string THash::DigestStr(int32_t Format) {
    return StrToFormat(reinterpret_cast<const char*>(DigestKey()), DigestSize(), Format);
}

namespace {

// The new hash is owned by the returned TProtectionRef, so it is released when that reference goes
// away.
TProtectionRef<THash> MakeHash(THashClass AClass, TProtection* AProtection) {
    return TProtectionRef<THash>(AClass->Create(AProtection));
}

// Calc over data of any length (Calc itself takes an Int32 size).
void CalcAll(THash& h, const void* Data, size_t Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    // Slices of 1 GiB keep each size within Calc's Int32 parameter. For example, a 3 GiB string is
    // hashed in three calls.
    constexpr size_t kChunk = size_t(1) << 30;
    while (Size > 0) {
        const size_t n = std::min(Size, kChunk);
        h.Calc(p, static_cast<int32_t>(n));
        p += n;
        Size -= n;
    }
}

}  // namespace

// One-shot hash of a buffer. BufferSize goes straight to a single Calc call.
std::string THash::CalcBuffer(THashClass AClass, const void* Buffer, int32_t BufferSize, TProtection* AProtection,
                              int32_t Format) {
    TProtectionRef<THash> h = MakeHash(AClass, AProtection);
    h->Init();
    h->Calc(Buffer, BufferSize);
    h->Done();
    return h->DigestStr(Format);
}

std::string THash::CalcString(THashClass AClass, const std::string& Data, TProtection* AProtection, int32_t Format) {
    TProtectionRef<THash> h = MakeHash(AClass, AProtection);
    h->Init();
    CalcAll(*h, Data.data(), Data.size());
    h->Done();
    return h->DigestStr(Format);
}

std::string THash::CalcStream(THashClass AClass, std::iostream& Stream, int64_t StreamSize, TProtection* AProtection,
                              int32_t Format) {
    TProtectionRef<THash> h = MakeHash(AClass, AProtection);
    // A negative size means the whole stream. clear() resets the end and fail flags so the seeks
    // work. The size is the end position, and reading restarts at the beginning, whatever the
    // position was before.
    if (StreamSize < 0) {
        Stream.clear();
        Stream.seekg(0, std::ios::end);
        StreamSize = static_cast<int64_t>(Stream.tellg());
        Stream.seekg(0, std::ios::beg);
        // tellg gives -1 when the position cannot be read; that case is hashed as an empty stream.
        if (StreamSize < 0) StreamSize = 0;
    }
    h->Init();
    std::vector<char> buffer(4096);
    const int64_t total = StreamSize;
    int64_t done = 0;
    // Progress is reported as 0 of total first, then after every chunk, and finally as (0, 0) to
    // signal the end.
    DoProgress(h.get(), 0, total);
    while (StreamSize > 0) {
        Stream.read(buffer.data(), static_cast<std::streamsize>(std::min<int64_t>(StreamSize, 4096)));
        const auto got = static_cast<int32_t>(Stream.gcount());
        // A stream shorter than StreamSize ends the loop early, and the digest then covers only
        // the bytes actually read.
        if (got <= 0) break;
        h->Calc(buffer.data(), got);
        StreamSize -= got;
        done += got;
        DoProgress(h.get(), done, total);
    }
    DoProgress(h.get(), 0, 0);
    SecureZero(buffer.data(), buffer.size());
    h->Done();
    return h->DigestStr(Format);
}

std::string THash::CalcFile(THashClass AClass, const std::string& FileName, TProtection* AProtection,
                            int32_t Format) {
    std::fstream file(FileName, std::ios::in | std::ios::binary);
    // The errno text of the failed open goes into the message. An opened file is hashed from its
    // start to its end.
    if (!file) throw rtl::EInOutError(rtl::Format("Cannot open file \"%s\". %s", FileName, std::strerror(errno)), errno);
    return CalcStream(AClass, file, -1, AProtection, Format);
}

// ---------------------------------------------------------------------------
// MD4 and the two RIPEMD hashes.

THash_MD4::~THash_MD4() {
    // Chaining words and pending bytes are wiped so that no digest or key material stays in freed
    // memory.
    SecureZero(FDigest, sizeof FDigest);
    SecureZero(FBuffer, sizeof FBuffer);
}

// Shared by both Init methods: clears the pending block and the byte count, then loads all ten
// starting words, of which MD4's Transform reads only the first four.
void THash_MD4::Reset(const uint32_t (&Digest)[10]) {
    std::memset(FBuffer, 0, sizeof FBuffer);
    FCount = 0;
    std::memcpy(FDigest, Digest, sizeof FDigest);
}

void THash_MD4::Init() {
    static constexpr uint32_t kInit[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                           0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};
    Reset(kInit);
}

void THash_RipeMD256::Init() {
    static constexpr uint32_t kInit[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0x76543210,
                                           0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x01234567, 0x3C2D1E0F};
    Reset(kInit);
}

void THash_MD4::Calc(const void* Data, int32_t DataSize) {
    if (DataSize <= 0 || Data == nullptr) return;
    const auto* p = static_cast<const uint8_t*>(Data);
    auto size = static_cast<uint32_t>(DataSize);
    // FCount is the total number of bytes so far, so FCount % 64 is the number already waiting in
    // FBuffer. For example, with 10 waiting and 100 arriving, 54 complete the block for one
    // Transform, and the remaining 46 are buffered; FCount becomes 110.
    const uint32_t pending = static_cast<uint32_t>(FCount % 64);
    FCount += size;
    if (pending > 0) {
        const uint32_t fill = 64 - pending;
        if (size < fill) {
            std::memcpy(FBuffer + pending, p, size);
            return;
        }
        std::memcpy(FBuffer + pending, p, fill);
        Transform(FBuffer);
        p += fill;
        size -= fill;
    }
    // Whole blocks are transformed straight from the caller's data without being copied.
    for (; size >= 64; p += 64, size -= 64) Transform(p);
    if (size > 0) std::memcpy(FBuffer, p, size);
}

void THash_MD4::Done() {
    // Padding appends a 0x80 byte, zeros up to byte 56, then the 8-byte length. If more than 56
    // bytes are used once the marker is in, the length does not fit, so an extra block is run. For
    // example, 60 pending bytes put the marker at 60, then 3 zeros, one Transform, then 56 zeros
    // and the length.
    uint32_t pending = static_cast<uint32_t>(FCount % 64);
    FBuffer[pending++] = 0x80;
    if (pending > 56) {
        std::memset(FBuffer + pending, 0, 64 - pending);
        Transform(FBuffer);
        pending = 0;
    }
    std::memset(FBuffer + pending, 0, 56 - pending);
    // The message length in bits, all 64 bits of it, so that long messages
    // keep the standard digest too.
    rtl::StoreU64(FBuffer + 56, FCount << 3);
    Transform(FBuffer);
    // Only the chaining words keep the result; the padded block is cleared.
    std::memset(FBuffer, 0, sizeof FBuffer);
}

namespace {

// The sixteen little-endian message words of one block, wiped when the block
// is done so that a password's words do not stay on the stack.
struct MessageWords {
    uint32_t X[16];
    explicit MessageWords(const uint8_t* Buffer) {
        for (int i = 0; i < 16; ++i) X[i] = rtl::LoadU32(Buffer + 4 * i);
    }
    ~MessageWords() { SecureZero(X, sizeof X); }
    // Copies are deleted so the wiped array is the only copy of the words.
    MessageWords(const MessageWords&) = delete;
    MessageWords& operator=(const MessageWords&) = delete;
};

// The three MD4 round functions: F selects y or z by x, G is the bitwise majority, H is the
// parity.
constexpr uint32_t MD4F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
constexpr uint32_t MD4G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
constexpr uint32_t MD4H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

}  // namespace

// Three rounds of 16 steps over the message words. Only the first four chaining words are read and
// added to.
void THash_MD4::Transform(const uint8_t* Buffer) {
    const MessageWords words(Buffer);
    const uint32_t* X = words.X;
    uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];

    static constexpr int s1[4] = {3, 7, 11, 19};
    // Round one takes the words in order 0 to 15.
    for (int i = 0; i < 16; i += 4) {
        a = ROL(a + MD4F(b, c, d) + X[i], s1[0]);
        d = ROL(d + MD4F(a, b, c) + X[i + 1], s1[1]);
        c = ROL(c + MD4F(d, a, b) + X[i + 2], s1[2]);
        b = ROL(b + MD4F(c, d, a) + X[i + 3], s1[3]);
    }
    static constexpr int s2[4] = {3, 5, 9, 13};
    // Round two takes them by columns: i, i+4, i+8, i+12.
    for (int i = 0; i < 4; ++i) {
        a = ROL(a + MD4G(b, c, d) + X[i] + 0x5A827999u, s2[0]);
        d = ROL(d + MD4G(a, b, c) + X[i + 4] + 0x5A827999u, s2[1]);
        c = ROL(c + MD4G(d, a, b) + X[i + 8] + 0x5A827999u, s2[2]);
        b = ROL(b + MD4G(c, d, a) + X[i + 12] + 0x5A827999u, s2[3]);
    }
    static constexpr int s3[4] = {3, 9, 11, 15};
    static constexpr int k3[4] = {0, 2, 1, 3};
    // Round three's order traces, via k3, as 0,8,4,12, then 2,10,6,14, then 1,9,5,13, then
    // 3,11,7,15.
    for (int j = 0; j < 4; ++j) {
        const int i = k3[j];
        a = ROL(a + MD4H(b, c, d) + X[i] + 0x6ED9EBA1u, s3[0]);
        d = ROL(d + MD4H(a, b, c) + X[i + 8] + 0x6ED9EBA1u, s3[1]);
        c = ROL(c + MD4H(d, a, b) + X[i + 4] + 0x6ED9EBA1u, s3[2]);
        b = ROL(b + MD4H(c, d, a) + X[i + 12] + 0x6ED9EBA1u, s3[3]);
    }
    FDigest[0] += a;
    FDigest[1] += b;
    FDigest[2] += c;
    FDigest[3] += d;
}

namespace {

// RIPEMD's two lines: message word order, rotation amounts, constants.
constexpr uint8_t kRL[64] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                             7, 4,  13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,
                             3, 10, 14, 4,  9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,
                             1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2};
constexpr uint8_t kRR[64] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                             6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                             15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                             8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
constexpr uint8_t kSL[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9, 8,
                             7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                             11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                             11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr uint8_t kSR[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                             9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                             9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                             15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
constexpr uint32_t kKL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t kKR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// Round 0 is parity, round 1 selects y or z by x, round 2 is (x | ~y) ^ z, and round 3 selects x
// or y by z. The right line passes 3 - round.
inline uint32_t RipeF(int round, uint32_t x, uint32_t y, uint32_t z) {
    switch (round) {
        case 0: return x ^ y ^ z;
        case 1: return (x & y) | (~x & z);
        case 2: return (x | ~y) ^ z;
        default: return (x & z) | (y & ~z);
    }
}

// One step of a line over its registers (a, b, c, d): the new b from a,
// then a = d, d = c, c = b.
inline void RipeStep(uint32_t* Q, int Function, uint32_t Word, uint32_t K, int Shift) {
    const uint32_t t = ROL(Q[0] + RipeF(Function, Q[1], Q[2], Q[3]) + Word + K, static_cast<uint32_t>(Shift));
    Q[0] = Q[3];
    Q[3] = Q[2];
    Q[2] = Q[1];
    Q[1] = t;
}

// One round (16 steps) of each line; the right line runs the functions in
// the opposite order.
inline void RipeRound(int round, const uint32_t* X, uint32_t* L, uint32_t* R) {
    // Round r reads entries 16r to 16r+15 of the word-order and shift tables of each line.
    for (int j = 16 * round; j < 16 * round + 16; ++j) {
        RipeStep(L, round, X[kRL[j]], kKL[round], kSL[j]);
        // The right line uses its own word order, shifts and per-round constant.
        RipeStep(R, 3 - round, X[kRR[j]], kKR[round], kSR[j]);
    }
}

// Both lines over one block from the chaining values in L and R; with
// Exchange (RIPEMD-256) the n-th registers (A, B, C, D) change lines after
// round n.
void RipeLines(const uint8_t* Buffer, uint32_t* L, uint32_t* R, bool Exchange) {
    const MessageWords words(Buffer);
    for (int round = 0; round < 4; ++round) {
        RipeRound(round, words.X, L, R);
        // After round n, register n of the left line and register n of the right line trade
        // places.
        if (Exchange) std::swap(L[round], R[round]);
    }
}

}  // namespace

// The two lines start from the same four words. The combined result rotates them: new word 0 is
// old word 1 + L[2] + R[3], and so on. t holds word 0's new value until old word 0 has been used
// for word 3.
void THash_RipeMD128::Transform(const uint8_t* Buffer) {
    uint32_t L[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    uint32_t R[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    RipeLines(Buffer, L, R, false);
    const uint32_t t = FDigest[1] + L[2] + R[3];
    FDigest[1] = FDigest[2] + L[3] + R[0];
    FDigest[2] = FDigest[3] + L[0] + R[1];
    FDigest[3] = FDigest[0] + L[1] + R[2];
    FDigest[0] = t;
}

// Each line keeps its own four chaining words, 0 to 3 on the left and 4 to 7 on the right, and
// each adds its result back into its own words.
void THash_RipeMD256::Transform(const uint8_t* Buffer) {
    uint32_t L[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    uint32_t R[4] = {FDigest[4], FDigest[5], FDigest[6], FDigest[7]};
    RipeLines(Buffer, L, R, true);
    for (int i = 0; i < 4; ++i) {
        FDigest[i] += L[i];
        FDigest[4 + i] += R[i];
    }
}

// ---------------------------------------------------------------------------
// TCipher.

namespace {

// The largest block of the library's ciphers (the 24-byte triple DES).
constexpr int32_t kMaxBlock = 24;

// d = a xor b over n bytes, eight at a time; d may be a or b.
inline void XorBlock(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* d) {
    // Each position is read before it is written, so d may equal a or b. For example, n = 20 runs
    // two 8-byte steps and then 4 single bytes.
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) rtl::StoreU64(d + i, rtl::LoadU64(a + i) ^ rtl::LoadU64(b + i));
    for (; i < n; ++i) d[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

}  // namespace

// The parts sizes come from the class's GetContext. For example, FBufSize 16 and FUserSize 200
// give 52 user words and 4 words for each of vector, feedback and buffer, 64 words in all.
TCipher::TCipher(TProtection* AProtection, TCipherClass AClass) : TProtection(AProtection) {
    FHashClass = DefaultHashClass;
    AClass->GetContext(FBufSize, FKeySize, FUserSize);
    assert(FBufSize >= 0 && FUserSize >= 0);
    // Each part starts 16-byte aligned, as a block of its own did.
    const size_t userWords = (static_cast<size_t>(FUserSize) + 15) / 16 * 4;
    const size_t bufWords = (static_cast<size_t>(FBufSize) + 15) / 16 * 4;
    // Zero-filled, as the four blocks were.
    FStateBlock = std::make_unique<uint32_t[]>(userWords + 3 * bufWords);
    // The user part comes first, as uint32_t words. Vector, feedback and buffer follow it as byte
    // views into the same block, which FStateBlock owns.
    FUser.Part = FStateBlock.get();
    FVector.Part = reinterpret_cast<uint8_t*>(FStateBlock.get() + userWords);
    FFeedback.Part = reinterpret_cast<uint8_t*>(FStateBlock.get() + userWords + bufWords);
    FBuffer.Part = reinterpret_cast<uint8_t*>(FStateBlock.get() + userWords + 2 * bufWords);
    // The new cipher starts uninitialized, with its flags cleared and its parts in the state
    // Protect leaves them.
    TCipher::Protect();
}

TCipher::~TCipher() {
    // All parts are wiped before FStateBlock frees the memory.
    SecureZero(FVector.get(), static_cast<size_t>(FBufSize));
    SecureZero(FFeedback.get(), static_cast<size_t>(FBufSize));
    SecureZero(FBuffer.get(), static_cast<size_t>(FBufSize));
    SecureZero(FUser.get(), static_cast<size_t>(FUserSize));
}

// An empty password leaves the cipher uninitialized until Init or InitKey is called.
std::unique_ptr<TCipher> TCipher::Create(TCipherClass AClass, const std::string& Password, TProtection* AProtection) {
    std::unique_ptr<TCipher> c(AClass->Create(AProtection));
    if (!Password.empty()) c->InitKey(Password, nullptr);
    return c;
}

// Reads the key size from the class context, without creating an instance.
int32_t TCipher::MaxKeySize(TCipherClass AClass) {
    int32_t buf, key, user;
    AClass->GetContext(buf, key, user);
    return key;
}

void TCipher::TestVector() { throw rtl::Exception("Not implemented 14"); }

// CheckCipherKeySize is restored whether TestVector returns or throws.
void TCipher::SelfTest(TCipherClass AClass) {
    const bool saved = CheckCipherKeySize;
    try {
        AClass->TestVector();
    } catch (...) {
        CheckCipherKeySize = saved;
        throw;
    }
    CheckCipherKeySize = saved;
}

THash* TCipher::Hash() {
    // The hash is made on first use, from FHashClass or else the default class.
    if (!FHash) FHash = MakeHash(FHashClass ? FHashClass : DefaultHashClass, nullptr);
    return FHash.get();
}

// Changing the class drops the current hash, so the next Hash() call builds one of the new class.
// A null Value means the default class.
void TCipher::SetHashClass(THashClass Value) {
    if (Value == FHashClass) return;
    FHash.reset();
    FHashClass = Value ? Value : DefaultHashClass;
}

// Bit 0 is set once InitKey has run. Bit 1 is set by InitEnd and cleared by InitBegin and by
// Protect.
void TCipher::SetFlag(int32_t Index, bool Value) {
    if (Value)
        FFlags |= (1 << Index);
    else
        FFlags &= ~(1 << Index);
}

void TCipher::RaiseNotInitialized() const {
    throw ECipherException(rtl::Format("%s is not initialized call Init() or InitKey() before.", ClassType()->ClassName), 3);
}

// Every part is overwritten with two alternating patterns, then vector and feedback are left all
// 0xFF and buffer and user all zero. Clearing bits 0 and 1 marks the cipher as having no key.
void TCipher::Protect() {
    FFlags &= ~3;
    const auto bufSize = static_cast<size_t>(FBufSize);
    const auto userSize = static_cast<size_t>(FUserSize);
    for (uint8_t fill : {uint8_t(0xAA), uint8_t(0x55)}) {
        std::memset(FVector.get(), fill, bufSize);
        std::memset(FFeedback.get(), fill, bufSize);
        std::memset(FBuffer.get(), fill, bufSize);
        std::memset(UserBytes(), fill, userSize);
    }
    std::memset(FVector.get(), 0xFF, bufSize);
    std::memset(FFeedback.get(), 0xFF, bufSize);
    SecureZero(FBuffer.get(), bufSize);
    SecureZero(UserBytes(), userSize);
}

// A negative size becomes 0. For example, with FKeySize 32 a 40-byte key is cut to 32 bytes unless
// CheckCipherKeySize is set, in which case it throws.
void TCipher::InitBegin(int32_t& Size) {
    SetFlag(1, false);
    Protect();
    if (Size < 0) Size = 0;
    if (Size > FKeySize) {
        if (CheckCipherKeySize)
            throw ECipherException(rtl::Format("Length from Encryptionkey is invalid.\r\nKeysize for %s must be to %d-%d bytes",
                                               ClassType()->ClassName, 0, FKeySize),
                                   2);
        Size = FKeySize;
    }
}

// Without a given vector, the 0xFF vector left by Protect is encrypted under the new key and used
// as the vector. The feedback always starts equal to the vector.
void TCipher::InitEnd(const void* IVector) {
    const auto n = static_cast<size_t>(FBufSize);
    // IVector may be this cipher's own vector: the key set-up of the engine
    // passes Vector, which Protect has just filled with FF.
    if (IVector != nullptr)
        std::memmove(FVector.get(), IVector, n);
    else
        Encode(FVector.get());
    std::memcpy(FFeedback.get(), FVector.get(), n);
    SetFlag(1, true);
}

// Restarts the chain at the vector, keeping the last feedback in FBuffer. Nothing is copied when
// the chain is already at its start.
void TCipher::Done() {
    const auto n = static_cast<size_t>(FBufSize);
    if (std::memcmp(FFeedback.get(), FVector.get(), n) != 0) {
        std::memcpy(FBuffer.get(), FFeedback.get(), n);
        std::memcpy(FFeedback.get(), FVector.get(), n);
    }
}

// The order matters: InitBegin wipes the state and clamps Size, MakeSchedule builds the key
// schedule from the clamped size, and InitEnd then sets the vector with that schedule.
void TCipher::Init(const void* Key, int32_t Size, const void* IVector) {
    InitBegin(Size);
    MakeSchedule(static_cast<const uint8_t*>(Key), Size);
    InitEnd(IVector);
}

void TCipher::InitKey(const std::string& Key, const void* IVector) {
    // Keys longer than the Int32 maximum are cut to that length.
    InitKey(Key.data(), static_cast<int32_t>(std::min<size_t>(Key.size(), std::numeric_limits<int32_t>::max())), IVector);
}

// The key is hashed, and the first min(digest size, key size) digest bytes become the cipher key.
// For example, a 32-byte digest and a 16-byte key size use the first 16 bytes.
void TCipher::InitKey(const void* Key, int32_t KeyLen, const void* IVector) {
    THash* h = Hash();
    h->Init();
    h->Calc(Key, KeyLen);
    h->Done();
    const int32_t digestSize = h->DigestSize();
    const int32_t n = std::min(digestSize, FKeySize);
    Init(h->DigestKey(), n, IVector);
    // The hash must not keep the key in plain.
    EncodeBuffer(h->DigestKey(), h->DigestKey(), digestSize);
    // Coding the digest moved the feedback, so Done returns the chain to the vector before any
    // data is coded.
    Done();
    SetFlag(0, true);
}

// Only the same class is accepted, because the part sizes come from the class. The whole state is
// copied, flags and mode included.
void TCipher::AssignKey(const TCipher& Source) {
    if (Source.ClassType() != ClassType())
        throw ECipherException(rtl::Format("%s cannot take the key of %s", ClassType()->ClassName,
                                           Source.ClassType()->ClassName));
    const auto n = static_cast<size_t>(FBufSize);
    std::memcpy(FVector.get(), Source.FVector.get(), n);
    std::memcpy(FFeedback.get(), Source.FFeedback.get(), n);
    std::memcpy(FBuffer.get(), Source.FBuffer.get(), n);
    std::memcpy(UserBytes(), Source.UserBytes(), static_cast<size_t>(FUserSize));
    FFlags = Source.FFlags;
    FMode = Source.FMode;
    SetHashClass(Source.FHashClass);
    AssignKeyFields(Source);
}

// Codes a final partial block: the feedback is encrypted into FBuffer and XORed over the Size
// bytes. With KeepData the data is passed through unchanged. In both cases the feedback is XORed
// with that encrypted block.
void TCipher::CodeTail(const uint8_t* Source, uint8_t* Dest, int32_t Size, bool KeepData) {
    if (Size <= 0) return;
    const int32_t B = FBufSize;
    uint8_t* F = FFeedback.get();
    uint8_t* W = FBuffer.get();
    std::memcpy(W, F, static_cast<size_t>(B));
    Encode(W);
    if (!KeepData)
        XorBlock(Source, W, Size, Dest);
    else if (Dest != Source)
        std::memmove(Dest, Source, static_cast<size_t>(Size));
    XorBlock(W, F, B, F);
}

// A byte-wise feedback mode with one Encode per byte. The feedback moves one byte to the left, and
// its last byte becomes the output byte, the input byte or the first keystream byte, depending on
// Feed. With KeepData, Dest receives the input unchanged.
void TCipher::CodeBytes(const uint8_t* Source, uint8_t* Dest, int32_t Size, TByteFeed Feed, bool KeepData) {
    const int32_t B = FBufSize;
    uint8_t* F = FFeedback.get();
    uint8_t* W = FBuffer.get();
    for (int32_t i = 0; i < Size; ++i) {
        std::memcpy(W, F, static_cast<size_t>(B));
        Encode(W);
        const uint8_t in = Source[i];
        const auto out = static_cast<uint8_t>(in ^ W[0]);
        std::memmove(F, F + 1, static_cast<size_t>(B - 1));
        F[B - 1] = Feed == TByteFeed::Output ? out : Feed == TByteFeed::Input ? in : W[0];
        Dest[i] = KeepData ? in : out;
    }
}

// Full blocks are coded in place in Dest; the remaining bytes, fewer than a block, go to CodeTail.
void TCipher::CodeBlocksECB(const uint8_t* Source, uint8_t* Dest, int32_t Size, bool Encrypt) {
    const int32_t B = FBufSize;
    for (; Size >= B; Source += B, Dest += B, Size -= B) {
        if (Dest != Source) std::memmove(Dest, Source, static_cast<size_t>(B));
        if (Encrypt)
            Encode(Dest);
        else
            Decode(Dest);
    }
    // A partial block is coded as in cmCTS, so no byte stays plain.
    CodeTail(Source, Dest, Size, false);
}

void TCipher::EncodeBuffer(const void* Source, void* Dest, int32_t DataSize) {
    CheckInitialized();
    if (DataSize <= 0) return;
    const auto* s = static_cast<const uint8_t*>(Source);
    auto* d = static_cast<uint8_t*>(Dest);
    const int32_t B = FBufSize;
    uint8_t* F = FFeedback.get();
    uint8_t* W = FBuffer.get();

    switch (FMode) {
        case cmCTS:
        case cmCBC: {
            // For example, B = 16 and DataSize 40 give 2 chained blocks and an 8-byte tail.
            const int32_t blocks = DataSize / B;
            EncodeChain(s, d, blocks, F, FMode == cmCTS);
            CodeTail(s + blocks * B, d + blocks * B, DataSize - blocks * B, false);
            break;
        }
        case cmCTSMAC:
        case cmCBCMAC: {
            // The chain of cmCTS (cmCBC) over a copy; the data stays.
            const bool xorFeedback = FMode == cmCTSMAC;
            // In the MAC modes the chain result stays only in F, which ends up holding the MAC
            // state, while the blocks are copied to d unchanged.
            for (; DataSize >= B; s += B, d += B, DataSize -= B) {
                XorBlock(s, F, B, W);
                Encode(W);
                if (xorFeedback)
                    XorBlock(W, F, B, F);
                else
                    std::memcpy(F, W, static_cast<size_t>(B));
                if (d != s) std::memmove(d, s, static_cast<size_t>(B));
            }
            CodeTail(s, d, DataSize, true);
            break;
        }
        case cmECB:
            CodeBlocksECB(s, d, DataSize, true);
            break;
        case cmCFB:
            CodeBytes(s, d, DataSize, TByteFeed::Output, false);
            break;
        case cmOFB:
            CodeBytes(s, d, DataSize, TByteFeed::Keystream, false);
            break;
        case cmCFBMAC:
            CodeBytes(s, d, DataSize, TByteFeed::Output, true);
            break;
    }
}

void TCipher::DecodeBuffer(const void* Source, void* Dest, int32_t DataSize) {
    CheckInitialized();
    if (DataSize <= 0) return;
    const auto* s = static_cast<const uint8_t*>(Source);
    auto* d = static_cast<uint8_t*>(Dest);
    const int32_t B = FBufSize;
    uint8_t* F = FFeedback.get();

    switch (FMode) {
        case cmCTS:
        case cmCBC: {
            const int32_t blocks = DataSize / B;
            DecodeChain(s, d, blocks, F, FMode == cmCTS);
            CodeTail(s + blocks * B, d + blocks * B, DataSize - blocks * B, false);
            break;
        }
        case cmECB:
            CodeBlocksECB(s, d, DataSize, false);
            break;
        case cmCFB:
            CodeBytes(s, d, DataSize, TByteFeed::Input, false);
            break;
        case cmOFB:
        case cmCTSMAC:
        case cmCBCMAC:
        case cmCFBMAC:
            // These run the same way in both directions.
            EncodeBuffer(Source, Dest, DataSize);
            break;
    }
}

// Each coded block is E(plain XOR F). F then becomes that coded block for cmCBC, or the coded
// block XOR F for cmCTS. Dest may be Source.
void TCipher::EncodeChain(const uint8_t* Source, uint8_t* Dest, int32_t Blocks, uint8_t* F, bool XorFeedback) const {
    const int32_t B = FBufSize;
    for (; Blocks > 0; --Blocks, Source += B, Dest += B) {
        XorBlock(Source, F, B, Dest);
        Encode(Dest);
        if (XorFeedback)
            XorBlock(Dest, F, B, F);
        else
            std::memcpy(F, Dest, static_cast<size_t>(B));
    }
}

void TCipher::DecodeChain(const uint8_t* Source, uint8_t* Dest, int32_t Blocks, uint8_t* F, bool XorFeedback) const {
    const int32_t B = FBufSize;
    // W holds the decrypted block, so F and Dest can be updated from Source even when Dest is
    // Source.
    uint8_t W[kMaxBlock];
    assert(B <= kMaxBlock);
    for (; Blocks > 0; --Blocks, Source += B, Dest += B) {
        std::memcpy(W, Source, static_cast<size_t>(B));
        Decode(W);
        // Source and Dest may be one buffer: read each coded byte before its
        // plain byte replaces it.
        int32_t i = 0;
        for (; i + 8 <= B; i += 8) {
            const uint64_t c = rtl::LoadU64(Source + i), f = rtl::LoadU64(F + i);
            rtl::StoreU64(Dest + i, rtl::LoadU64(W + i) ^ f);
            rtl::StoreU64(F + i, XorFeedback ? c ^ f : c);
        }
        for (; i < B; ++i) {
            const uint8_t c = Source[i];
            Dest[i] = static_cast<uint8_t>(W[i] ^ F[i]);
            F[i] = XorFeedback ? static_cast<uint8_t>(c ^ F[i]) : c;
        }
    }
    SecureZero(W, sizeof W);
}

// Chain i uses its own B-byte feedback slot at F + i * FBufSize.
void TCipher::EncodeChains(const uint8_t* const* Sources, uint8_t* const* Dests, int32_t Count, int32_t Blocks,
                           uint8_t* F, bool XorFeedback) const {
    for (int32_t i = 0; i < Count; ++i) EncodeChain(Sources[i], Dests[i], Blocks, F + i * FBufSize, XorFeedback);
}

// The FromVector methods are const: they start from a local copy of FVector and never touch
// FFeedback, so every call codes the data independently of earlier ones.
void TCipher::EncodeFromVector(const void* Source, void* Dest, int32_t DataSize) const {
    CodeFromVector(Source, Dest, DataSize, true);
}

void TCipher::DecodeFromVector(const void* Source, void* Dest, int32_t DataSize) const {
    CodeFromVector(Source, Dest, DataSize, false);
}

void TCipher::CodeFromVector(const void* Source, void* Dest, int32_t DataSize, bool Encrypt) const {
    assert(FMode == cmCTS || FMode == cmCBC);
    CheckInitialized();
    if (DataSize <= 0) return;
    const auto* s = static_cast<const uint8_t*>(Source);
    auto* d = static_cast<uint8_t*>(Dest);
    const int32_t B = FBufSize;
    assert(B <= kMaxBlock);
    uint8_t F[kMaxBlock];
    std::memcpy(F, FVector.get(), static_cast<size_t>(B));
    const int32_t blocks = DataSize / B;
    if (Encrypt)
        EncodeChain(s, d, blocks, F, FMode == cmCTS);
    else
        DecodeChain(s, d, blocks, F, FMode == cmCTS);
    // The tail as CodeTail codes it: XORed with the encrypted feedback.
    if (const int32_t tail = DataSize - blocks * B; tail > 0) {
        Encode(F);
        XorBlock(s + blocks * B, F, tail, d + blocks * B);
    }
    SecureZero(F, sizeof F);
}

void TCipher::EncodeManyFromVector(const void* const* Sources, void* const* Dests, int32_t Count,
                                   int32_t DataSize) const {
    assert(FMode == cmCTS || FMode == cmCBC);
    CheckInitialized();
    if (DataSize <= 0) return;
    const int32_t B = FBufSize;
    assert(B <= kMaxBlock);
    const int32_t blocks = DataSize / B;
    const int32_t tail = DataSize - blocks * B;
    // A batch at a time, each buffer with a feedback of its own; eight, the
    // most chains the AES instructions code side by side.
    constexpr int32_t kBatch = 8;
    const uint8_t* s[kBatch];
    uint8_t* d[kBatch];
    uint8_t F[kBatch * kMaxBlock];
    // For example, 20 buffers are coded in batches of 8, 8 and 4, and every buffer starts from the
    // vector.
    for (int32_t first = 0; first < Count; first += kBatch) {
        const int32_t n = std::min(kBatch, Count - first);
        for (int32_t i = 0; i < n; ++i) {
            s[i] = static_cast<const uint8_t*>(Sources[first + i]);
            d[i] = static_cast<uint8_t*>(Dests[first + i]);
            std::memcpy(F + i * B, FVector.get(), static_cast<size_t>(B));
        }
        EncodeChains(s, d, n, blocks, F, FMode == cmCTS);
        // Each tail as CodeFromVector codes it.
        if (tail > 0)
            for (int32_t i = 0; i < n; ++i) {
                Encode(F + i * B);
                XorBlock(s[i] + blocks * B, F + i * B, tail, d[i] + blocks * B);
            }
    }
    SecureZero(F, sizeof F);
}

// Coding actions restart the chain at the vector before the protection chain runs; calc leaves the
// chain as it is.
void TCipher::CodeInit(TPAction Action) {
    CheckInitialized();
    if (Action == paWipe) throw rtl::Exception("Not implemented 12");
    if (Action != paCalc) Done();
    TProtection::CodeInit(Action);
}

void TCipher::CodeDone(TPAction Action) {
    TProtection::CodeDone(Action);
    if (Action == paWipe) throw rtl::Exception("Not implemented 12");
    if (Action != paCalc) Done();
}

// This keeps the same mirrored order as THash::CodeBuf: decode runs this cipher first, and the
// other actions run it last.
void TCipher::CodeBuf(void* Buffer, int32_t BufferSize, TPAction Action) {
    if (Action == paDecode) {
        if (FActions.Contains(Action)) DecodeBuffer(Buffer, Buffer, BufferSize);
        TProtection::CodeBuf(Buffer, BufferSize, Action);
    } else {
        TProtection::CodeBuf(Buffer, BufferSize, Action);
        if (FActions.Contains(Action)) EncodeBuffer(Buffer, Buffer, BufferSize);
    }
}

// ---------------------------------------------------------------------------
// Cipher registry.

namespace {

// Lock guards Entries. Started ensures the built-in cipher is registered exactly once, on first
// access.
struct CipherRegistry {
    std::mutex Lock;
    std::vector<TCipherListEntry> Entries;
    bool Started = false;
};

// Any byte up to and including a space counts as blank.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Without a name, one is taken from the class name: a leading T is dropped, then everything up to
// and including the first underscore. For example, TCipher_Rijndael gives Rijndael. Registering
// the same class again replaces its entry in place.
void RegisterLocked(CipherRegistry& r, TCipherClass ACipher, const std::string& AName, const std::string& ADescription) {
    std::string name = Trim(AName);
    if (name.empty()) {
        name = ACipher->ClassName;
        if (!name.empty() && name[0] == 'T') name.erase(0, 1);
        if (const size_t u = name.find('_'); u != std::string::npos) name.erase(0, u + 1);
    }
    TCipherListEntry entry{name + "=" + ADescription, ACipher};
    for (TCipherListEntry& e : r.Entries)
        if (e.Class == ACipher) {
            e = std::move(entry);
            return;
        }
    r.Entries.push_back(std::move(entry));
}

CipherRegistry& Ciphers() {
    static CipherRegistry registry;
    // The guard is released on return, so callers can take the lock again afterwards.
    std::lock_guard<std::mutex> guard(registry.Lock);
    if (!registry.Started) {
        registry.Started = true;
        RegisterLocked(registry, &TCipher_Rijndael::ClassInfo, "", "");
    }
    return registry;
}

}  // namespace

std::vector<TCipherListEntry> CipherList() {
    CipherRegistry& r = Ciphers();
    std::lock_guard<std::mutex> guard(r.Lock);
    // A copy is returned, so callers can use it without holding the lock.
    return r.Entries;
}

bool RegisterCipher(TCipherClass ACipher, const std::string& AName, const std::string& ADescription) {
    // A null class is rejected, and false is returned.
    if (ACipher == nullptr) return false;
    CipherRegistry& r = Ciphers();
    std::lock_guard<std::mutex> guard(r.Lock);
    RegisterLocked(r, ACipher, AName, ADescription);
    return true;
}

// Builds both registries up front, so their built-in entries exist before any other use.
void InitializeCipherLibrary() {
    (void)RegisteredStringFormats();
    (void)Ciphers();
}

}  // namespace voz
