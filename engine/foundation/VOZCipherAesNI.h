// Internal to the cipher library: Rijndael's rounds through the CPU's AES
// instructions (x86-64), on the key schedules TCipher_Rijndael builds.
//
// The instructions run the published round, so they serve every schedule of
// the class, the library's own 32-byte expansion included. The encryption
// schedule is the round keys in order; the decryption schedule holds the
// inner round keys through the inverse column mixing, which is the form the
// decryption instruction takes. Each schedule is 4 * (Rounds + 1) words,
// Rounds 10, 12 or 14.
//
// These functions are compiled for the instructions only, so the program
// still starts on a CPU without them: call them only while
// AesInstructionsUsed() is true.
#pragma once

#include <cstdint>

namespace voz::cipher_detail {

// Whether Rijndael codes through them now: on wherever the CPU has them,
// unless a test turned them off (UseRijndaelInstructions in VOZCipher.h).
bool AesInstructionsUsed();

// One block in place.
void AesEncodeBlock(const uint32_t* EncKey, int Rounds, uint8_t* Block);
void AesDecodeBlock(const uint32_t* DecKey, int Rounds, uint8_t* Block);

// The block chain of cmCTS (XorFeedback) and cmCBC over Blocks whole blocks
// from Source to Dest, which may be one buffer; F is the 16-byte feedback,
// updated as the chain goes (see TCipher::EncodeChain). Decoding runs eight
// blocks at once, or on a CPU with the 512-bit form thirty-two: they do not
// depend on each other.
void AesEncodeChain(const uint32_t* EncKey, int Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Blocks,
                    uint8_t* F, bool XorFeedback);
// Count chains of cmCTS or cmCBC, each over Blocks whole blocks from
// Sources[i] to Dests[i] (the same buffer or apart; the buffers of two
// chains apart) with its own feedback, 16 bytes at F + 16 * i. The chains do
// not depend on each other, so their rounds run side by side: the bytes are
// those of AesEncodeChain on each alone.
void AesEncodeChains(const uint32_t* EncKey, int Rounds, const uint8_t* const* Sources, uint8_t* const* Dests,
                     int32_t Count, int32_t Blocks, uint8_t* F, bool XorFeedback);
void AesDecodeChain(const uint32_t* DecKey, int Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Blocks,
                    uint8_t* F, bool XorFeedback);

}  // namespace voz::cipher_detail
