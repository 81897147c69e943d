// The head of a database file: the database header, the crypto header, the
// locked bytes and the last object number, in that order, then the pages.
// All numbers little-endian, records packed; each record is kept as plain
// fields and moved through explicit byte loads and stores at the named
// offsets below.
//
//   0    TVOZDBHeader      76 bytes (HeaderSize says how many)
//   76   TVOZCryptoHeader 280 bytes
//   356  TVOZLockedBytes   20 bytes (LockedByteSize says how many)
//   376  LastObjectID      Int32, also the object-number lock byte
//   380  page 0
#pragma once

#include <cstdint>

namespace voz {

inline constexpr char VOZDatabaseSignature[] = "VOZDATABASEFILE0";
inline constexpr double VOZVersion = 7.5;
// A file older than this asks for conversion.
inline constexpr double VOZLowestCurrentVersion = 2.99;
inline constexpr uint8_t WriteChangesStarted = 1;
inline constexpr uint8_t WriteChangesFinished = 2;
inline constexpr int32_t VOZ_CONTROL_BLOCK_SIZE = 256;
inline constexpr int32_t OffsetToFreeSpaceManagerLockByte = 2;
inline constexpr int32_t OffsetToTablesLockByte = 3;
inline constexpr int32_t OffsetToDBHeaderLockByte = 4;

// The database header.
//   0  Signature[16]  "VOZDATABASEFILE0"
//  16  HeaderSize     Int16
//  18  Version        Double
//  26  PageSize       UInt16
//  28  PageCountInExtent UInt16
//  30  TotalPageCount Int32
//  34  LastUsedPageNo Int32
//  38  State          Int32, counts commits
//  42  WriteChangesState UInt8 (1 during a commit, 2 after)
//  43  Encrypted      UInt8 (0 or FF hex)
//  44  DatabaseId     UInt64, our addition in the documented Reserved[32]:
//                     drawn at random when the file is made (or, for a file
//                     made before it existed, at its first writable open);
//                     0: none yet. A copy of the file keeps it.
//  52  CommitId       UInt64, our addition: the number drawn for the commit
//                     that last moved State (the journal's Nonce), or at
//                     random when the DatabaseId was given. With DatabaseId
//                     and State it names the committed state the file is in,
//                     and a rollback journal is applied only to the state it
//                     names (VOZJournalLayout.h).
//  60  Reserved[16]   zeros
namespace dbheader {
inline constexpr int SignatureSize = 16;
inline constexpr int Signature = 0;
inline constexpr int HeaderSize = 16;
inline constexpr int Version = 18;
inline constexpr int PageSize = 26;
inline constexpr int PageCountInExtent = 28;
inline constexpr int TotalPageCount = 30;
inline constexpr int LastUsedPageNo = 34;
inline constexpr int State = 38;
inline constexpr int WriteChangesState = 42;
inline constexpr int Encrypted = 43;
inline constexpr int DatabaseId = 44;
inline constexpr int CommitId = 52;
inline constexpr int Reserved = 60;
inline constexpr int ReservedSize = 16;
inline constexpr int Size = 76;
}  // namespace dbheader

// The crypto header.
//   0  CryptoHeaderSize Int16
//   2  CryptoAlgorithm  UInt8
//   3  CryptoMode       UInt8
//   4  ControlBlock[256], encrypted with the password
// 260  ControlBlockCRC  UInt32, CRC32 of the plain control block
// 264  Reserved[16]
namespace cryptoheader {
inline constexpr int CryptoHeaderSize = 0;
inline constexpr int CryptoAlgorithm = 2;
inline constexpr int CryptoMode = 3;
inline constexpr int ControlBlock = 4;
inline constexpr int ControlBlockCRC = 260;
inline constexpr int Reserved = 264;
inline constexpr int ReservedSize = 16;
inline constexpr int Size = 280;
}  // namespace cryptoheader

// The locked bytes: bytes that processes lock, not read.
//   0  LockedByteSize Int16
//   2  FSMByte        at OffsetToFreeSpaceManagerLockByte
//   3  TablesByte     at OffsetToTablesLockByte
//   4  DBHeaderByte   at OffsetToDBHeaderLockByte
//   5  Reserved[15]
namespace lockedbytes {
inline constexpr int LockedByteSize = 0;
inline constexpr int Reserved = 5;
inline constexpr int ReservedSize = 15;
inline constexpr int Size = 20;
}  // namespace lockedbytes

// The last object number handed out, right behind the locked bytes.
inline constexpr int LastObjectIDSize = 4;

struct TVOZDBHeader {
    static constexpr int32_t Size = dbheader::Size;
    uint8_t Signature[dbheader::SignatureSize] = {};
    int16_t HeaderSize = 0;
    double Version = 0;
    uint16_t PageSize = 0;
    uint16_t PageCountInExtent = 0;
    int32_t TotalPageCount = 0;
    int32_t LastUsedPageNo = 0;
    int32_t State = 0;
    uint8_t WriteChangesState = 0;
    uint8_t Encrypted = 0;
    uint64_t DatabaseId = 0;
    uint64_t CommitId = 0;
    uint8_t Reserved[dbheader::ReservedSize] = {};

    void Store(uint8_t* Bytes) const;
    void Load(const uint8_t* Bytes);
};

struct TVOZCryptoHeader {
    static constexpr int32_t Size = cryptoheader::Size;
    int16_t CryptoHeaderSize = 0;
    uint8_t CryptoAlgorithm = 0;
    uint8_t CryptoMode = 0;
    uint8_t ControlBlock[VOZ_CONTROL_BLOCK_SIZE] = {};
    uint32_t ControlBlockCRC = 0;
    uint8_t Reserverd[cryptoheader::ReservedSize] = {};

    void Store(uint8_t* Bytes) const;
    void Load(const uint8_t* Bytes);
};

struct TVOZLockedBytes {
    static constexpr int32_t Size = lockedbytes::Size;
    int16_t LockedByteSize = 0;
    uint8_t FSMByte = 0;
    uint8_t TablesByte = 0;
    uint8_t DBHeaderByte = 0;
    uint8_t Reserved[lockedbytes::ReservedSize] = {};

    void Store(uint8_t* Bytes) const;
};

}  // namespace voz
