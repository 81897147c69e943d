// The engine's road into the cipher library: the database cipher ids and the
// two routines that encrypt and decrypt a page or control block in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace voz {

class TCipher;
struct THashClassInfo;

// Stored in the database file's crypto header and in every encrypted page's
// header; selects cipher and key hash.
enum TVOZCryptoAlgorithm : uint8_t {
    craRijndael_128 = 0,  // TCipher_Rijndael, key hash RIPEMD-128
    craRijndael_256 = 1,  // TCipher_Rijndael, key hash RIPEMD-256
    craDES_Single = 2,    // TCipher_1DES, RIPEMD-128
    craDES_Triple = 3,    // TCipher_3TDES, RIPEMD-128
    craBlowfish = 4,      // TCipher_Blowfish, RIPEMD-256
    craTwofish_128 = 5,   // TCipher_Twofish, RIPEMD-128
    craTwofish_256 = 6,   // TCipher_Twofish, RIPEMD-256
    craSquare = 7         // TCipher_Square, RIPEMD-128
};

// A database password: the 8-bit text (the code page's bytes) and the
// cipher. The text is wiped when it is replaced, cleared or destroyed, so a
// password lives in memory no longer than its holder needs it.
struct TVOZPassword {
    std::string Password;
    TVOZCryptoAlgorithm CryptoAlgorithm = craRijndael_128;

    TVOZPassword() = default;
    TVOZPassword(std::string_view Text, TVOZCryptoAlgorithm Algorithm);
    TVOZPassword(const TVOZPassword& Other);
    TVOZPassword& operator=(const TVOZPassword& Other);
    ~TVOZPassword() { Clear(); }

    // A text typed by the user: converted through the code page; a character
    // the code page cannot hold is refused (EConvertError), since a '?' in
    // its place would silently change the key.
    void SetText(std::u16string_view Text);
    void SetText(std::string_view Text);
    // Wipes the text; the algorithm stays.
    void Clear();
    bool IsEmpty() const { return Password.empty(); }
    // A number that moves on (to one no password of the process had, until
    // 2^32 changes wrap it) at every change of the text through the members
    // above, so that a key made from the text can tell whether it still
    // stands for it. The algorithm is compared by itself. 32 bits, so that
    // it fits beside the algorithm and the password keeps its size.
    uint32_t Generation() const { return FGeneration; }

private:
    void NextGeneration();
    uint32_t FGeneration = 0;
};

// Overwrites the bytes of a secret where they lie, in a way the compiler
// does not drop.
void VOZWipe(void* Data, size_t Size);

// The names of the ids 0 to 7.
extern const char* const CryptoAlgorithmNames[8];

// Encrypts (decrypts) Size bytes at inBuf in place with the cipher and key
// hash of CryptoAlg, the key made from Password, mode cmCTS and the all-FF
// vector. False when the cipher library raised (or inBuf is missing); an id
// outside 0 to 7 leaves the buffer as it is and gives true.
//
// The key schedule of each algorithm and password is cached (a few entries,
// wiped on eviction and by VOZClearCipherKeyCache), since every page is coded
// with the same key; the bytes produced are those of a fresh cipher. The
// password text itself is neither copied nor kept.
bool VOZInternalEncryptBuffer(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password);
bool VOZInternalDecryptBuffer(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password);
// The same encryption from Source into Dest (one buffer or two that do not
// overlap), so that a page can be written from a copy while it stays plain
// in memory. An id outside 0 to 7 copies the bytes as they are.
bool VOZInternalEncryptBufferTo(TVOZCryptoAlgorithm CryptoAlg, const void* Source, void* Dest, int32_t Size,
                                const std::string& Password);

// Wipes and drops every cached key schedule (for instance when a database
// closes or its password changes).
void VOZClearCipherKeyCache();

namespace security_detail {
// The same coding without the cache: a new cipher set up from the password
// for this one buffer.
bool CodeBufferUncached(TVOZCryptoAlgorithm CryptoAlg, void* inBuf, int32_t Size, const std::string& Password,
                        bool Encrypt);
// The same with the password hashed into the key by KeyHash instead of
// the algorithm's own hash: the way a test makes the cipher library fail
// in the key set-up (a hash of no digest leaves a cipher without a key).
bool CodeBufferUncachedKeyedBy(TVOZCryptoAlgorithm CryptoAlg, const THashClassInfo* KeyHash, void* inBuf, int32_t Size,
                               const std::string& Password, bool Encrypt);
// Number of key schedules held in the cache.
int CachedKeyCount();
// The keyed cipher of the algorithm (0 to 7) and password, from the cache
// or set up and cached; raises as the cipher library does. Shared: code
// only through its const members.
std::shared_ptr<const TCipher> CachedKeyedCipher(TVOZCryptoAlgorithm CryptoAlg, const std::string& Password);
// The cache's tag of the algorithm and password: equal tags, equal keys
// (but by a chance of 2^-128); the text cannot be had back from it.
struct TKeyTag {
    uint8_t Bytes[16] = {};
    bool operator==(const TKeyTag& Other) const;
};
TKeyTag KeyTagOf(TVOZCryptoAlgorithm CryptoAlg, const std::string& Password);
}  // namespace security_detail

}  // namespace voz
