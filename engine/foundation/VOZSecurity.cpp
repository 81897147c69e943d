#include "engine/foundation/VOZSecurity.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/VOZCipher.h"
#include "platform/rtl/CodePage.h"

namespace voz {

const char* const CryptoAlgorithmNames[8] = {"Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple",
                                             "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};

void VOZWipe(void* Data, size_t Size) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(Data);
    for (size_t i = 0; i < Size; ++i) p[i] = 0;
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
// every buffer starts from the all-FF block.
std::unique_ptr<TCipher> MakeKeyedCipher(const AlgorithmClasses& a, const std::string& Password) {
    std::unique_ptr<TCipher> c = TCipher::Create(a.Cipher, Password, nullptr);
    c->SetHashClass(a.Hash);
    c->InitKey(Password, c->Vector());
    return c;
}

void Code(TCipher& c, void* inBuf, int32_t Size, bool Encrypt) {
    if (Encrypt)
        c.EncodeBuffer(inBuf, inBuf, Size);
    else
        c.DecodeBuffer(inBuf, inBuf, Size);
}

// Cache of key schedules. An entry is found by a digest of the algorithm id
// and the password, never by the password text.
class KeyCache {
public:
    static constexpr size_t kCapacity = 8;
    static constexpr int kTagSize = 32;

    struct Tag {
        uint8_t Bytes[kTagSize];
    };

    static Tag MakeTag(TVOZCryptoAlgorithm alg, const std::string& Password) {
        THash_RipeMD256 h;
        h.Init();
        const uint8_t id = alg;
        h.Calc(&id, 1);
        h.Calc(Password.data(), static_cast<int32_t>(Password.size()));
        h.Done();
        Tag t;
        std::memcpy(t.Bytes, h.DigestKey(), kTagSize);
        return t;
    }

    // A copy of the cached cipher for this key, or nullptr.
    std::unique_ptr<TCipher> Find(TVOZCryptoAlgorithm alg, const Tag& tag) {
        std::lock_guard<std::mutex> guard(FLock);
        for (Entry& e : FEntries)
            if (e.Alg == alg && std::memcmp(e.Key.Bytes, tag.Bytes, kTagSize) == 0) {
                e.Stamp = ++FClock;
                return Copy(*e.Keyed);
            }
        return nullptr;
    }

    void Store(TVOZCryptoAlgorithm alg, const Tag& tag, const TCipher& keyed) {
        std::unique_ptr<TCipher> copy = Copy(keyed);
        std::lock_guard<std::mutex> guard(FLock);
        for (Entry& e : FEntries)
            if (e.Alg == alg && std::memcmp(e.Key.Bytes, tag.Bytes, kTagSize) == 0) return;
        if (FEntries.size() >= kCapacity) {
            auto oldest = FEntries.begin();
            for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
                if (it->Stamp < oldest->Stamp) oldest = it;
            FEntries.erase(oldest);  // the cipher's destructor wipes its schedule
        }
        FEntries.push_back(Entry{alg, tag, std::move(copy), ++FClock});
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
        std::unique_ptr<TCipher> Keyed;
        uint64_t Stamp;
    };

    static std::unique_ptr<TCipher> Copy(const TCipher& keyed) {
        std::unique_ptr<TCipher> c(keyed.ClassType()->Create(nullptr));
        c->AssignKey(keyed);
        return c;
    }

    std::mutex FLock;
    std::vector<Entry> FEntries;
    uint64_t FClock = 0;
};

KeyCache& Cache() {
    static KeyCache cache;
    return cache;
}

bool CodeBuffer(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password, bool Encrypt) {
    if (CryptoAlg > craSquare) return true;
    if (inBuf == nullptr && Size > 0) return false;
    try {
        KeyCache& cache = Cache();
        KeyCache::Tag tag = KeyCache::MakeTag(CryptoAlg, Password);
        std::unique_ptr<TCipher> c = cache.Find(CryptoAlg, tag);
        if (!c) {
            c = MakeKeyedCipher(kAlgorithms[CryptoAlg], Password);
            cache.Store(CryptoAlg, tag, *c);
        }
        SecureZero(tag.Bytes, sizeof tag.Bytes);
        Code(*c, inBuf, Size, Encrypt);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool VOZInternalEncryptBuffer(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password) {
    return CodeBuffer(CryptoAlg, inBuf, Size, Password, true);
}

bool VOZInternalDecryptBuffer(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password) {
    return CodeBuffer(CryptoAlg, inBuf, Size, Password, false);
}

void VOZClearCipherKeyCache() { Cache().Clear(); }

namespace security_detail {

bool CodeBufferUncached(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password,
                        bool Encrypt) {
    if (CryptoAlg > craSquare) return true;
    if (inBuf == nullptr && Size > 0) return false;
    try {
        std::unique_ptr<TCipher> c = MakeKeyedCipher(kAlgorithms[CryptoAlg], Password);
        Code(*c, inBuf, Size, Encrypt);
        return true;
    } catch (...) {
        return false;
    }
}

int CachedKeyCount() { return Cache().Count(); }

}  // namespace security_detail

}  // namespace voz
