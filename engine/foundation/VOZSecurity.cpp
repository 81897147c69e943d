#include "engine/foundation/VOZSecurity.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZCryptUtil.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Endian.h"

namespace voz {

const char* const CryptoAlgorithmNames[8] = {"Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple",
                                             "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};

// The system's wipe, which the compiler keeps as a store it cannot drop:
// a byte at a time through a volatile pointer made every close wipe its
// header's control block and password slowly.
void VOZWipe(void* Data, size_t Size) { SecureZero(Data, Size); }

void TVOZPassword::NextGeneration() {
    static std::atomic<uint32_t> generations{0};
    // 0 stays the generation of a password never given a text.
    do FGeneration = generations.fetch_add(1, std::memory_order_relaxed) + 1;
    while (FGeneration == 0);
}

TVOZPassword::TVOZPassword(std::string_view Text, TVOZCryptoAlgorithm Algorithm) : CryptoAlgorithm(Algorithm) {
    SetText(Text);
}

TVOZPassword::TVOZPassword(const TVOZPassword& Other) : CryptoAlgorithm(Other.CryptoAlgorithm) {
    SetText(Other.Password);
}

TVOZPassword& TVOZPassword::operator=(const TVOZPassword& Other) {
    if (this != &Other) {
        SetText(Other.Password);
        CryptoAlgorithm = Other.CryptoAlgorithm;
    }
    return *this;
}

void TVOZPassword::SetText(std::string_view Text) {
    Clear();
    // Reserved first, so that the text is never left behind in a buffer
    // given up by a reallocation.
    Password.reserve(Text.size());
    Password.assign(Text.data(), Text.size());
}

void TVOZPassword::SetText(std::u16string_view Text) {
    std::string bytes = rtl::PasswordToCp1256(Text);
    SetText(bytes);
    VOZWipe(bytes.data(), bytes.size());
}

void TVOZPassword::Clear() {
    // Up to the capacity: a shorter text may have been held there before.
    Password.resize(Password.capacity());
    VOZWipe(Password.data(), Password.size());
    Password.clear();
    NextGeneration();
}

namespace {

struct AlgorithmClasses {
    TCipherClass Cipher;
    THashClass Hash;
};

constexpr AlgorithmClasses kAlgorithms[8] = {
    {&TCipher_Rijndael::ClassInfo, &THash_RipeMD128::ClassInfo},
    {&TCipher_Rijndael::ClassInfo, &THash_RipeMD256::ClassInfo},
    {&TCipher_1DES::ClassInfo, &THash_RipeMD128::ClassInfo},
    {&TCipher_3TDES::ClassInfo, &THash_RipeMD128::ClassInfo},
    {&TCipher_Blowfish::ClassInfo, &THash_RipeMD256::ClassInfo},
    {&TCipher_Twofish::ClassInfo, &THash_RipeMD128::ClassInfo},
    {&TCipher_Twofish::ClassInfo, &THash_RipeMD256::ClassInfo},
    {&TCipher_Square::ClassInfo, &THash_RipeMD128::ClassInfo},
};

// The documented set-up of one buffer's cipher. The vector passed to InitKey
// is the cipher's own, which the key set-up has just reset to all FF, so
// every buffer starts from the all-FF block. The documented sequence first
// keys the new cipher through the default hash and then again through the
// algorithm's own; the second set-up begins by resetting vector, feedback
// and schedule (Protect), so nothing of the first survives it and it is not
// run: a cipher made without a password, then keyed once.
std::unique_ptr<TCipher> MakeKeyedCipher(TCipherClass Cipher, THashClass KeyHash, const std::string& Password) {
    std::unique_ptr<TCipher> c = TCipher::Create(Cipher, std::string(), nullptr);
    c->SetHashClass(KeyHash);
    c->InitKey(Password, c->Vector());
    return c;
}

std::unique_ptr<TCipher> MakeKeyedCipher(const AlgorithmClasses& a, const std::string& Password) {
    return MakeKeyedCipher(a.Cipher, a.Hash, Password);
}

void Code(TCipher& c, void* inBuf, int32_t Size, bool Encrypt) {
    if (Encrypt)
        c.EncodeBuffer(inBuf, inBuf, Size);
    else
        c.DecodeBuffer(inBuf, inBuf, Size);
}

// Cache of key schedules. An entry is found by a tag of the algorithm id and
// the password, never by the password text: a CBC-MAC under a key drawn when
// the cache is made (Rijndael, so a few dozen cycles per block with the CPU's
// instructions; a page costs about a microsecond to decrypt, and a digest
// per page would be a good part of that). The length leads the message, so
// no two passwords share a tag but by a chance of 2^-128.
class KeyCache {
public:
    static constexpr size_t kCapacity = 8;
    static constexpr int kTagSize = 16;

    struct Tag {
        uint8_t Bytes[kTagSize];
    };

    KeyCache() {
        uint8_t key[16];
        DrawKey(key);
        FTagCipher.Init(key, sizeof key, nullptr);
        SecureZero(key, sizeof key);
    }

    Tag MakeTag(TVOZCryptoAlgorithm alg, const std::string& Password) const {
        Tag t{};
        const uint64_t size = Password.size();
        t.Bytes[0] = alg;
        for (int i = 0; i < 8; ++i) t.Bytes[1 + i] = static_cast<uint8_t>(size >> (8 * i));
        FTagCipher.Encode(t.Bytes);
        const auto* p = reinterpret_cast<const uint8_t*>(Password.data());
        for (size_t pos = 0; pos < Password.size(); pos += kTagSize) {
            const size_t n = std::min<size_t>(kTagSize, Password.size() - pos);
            for (size_t i = 0; i < n; ++i) t.Bytes[i] ^= p[pos + i];
            FTagCipher.Encode(t.Bytes);
        }
        return t;
    }

    // The cached cipher for this key, or nullptr. It is shared: code only
    // through its const members.
    std::shared_ptr<const TCipher> Find(TVOZCryptoAlgorithm alg, const Tag& tag) {
        std::lock_guard<std::mutex> guard(FLock);
        for (Entry& e : FEntries)
            if (e.Alg == alg && std::memcmp(e.Key.Bytes, tag.Bytes, kTagSize) == 0) {
                e.Stamp = ++FClock;
                return e.Keyed;
            }
        return nullptr;
    }

    void Store(TVOZCryptoAlgorithm alg, const Tag& tag, std::shared_ptr<const TCipher> keyed) {
        std::lock_guard<std::mutex> guard(FLock);
        for (Entry& e : FEntries)
            if (e.Alg == alg && std::memcmp(e.Key.Bytes, tag.Bytes, kTagSize) == 0) return;
        if (FEntries.size() >= kCapacity) {
            auto oldest = FEntries.begin();
            for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
                if (it->Stamp < oldest->Stamp) oldest = it;
            // The cipher's destructor wipes its schedule once its last user
            // is done with it.
            FEntries.erase(oldest);
        }
        FEntries.push_back(Entry{alg, tag, std::move(keyed), ++FClock});
    }

    void Clear() {
        std::lock_guard<std::mutex> guard(FLock);
        for (Entry& e : FEntries) SecureZero(e.Key.Bytes, kTagSize);
        FEntries.clear();
    }

    int Count() {
        std::lock_guard<std::mutex> guard(FLock);
        return static_cast<int>(FEntries.size());
    }

    ~KeyCache() { Clear(); }

private:
    struct Entry {
        TVOZCryptoAlgorithm Alg;
        Tag Key;
        std::shared_ptr<const TCipher> Keyed;
        uint64_t Stamp;
    };

    // From the system's random source; should it fail, from the clock and
    // addresses, which still keeps passwords apart by chance alone.
    static void DrawKey(uint8_t (&Key)[16]) {
        try {
            std::random_device device;
            for (int i = 0; i < 16; i += 4) rtl::StoreU32(Key + i, device());
        } catch (...) {
            const uint64_t a = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            const uint64_t b = reinterpret_cast<uintptr_t>(&Key) ^ reinterpret_cast<uintptr_t>(&DrawKey);
            rtl::StoreU64(Key, a);
            rtl::StoreU64(Key + 8, b);
        }
    }

    TCipher_Rijndael FTagCipher;
    std::mutex FLock;
    std::vector<Entry> FEntries;
    uint64_t FClock = 0;
};

KeyCache& Cache() {
    static KeyCache cache;
    return cache;
}

std::shared_ptr<const TCipher> KeyedCipher(TVOZCryptoAlgorithm CryptoAlg, const std::string& Password) {
    KeyCache& cache = Cache();
    KeyCache::Tag tag = cache.MakeTag(CryptoAlg, Password);
    std::shared_ptr<const TCipher> c = cache.Find(CryptoAlg, tag);
    if (!c) {
        c = MakeKeyedCipher(kAlgorithms[CryptoAlg], Password);
        cache.Store(CryptoAlg, tag, c);
    }
    SecureZero(tag.Bytes, sizeof tag.Bytes);
    return c;
}

bool CodeBuffer(TVOZCryptoAlgorithm CryptoAlg, const void* Source, void* Dest, int32_t Size,
                const std::string& Password, bool Encrypt) {
    const bool missing = (Source == nullptr || Dest == nullptr) && Size > 0;
    if (CryptoAlg > craSquare) {
        if (!missing && Size > 0 && Dest != Source) std::memmove(Dest, Source, static_cast<size_t>(Size));
        return true;
    }
    if (missing) return false;
    try {
        std::shared_ptr<const TCipher> c = KeyedCipher(CryptoAlg, Password);
        // From the all-FF vector, with a feedback of its own: the cached
        // cipher is shared between threads and stays as it is.
        if (Encrypt)
            c->EncodeFromVector(Source, Dest, Size);
        else
            c->DecodeFromVector(Source, Dest, Size);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool VOZInternalEncryptBuffer(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password) {
    return CodeBuffer(CryptoAlg, inBuf, inBuf, Size, Password, true);
}

bool VOZInternalDecryptBuffer(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password) {
    return CodeBuffer(CryptoAlg, inBuf, inBuf, Size, Password, false);
}

bool VOZInternalEncryptBufferTo(TVOZCryptoAlgorithm CryptoAlg, const void* Source, void* Dest, int32_t Size,
                                const std::string& Password) {
    return CodeBuffer(CryptoAlg, Source, Dest, Size, Password, true);
}

void VOZClearCipherKeyCache() { Cache().Clear(); }

namespace security_detail {

bool CodeBufferUncached(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password,
                        bool Encrypt) {
    if (CryptoAlg > craSquare) return true;
    return CodeBufferUncachedKeyedBy(CryptoAlg, kAlgorithms[CryptoAlg].Hash, inBuf, Size, Password, Encrypt);
}

bool CodeBufferUncachedKeyedBy(TVOZCryptoAlgorithm CryptoAlg, const THashClassInfo* KeyHash, void* inBuf, int32_t Size,
                               const std::string& Password, bool Encrypt) {
    if (CryptoAlg > craSquare) return true;
    if (inBuf == nullptr && Size > 0) return false;
    try {
        std::unique_ptr<TCipher> c = MakeKeyedCipher(kAlgorithms[CryptoAlg].Cipher, KeyHash, Password);
        Code(*c, inBuf, Size, Encrypt);
        return true;
    } catch (...) {
        return false;
    }
}

int CachedKeyCount() { return Cache().Count(); }

std::shared_ptr<const TCipher> CachedKeyedCipher(TVOZCryptoAlgorithm CryptoAlg, const std::string& Password) {
    return KeyedCipher(CryptoAlg, Password);
}

bool TKeyTag::operator==(const TKeyTag& Other) const { return std::memcmp(Bytes, Other.Bytes, sizeof Bytes) == 0; }

TKeyTag KeyTagOf(TVOZCryptoAlgorithm CryptoAlg, const std::string& Password) {
    const KeyCache::Tag t = Cache().MakeTag(CryptoAlg, Password);
    TKeyTag result;
    std::memcpy(result.Bytes, t.Bytes, sizeof result.Bytes);
    return result;
}

}  // namespace security_detail

}  // namespace voz
