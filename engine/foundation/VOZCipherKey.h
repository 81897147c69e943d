// A keyed cipher kept by a holder that codes many buffers with one
// password: the disk page manager codes every page it reads or writes so,
// and the key's set-up (the tag of the password, the cache's look-up under
// its lock, the shared cipher's counts) would otherwise be paid per page.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/VOZSecurity.h"

namespace voz {

// The key stands for the password as it was when set: the password's
// generation and the algorithm, compared at every take (Fits), tell
// whether it still does. A text changed in place, past the password's
// members, would not move the generation; debug builds recompute the
// password's tag at every take and assert that it is the key's
// (CheckFits). The bytes produced are those of VOZInternalEncryptBuffer.
class TVOZCipherKey {
public:
    TVOZCipherKey() = default;
    TVOZCipherKey(const TVOZCipherKey&) = delete;
    TVOZCipherKey& operator=(const TVOZCipherKey&) = delete;
    ~TVOZCipherKey() { Reset(); }

    // Whether the key was set from this password, as it is now, for Alg.
    bool Fits(TVOZCryptoAlgorithm Alg, const TVOZPassword& Password) const {
        return FSet && FAlg == Alg && FGeneration == Password.Generation();
    }
    // Sets the key for Alg from Password. An id outside 0 to 7 codes
    // nothing (the bytes stay as they are). False, with no key set, when
    // the cipher library raised.
    bool Set(TVOZCryptoAlgorithm Alg, const TVOZPassword& Password);
    // The key taken for Alg and Password: kept when it fits, set afresh
    // when not. False when it could not be set.
    bool Take(TVOZCryptoAlgorithm Alg, const TVOZPassword& Password) {
        const bool ok = Fits(Alg, Password) || Set(Alg, Password);
        if (ok) CheckFits(Password);
        return ok;
    }
    // Drops the key (its schedule is wiped once its last user is done).
    void Reset();

    // Size bytes in place, from the all-FF vector; false when no key is set
    // or the cipher library raised.
    bool Decrypt(void* Buffer, int32_t Size) const { return CodeTo(false, Buffer, Buffer, Size); }
    // Size bytes from Source into Dest (apart), decoded as Decrypt would in
    // place; false as Decrypt, Dest then holding anything.
    bool DecryptTo(const void* Source, void* Dest, int32_t Size) const { return CodeTo(false, Source, Dest, Size); }
    // Size bytes from Source into Dest (the same or apart); false as
    // Decrypt.
    bool EncryptTo(const void* Source, void* Dest, int32_t Size) const { return CodeTo(true, Source, Dest, Size); }
    // EncryptTo over Count buffers of Size bytes each, Sources[i] into
    // Dests[i] (the same or apart; the buffers of two entries apart), in
    // one call: the bytes are those of EncryptTo on each, and a cipher that
    // codes several chains side by side does so. False as EncryptTo; then
    // any of the buffers may be coded or not.
    bool EncryptManyTo(const void* const* Sources, void* const* Dests, int32_t Count, int32_t Size) const;

    // Asserts (debug builds) that the key is the one the password's text
    // and the key's algorithm make now.
    void CheckFits(const TVOZPassword& Password) const;

private:
    // The three above: Size bytes from Source into Dest, coded (Encode) or
    // decoded; an id that codes nothing copies them.
    bool CodeTo(bool Encode, const void* Source, void* Dest, int32_t Size) const;

    std::shared_ptr<const TCipher> FCipher;
    TVOZCryptoAlgorithm FAlg = craRijndael_128;
    uint32_t FGeneration = 0;
    bool FSet = false;
    // The tag of the password the key was set from, made and compared in
    // debug builds only (a release build would pay a second tag per key
    // for nothing); kept in every build so that the class is one layout.
    security_detail::TKeyTag FTag;
};

}  // namespace voz
