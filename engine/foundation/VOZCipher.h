// Block ciphers and hashes of the cipher library: the cipher base with its
// chaining modes and key set-up from a password through a key hash, the hash
// base, the cipher registry, the seven block ciphers and the three hashes.
//
// DES, triple DES, Blowfish, Square, Rijndael with keys of up to 24 bytes and
// the three hashes are the published algorithms. Rijndael with a longer key,
// Twofish and the 24-byte-block triple DES are this library's own variants;
// stored databases depend on them, so they must never be "corrected".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZCryptUtil.h"

namespace voz {

class THash;
class TCipher;

// ---------------------------------------------------------------------------
// Class references ("class of THash", "class of TCipher").

struct THashClassInfo {
    const char* ClassName;
    int32_t (*DigestKeySize)();
    THash* (*Create)(TProtection* AProtection);  // a new, uncounted instance
};
using THashClass = const THashClassInfo*;

struct TCipherClassInfo {
    const char* ClassName;
    void (*GetContext)(int32_t& ABufSize, int32_t& AKeySize, int32_t& AUserSize);
    TCipher* (*Create)(TProtection* AProtection);  // a new instance without key
    void (*TestVector)();                          // raises, as every TestVector of the library
};
using TCipherClass = const TCipherClassInfo*;

// ---------------------------------------------------------------------------
// Hash base.

class THash : public TProtection {
public:
    explicit THash(TProtection* AProtection = nullptr) : TProtection(AProtection) {}

    virtual THashClass ClassType() const = 0;
    int32_t DigestSize() const { return ClassType()->DigestKeySize(); }

    void CodeInit(TPAction Action) override;
    void CodeDone(TPAction Action) override;
    void CodeBuf(void* Buffer, int32_t BufferSize, TPAction Action) override;

    virtual void Init() {}
    virtual void Calc(const void* Data, int32_t DataSize) { (void)Data; (void)DataSize; }
    virtual void Done() {}
    // Pointer to the digest bytes; the base raises "Not implemented 14".
    virtual uint8_t* DigestKey();

    // The digest as text through the registered string format.
    std::string DigestStr(int32_t Format = fmtDEFAULT);

    static int32_t DigestKeySize() { return 0; }
    static void TestVector();  // raises "Not implemented 14"
    static void SelfTest();    // raises "Not implemented 14"

    // Make an instance of the class with that chain, Init, Calc over the data,
    // Done, and return the digest as text in the format.
    static std::string CalcBuffer(THashClass AClass, const void* Buffer, int32_t BufferSize,
                                  TProtection* AProtection = nullptr, int32_t Format = fmtDEFAULT);
    static std::string CalcString(THashClass AClass, const std::string& Data,
                                  TProtection* AProtection = nullptr, int32_t Format = fmtDEFAULT);
    static std::string CalcStream(THashClass AClass, std::iostream& Stream, int64_t StreamSize,
                                  TProtection* AProtection = nullptr, int32_t Format = fmtDEFAULT);
    static std::string CalcFile(THashClass AClass, const std::string& FileName,
                                TProtection* AProtection = nullptr, int32_t Format = fmtDEFAULT);
};

// The part every concrete hash shares: its class reference, its digest size
// and its TestVector, which raises the class's own text. Self supplies
// ClassName, DigestBytes and TestVectorText.
template <class Self, class Base = THash>
class THashOf : public Base {
public:
    explicit THashOf(TProtection* AProtection = nullptr) : Base(AProtection) {}

    THashClass ClassType() const override { return &ClassInfo; }
    static const THashClassInfo ClassInfo;

    static int32_t DigestKeySize() { return Self::DigestBytes; }
    static void TestVector() { throw rtl::Exception(Self::TestVectorText); }

private:
    static THash* NewInstance(TProtection* AProtection) { return new Self(AProtection); }
};

template <class Self, class Base>
constinit const THashClassInfo THashOf<Self, Base>::ClassInfo = {Self::ClassName, &THashOf::DigestKeySize,
                                                                 &THashOf::NewInstance};

// MD4 (RFC 1320); also the message buffering of the two RIPEMD hashes.
class THash_MD4 : public THashOf<THash_MD4> {
public:
    static constexpr const char* ClassName = "THash_MD4";
    static constexpr int32_t DigestBytes = 16;
    static constexpr const char* TestVectorText = "THash_MD4.TestVector not implemented 28";

    using THashOf::THashOf;
    ~THash_MD4() override;

    void Init() override;
    void Calc(const void* Data, int32_t DataSize) override;
    void Done() override;
    uint8_t* DigestKey() override { return reinterpret_cast<uint8_t*>(FDigest); }

    // Number of message bytes taken in since Init.
    uint64_t Count() const { return FCount; }

protected:
    // One 64-byte block into the chaining values.
    virtual void Transform(const uint8_t* Buffer);
    // Init with the given chaining values.
    void Reset(const uint32_t (&Digest)[10]);

    uint64_t FCount = 0;
    uint8_t FBuffer[64] = {};
    uint32_t FDigest[10] = {};
};

class THash_RipeMD128 : public THashOf<THash_RipeMD128, THash_MD4> {
public:
    static constexpr const char* ClassName = "THash_RipeMD128";
    static constexpr int32_t DigestBytes = 16;
    static constexpr const char* TestVectorText = "THash_RipeMD128.TestVector not implemented 30";
    using THashOf::THashOf;

protected:
    void Transform(const uint8_t* Buffer) override;
};

class THash_RipeMD256 : public THashOf<THash_RipeMD256, THash_MD4> {
public:
    static constexpr const char* ClassName = "THash_RipeMD256";
    static constexpr int32_t DigestBytes = 32;
    static constexpr const char* TestVectorText = "THash_RipeMD256.TestVector not implemented 31";
    using THashOf::THashOf;
    void Init() override;

protected:
    void Transform(const uint8_t* Buffer) override;
};

// ---------------------------------------------------------------------------
// Cipher base.

enum TCipherMode : uint8_t {
    cmCTS = 0,
    cmCBC = 1,
    cmCFB = 2,
    cmOFB = 3,
    cmECB = 4,
    cmCTSMAC = 5,
    cmCBCMAC = 6,
    cmCFBMAC = 7
};

// Whether a key longer than KeySize is an error (otherwise it is cut).
extern bool CheckCipherKeySize;
// The key hash of a new cipher.
extern THashClass DefaultHashClass;

class TCipher : public TProtection {
public:
    ~TCipher() override;

    // A cipher of the class; with a password the key is set up from it
    // through the default hash class and the vector becomes the encryption
    // of the all-FF block.
    static std::unique_ptr<TCipher> Create(TCipherClass AClass, const std::string& Password = {},
                                           TProtection* AProtection = nullptr);
    template <class C>
    static std::unique_ptr<C> Create(const std::string& Password = {}, TProtection* AProtection = nullptr) {
        std::unique_ptr<C> c(static_cast<C*>(C::ClassInfo.Create(AProtection)));
        if (!Password.empty()) c->InitKey(Password, nullptr);
        return c;
    }

    virtual TCipherClass ClassType() const = 0;
    static int32_t MaxKeySize(TCipherClass AClass);

    TCipherMode Mode() const { return FMode; }
    void SetMode(TCipherMode Value) { FMode = Value; }
    // The key hash object, created on first use.
    THash* Hash();
    THashClass HashClass() const { return FHashClass; }
    void SetHashClass(THashClass Value);
    int32_t KeySize() const { return FKeySize; }
    int32_t BufSize() const { return FBufSize; }
    bool Initialized() const { return GetFlag(1); }
    void SetInitialized(bool Value) { SetFlag(1, Value); }
    bool HasHashKey() const { return GetFlag(0); }
    uint8_t* Vector() { return FVector.get(); }
    const uint8_t* Feedback() const { return FFeedback.get(); }

    // Key set-up from a password through the key hash. IVector nullptr: the
    // vector becomes the encryption of the all-FF block; the cipher's own
    // Vector keeps it at all FF.
    void InitKey(const std::string& Key, const void* IVector);
    void InitKey(const void* Key, int32_t KeyLen, const void* IVector);

    // Code DataSize bytes from Source to Dest (which may be the same buffer)
    // in the current mode; the feedback carries over to the next call until
    // Done or a new key. Raise ECipherException 3 before a key is set.
    void EncodeBuffer(const void* Source, void* Dest, int32_t DataSize);
    void DecodeBuffer(const void* Source, void* Dest, int32_t DataSize);

    // What EncodeBuffer (DecodeBuffer) gives right after a new key or Done,
    // in cmCTS or cmCBC, with a feedback of its own: the cipher is not
    // changed, so threads may code with one keyed cipher at once. Raises
    // ECipherException 3 before a key is set.
    void EncodeFromVector(const void* Source, void* Dest, int32_t DataSize) const;
    void DecodeFromVector(const void* Source, void* Dest, int32_t DataSize) const;
    // EncodeFromVector over Count buffers of DataSize bytes each, Sources[i]
    // into Dests[i] (the same buffer or apart; the buffers of two entries
    // apart): the bytes are those of coding each buffer alone. A cipher
    // that codes many chains faster side by side than one after another
    // does so (EncodeChains). Raises as EncodeFromVector.
    void EncodeManyFromVector(const void* const* Sources, void* const* Dests, int32_t Count,
                              int32_t DataSize) const;

    // The key schedule from Size raw key bytes: InitBegin (which clamps
    // Size), the concrete cipher's MakeSchedule, InitEnd with the vector.
    virtual void Init(const void* Key, int32_t Size, const void* IVector);
    // The next buffer starts from the vector again.
    virtual void Done();
    // Wipes vector, feedback, work buffer and key schedule; back to the
    // created state.
    virtual void Protect();

    bool GetFlag(int32_t Index) const { return (FFlags >> Index) & 1; }
    virtual void SetFlag(int32_t Index, bool Value);

    // One block in place; the key schedule is only read.
    virtual void Encode(void* Data) const { (void)Data; }
    virtual void Decode(void* Data) const { (void)Data; }

    // Copies the key state (schedule, vector, feedback, flags, mode) of a
    // cipher of the same class, so that both code identically from here on.
    void AssignKey(const TCipher& Source);

    void CodeInit(TPAction Action) override;
    void CodeDone(TPAction Action) override;
    void CodeBuf(void* Buffer, int32_t BufferSize, TPAction Action) override;

    static void GetContext(int32_t& ABufSize, int32_t& AKeySize, int32_t& AUserSize) {
        ABufSize = AKeySize = AUserSize = 0;
    }
    static void TestVector();  // raises
    // Raises; CheckCipherKeySize is restored afterwards.
    static void SelfTest(TCipherClass AClass);

protected:
    TCipher(TProtection* AProtection, TCipherClass AClass);

    // Clears Initialized, wipes, clamps Size to 0 .. KeySize (raises error 2
    // for a longer key while CheckCipherKeySize is set).
    void InitBegin(int32_t& Size);
    virtual void InitEnd(const void* IVector);
    // Builds the concrete cipher's key schedule in FUser from Size key bytes
    // (0 .. KeySize); any local copy of the key is wiped before it returns.
    virtual void MakeSchedule(const uint8_t* Key, int32_t Size) { (void)Key; (void)Size; }
    // Subclass fields beyond the schedule area.
    virtual void AssignKeyFields(const TCipher& Source) { (void)Source; }

    // The block chain of cmCTS (XorFeedback) and cmCBC over Blocks whole
    // blocks from Source to Dest, which may be one buffer, with the feedback
    // F (BufSize bytes, updated as the chain goes). Encoding XORs each block
    // with F and encrypts it; F becomes the result XORed with F (CTS) or the
    // result (CBC). Decoding is the inverse: the plain block is the decrypted
    // block XORed with F; F becomes the coded block XORed with F (CTS) or the
    // coded block (CBC). The base runs Encode (Decode) a block at a time; a
    // cipher with a faster way of coding many blocks overrides them.
    virtual void EncodeChain(const uint8_t* Source, uint8_t* Dest, int32_t Blocks, uint8_t* F,
                             bool XorFeedback) const;
    virtual void DecodeChain(const uint8_t* Source, uint8_t* Dest, int32_t Blocks, uint8_t* F,
                             bool XorFeedback) const;
    // EncodeChain over Count chains that do not depend on each other: chain
    // i from Sources[i] to Dests[i] with its own feedback at F + i * BufSize.
    // The base codes one chain after the other.
    virtual void EncodeChains(const uint8_t* const* Sources, uint8_t* const* Dests, int32_t Count, int32_t Blocks,
                              uint8_t* F, bool XorFeedback) const;

    uint32_t* UserWords() { return FUser.get(); }
    const uint32_t* UserWords() const { return FUser.get(); }
    uint8_t* UserBytes() { return reinterpret_cast<uint8_t*>(FUser.get()); }
    const uint8_t* UserBytes() const { return reinterpret_cast<const uint8_t*>(FUser.get()); }
    [[noreturn]] void RaiseNotInitialized() const;

    TCipherMode FMode = cmCTS;
    TProtectionRef<THash> FHash;
    THashClass FHashClass = nullptr;
    int32_t FKeySize = 0;
    int32_t FBufSize = 0;
    int32_t FUserSize = 0;
    // One block holds the key schedule (word aligned, first) and the
    // vector, feedback and buffer behind it: a cipher is made at every
    // open of an encrypted file, and one block is one heap call, not four.
    // Each part points into FStateBlock and owns nothing.
    template <class T>
    struct TPart {
        T* Part = nullptr;
        T* get() const { return Part; }
    };
    std::unique_ptr<uint32_t[]> FStateBlock;
    TPart<uint8_t> FBuffer;
    TPart<uint8_t> FVector;
    TPart<uint8_t> FFeedback;
    TPart<uint32_t> FUser;  // the key schedule, word aligned
    int32_t FFlags = 0;

private:
    void CheckInitialized() const {
        if (!GetFlag(1)) RaiseNotInitialized();
    }

    // A tail shorter than a block: XORed with the encryption of the feedback
    // (never padded, never stolen from the previous block), which then
    // enters the feedback. KeepData (the MAC modes) leaves the bytes as they
    // are.
    void CodeTail(const uint8_t* Source, uint8_t* Dest, int32_t Size, bool KeepData);

    // Both directions of EncodeFromVector and DecodeFromVector.
    void CodeFromVector(const void* Source, void* Dest, int32_t DataSize, bool Encrypt) const;

    // cmECB: each whole block through E (Encrypt) or D in place, then a
    // partial block as a tail.
    void CodeBlocksECB(const uint8_t* Source, uint8_t* Dest, int32_t Size, bool Encrypt);

    // What the feedback takes in the byte-wise modes: the coded output byte
    // (CFB encoding and its MAC), the input byte (CFB decoding) or the first
    // byte of the encrypted feedback (OFB).
    enum class TByteFeed : uint8_t { Output, Input, Keystream };
    // Byte by byte: W = E(F); the byte is XORed with W[0] (or kept, KeepData);
    // F moves one byte towards its start and takes the byte Feed names.
    void CodeBytes(const uint8_t* Source, uint8_t* Dest, int32_t Size, TByteFeed Feed, bool KeepData);
};

// The sizes a cipher class reports through GetContext: block, maximum key
// and key schedule, in bytes.
struct TCipherContext {
    int32_t BufSize;
    int32_t KeySize;
    int32_t UserSize;
};

// The part every concrete cipher shares: its class reference, GetContext
// with the class's sizes and its TestVector, which raises the class's own
// text. Self supplies ClassName, Context and TestVectorText.
template <class Self, class Base = TCipher>
class TCipherOf : public Base {
public:
    explicit TCipherOf(TProtection* AProtection = nullptr) : Base(AProtection, &ClassInfo) {}

    TCipherClass ClassType() const override { return &ClassInfo; }
    static const TCipherClassInfo ClassInfo;

    static void GetContext(int32_t& ABufSize, int32_t& AKeySize, int32_t& AUserSize) {
        ABufSize = Self::Context.BufSize;
        AKeySize = Self::Context.KeySize;
        AUserSize = Self::Context.UserSize;
    }
    static void TestVector() { throw rtl::Exception(Self::TestVectorText); }

protected:
    TCipherOf(TProtection* AProtection, TCipherClass AClass) : Base(AProtection, AClass) {}

private:
    static TCipher* NewInstance(TProtection* AProtection) { return new Self(AProtection); }
};

template <class Self, class Base>
constinit const TCipherClassInfo TCipherOf<Self, Base>::ClassInfo = {Self::ClassName, &TCipherOf::GetContext,
                                                                     &TCipherOf::NewInstance, &TCipherOf::TestVector};

// Rijndael with a 128-bit block: AES for keys of up to 24 bytes; a 32-byte
// key takes this library's own expansion.
class TCipher_Rijndael : public TCipherOf<TCipher_Rijndael> {
public:
    static constexpr const char* ClassName = "TCipher_Rijndael";
    static constexpr TCipherContext Context = {16, 32, 480};
    static constexpr const char* TestVectorText = "TCipher_Rijndael.TestVector not implemented 20";
    using TCipherOf::TCipherOf;

    // Through the CPU's AES instructions where it has them, otherwise
    // through tables (see UseRijndaelInstructions).
    void Encode(void* Data) const override;
    void Decode(void* Data) const override;
    int32_t Rounds() const { return FRounds; }

protected:
    void MakeSchedule(const uint8_t* Key, int32_t Size) override;
    void AssignKeyFields(const TCipher& Source) override;
    void EncodeChain(const uint8_t* Source, uint8_t* Dest, int32_t Blocks, uint8_t* F,
                     bool XorFeedback) const override;
    void DecodeChain(const uint8_t* Source, uint8_t* Dest, int32_t Blocks, uint8_t* F,
                     bool XorFeedback) const override;
    void EncodeChains(const uint8_t* const* Sources, uint8_t* const* Dests, int32_t Count, int32_t Blocks,
                      uint8_t* F, bool XorFeedback) const override;
    int32_t FRounds = 0;
};

class TCipher_Blowfish : public TCipherOf<TCipher_Blowfish> {
public:
    static constexpr const char* ClassName = "TCipher_Blowfish";
    static constexpr TCipherContext Context = {8, 56, 4168};
    static constexpr const char* TestVectorText = "TCipher_Blowfish.TestVector not implemented 21";
    using TCipherOf::TCipherOf;

    void Encode(void* Data) const override;
    void Decode(void* Data) const override;

protected:
    // Raises error 2 for an empty key: Blowfish cycles through the key bytes.
    void MakeSchedule(const uint8_t* Key, int32_t Size) override;
};

class TCipher_1DES : public TCipherOf<TCipher_1DES> {
public:
    static constexpr const char* ClassName = "TCipher_1DES";
    static constexpr TCipherContext Context = {8, 8, 256};
    static constexpr const char* TestVectorText = "TCipher_1DES.TestVector not implemented";
    using TCipherOf::TCipherOf;

    void Encode(void* Data) const override;
    void Decode(void* Data) const override;
    // One DES schedule of 32 words from 8 key bytes; Reverse gives the
    // decryption order.
    static void MakeKey(const uint8_t* Data, uint32_t* Key, bool Reverse);

protected:
    void MakeSchedule(const uint8_t* Key, int32_t Size) override;
};

class TCipher_3DES : public TCipherOf<TCipher_3DES, TCipher_1DES> {
public:
    static constexpr const char* ClassName = "TCipher_3DES";
    static constexpr TCipherContext Context = {8, 24, 768};
    static constexpr const char* TestVectorText = "TCipher_3DES.TestVector not implemented 24";
    using TCipherOf::TCipherOf;

    void Encode(void* Data) const override;
    void Decode(void* Data) const override;

protected:
    void MakeSchedule(const uint8_t* Key, int32_t Size) override;
};

// Triple DES over three 8-byte lanes of a 24-byte block; the key schedule is
// triple DES's.
class TCipher_3TDES : public TCipherOf<TCipher_3TDES, TCipher_3DES> {
public:
    static constexpr const char* ClassName = "TCipher_3TDES";
    static constexpr TCipherContext Context = {24, TCipher_3DES::Context.KeySize, TCipher_3DES::Context.UserSize};
    static constexpr const char* TestVectorText = "TCipher_3TDES.TestVector not implemented 25";
    using TCipherOf::TCipherOf;

    void Encode(void* Data) const override;
    void Decode(void* Data) const override;
};

// Twofish, 16 rounds, full keying, with this library's round subkeys.
class TCipher_Twofish : public TCipherOf<TCipher_Twofish> {
public:
    static constexpr const char* ClassName = "TCipher_Twofish";
    static constexpr TCipherContext Context = {16, 32, 4256};
    static constexpr const char* TestVectorText = "TCipher_Twofish.TestVector not implemented 26";
    using TCipherOf::TCipherOf;

    void Encode(void* Data) const override;
    void Decode(void* Data) const override;

protected:
    void MakeSchedule(const uint8_t* Key, int32_t Size) override;
};

class TCipher_Square : public TCipherOf<TCipher_Square> {
public:
    static constexpr const char* ClassName = "TCipher_Square";
    static constexpr TCipherContext Context = {16, 16, 288};
    static constexpr const char* TestVectorText = "TCipher_Square.TestVector not implemented 27";
    using TCipherOf::TCipherOf;

    void Encode(void* Data) const override;
    void Decode(void* Data) const override;

protected:
    void MakeSchedule(const uint8_t* Key, int32_t Size) override;
};

// ---------------------------------------------------------------------------
// Cipher registry: entries "name=description", each with its class.

struct TCipherListEntry {
    std::string Text;  // name, "=", description
    TCipherClass Class;
};
// The registry (created with TCipher_Rijndael registered on first use).
std::vector<TCipherListEntry> CipherList();
// Registers a class under AName (trimmed), or, when empty, under its class
// name without the leading "T" and everything up to the first "_".
bool RegisterCipher(TCipherClass ACipher, const std::string& AName, const std::string& ADescription);

// Creates the library's process-wide registries (string formats, ciphers).
void InitializeCipherLibrary();

namespace cipher_detail {
// Rijndael codes through the CPU's AES instructions wherever the CPU has
// them (x86-64), through its tables elsewhere; both give the same bytes.
// UseRijndaelInstructions(false) keeps to the tables from then on, so that
// tests check both; (true) goes back to the instructions if the CPU has
// them. Returns whether the instructions are used now.
bool UseRijndaelInstructions(bool On);
bool RijndaelInstructionsAvailable();
// While the instructions are used, a CPU that has them in 512-bit form
// decodes chains of many blocks four blocks to an instruction; (false)
// keeps to one block per instruction, so that tests check both.
bool UseWideRijndaelInstructions(bool On);
bool WideRijndaelInstructionsAvailable();

// Twofish key set-up with either round-subkey rule: this library's (the
// default, what TCipher_Twofish uses) or the published one. The published
// rule exists to check the shared parts of the cipher against other
// implementations.
void TwofishSchedule(uint32_t* User, const uint8_t* Key, int32_t Size, bool PublishedSubkeys);
void TwofishEncode(const uint32_t* User, uint8_t* Data);
void TwofishDecode(const uint32_t* User, uint8_t* Data);
}  // namespace cipher_detail

}  // namespace voz
