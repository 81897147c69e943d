/*
 * Keeps a cipher keyed for one algorithm and password and codes buffers through it. Set builds the
 * key and Reset clears it. CodeTo and EncryptManyTo refuse an unset key or null buffers, and turn
 * exceptions into false. CheckFits asserts, in debug builds only, that the key still matches its
 * password's generation and text.
 */
#include "engine/foundation/VOZCipherKey.h"

#include <cassert>
#include <cstring>

#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZCryptUtil.h"

namespace voz {

bool TVOZCipherKey::Set(TVOZCryptoAlgorithm Alg, const TVOZPassword& Password) {
    // Clearing first means any failure below leaves the key unset, never half of an old and a new
    // key.
    Reset();
    try {
        // Only algorithms up to craSquare get a cipher; a later one leaves FCipher empty, and
        // coding then copies bytes unchanged.
        if (Alg <= craSquare) FCipher = security_detail::CachedKeyedCipher(Alg, Password.Password);
#ifndef NDEBUG
        // Only CheckFits reads the tag, and only debug builds check.
        FTag = security_detail::KeyTagOf(Alg, Password.Password);
#endif
    } catch (...) {
        Reset();
        return false;
    }
    FAlg = Alg;
    FGeneration = Password.Generation();
    FSet = true;
    return true;
}

void TVOZCipherKey::Reset() {
    FCipher.reset();
    FSet = false;
    FGeneration = 0;
    SecureZero(FTag.Bytes, sizeof FTag.Bytes);
}

bool TVOZCipherKey::CodeTo(bool Encode, const void* Source, void* Dest, int32_t Size) const {
    // Null buffers pass only when Size is zero or less, since nothing is then read or written.
    if (!FSet || ((Source == nullptr || Dest == nullptr) && Size > 0)) return false;
    try {
        if (!FCipher) {
            // memmove, because Source and Dest may overlap.
            if (Size > 0 && Dest != Source) std::memmove(Dest, Source, static_cast<size_t>(Size));
        } else if (Encode) {
            FCipher->EncodeFromVector(Source, Dest, Size);
        } else {
            FCipher->DecodeFromVector(Source, Dest, Size);
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool TVOZCipherKey::EncryptManyTo(const void* const* Sources, void* const* Dests, int32_t Count, int32_t Size) const {
    if (!FSet || Count < 0 || (Count > 0 && (Sources == nullptr || Dests == nullptr))) return false;
    // Each chain's pointers are checked only when there are bytes to code.
    if (Size > 0)
        for (int32_t i = 0; i < Count; ++i)
            if (Sources[i] == nullptr || Dests[i] == nullptr) return false;
    try {
        if (FCipher)
            FCipher->EncodeManyFromVector(Sources, Dests, Count, Size);
        else if (Size > 0)
            for (int32_t i = 0; i < Count; ++i)
                if (Dests[i] != Sources[i]) std::memmove(Dests[i], Sources[i], static_cast<size_t>(Size));
    } catch (...) {
        return false;
    }
    return true;
}

void TVOZCipherKey::CheckFits(const TVOZPassword& Password) const {
#ifndef NDEBUG
    assert(FSet && FGeneration == Password.Generation() && "a key taken for another password");
    assert(security_detail::KeyTagOf(FAlg, Password.Password) == FTag &&
           "a key kept past a change of its password's text");
#else
    (void)Password;
#endif
}

}  // namespace voz
