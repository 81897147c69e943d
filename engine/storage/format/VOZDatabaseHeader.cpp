/*
 * Writes the database header and the crypto header to their packed little-endian byte images and
 * reads them back, and writes the locked-bytes record. Each field goes through the rtl load or
 * store helper at the offset its namespace names. Load and Store cover the same contiguous offsets
 * in the same way, so a header that is loaded and stored again gives the same bytes. The caller
 * supplies a buffer of at least the record's Size bytes; nothing here checks its length.
 */
#include "engine/storage/format/VOZDatabaseHeader.h"

#include <cstring>

#include "platform/rtl/Endian.h"

namespace voz {

// Every byte from 0 to 75 is written, so no stale bytes from an earlier use of the buffer survive.
void TVOZDBHeader::Store(uint8_t* b) const {
    std::memcpy(b + dbheader::Signature, Signature, dbheader::SignatureSize);
    rtl::StoreI16(b + dbheader::HeaderSize, HeaderSize);
    uint64_t bits = 0;
    // The double is copied by its bit pattern, not converted, and StoreU64 then lays those 8 bytes
    // out little-endian whatever the host's byte order.
    std::memcpy(&bits, &Version, 8);
    rtl::StoreU64(b + dbheader::Version, bits);
    rtl::StoreU16(b + dbheader::PageSize, PageSize);
    rtl::StoreU16(b + dbheader::PageCountInExtent, PageCountInExtent);
    rtl::StoreI32(b + dbheader::TotalPageCount, TotalPageCount);
    rtl::StoreI32(b + dbheader::LastUsedPageNo, LastUsedPageNo);
    rtl::StoreI32(b + dbheader::State, State);
    // Single bytes need no byte order.
    b[dbheader::WriteChangesState] = WriteChangesState;
    b[dbheader::Encrypted] = Encrypted;
    rtl::StoreU64(b + dbheader::DatabaseId, DatabaseId);
    rtl::StoreU64(b + dbheader::CommitId, CommitId);
    std::memcpy(b + dbheader::Reserved, Reserved, dbheader::ReservedSize);
}

// Fields are taken exactly as stored; neither the signature, the sizes nor the version is checked
// here.
void TVOZDBHeader::Load(const uint8_t* b) {
    std::memcpy(Signature, b + dbheader::Signature, dbheader::SignatureSize);
    HeaderSize = rtl::LoadI16(b + dbheader::HeaderSize);
    const uint64_t bits = rtl::LoadU64(b + dbheader::Version);
    // This reverses Store's bit copy, so the loaded Version equals the stored double exactly.
    std::memcpy(&Version, &bits, 8);
    PageSize = rtl::LoadU16(b + dbheader::PageSize);
    PageCountInExtent = rtl::LoadU16(b + dbheader::PageCountInExtent);
    TotalPageCount = rtl::LoadI32(b + dbheader::TotalPageCount);
    LastUsedPageNo = rtl::LoadI32(b + dbheader::LastUsedPageNo);
    State = rtl::LoadI32(b + dbheader::State);
    WriteChangesState = b[dbheader::WriteChangesState];
    Encrypted = b[dbheader::Encrypted];
    DatabaseId = rtl::LoadU64(b + dbheader::DatabaseId);
    CommitId = rtl::LoadU64(b + dbheader::CommitId);
    std::memcpy(Reserved, b + dbheader::Reserved, dbheader::ReservedSize);
}

// The control block and ControlBlockCRC are written as the caller holds them; nothing is encrypted
// or computed here.
void TVOZCryptoHeader::Store(uint8_t* b) const {
    rtl::StoreI16(b + cryptoheader::CryptoHeaderSize, CryptoHeaderSize);
    b[cryptoheader::CryptoAlgorithm] = CryptoAlgorithm;
    b[cryptoheader::CryptoMode] = CryptoMode;
    std::memcpy(b + cryptoheader::ControlBlock, ControlBlock, VOZ_CONTROL_BLOCK_SIZE);
    rtl::StoreU32(b + cryptoheader::ControlBlockCRC, ControlBlockCRC);
    std::memcpy(b + cryptoheader::Reserved, Reserverd, cryptoheader::ReservedSize);
}

void TVOZCryptoHeader::Load(const uint8_t* b) {
    CryptoHeaderSize = rtl::LoadI16(b + cryptoheader::CryptoHeaderSize);
    CryptoAlgorithm = b[cryptoheader::CryptoAlgorithm];
    CryptoMode = b[cryptoheader::CryptoMode];
    std::memcpy(ControlBlock, b + cryptoheader::ControlBlock, VOZ_CONTROL_BLOCK_SIZE);
    ControlBlockCRC = rtl::LoadU32(b + cryptoheader::ControlBlockCRC);
    std::memcpy(Reserverd, b + cryptoheader::Reserved, cryptoheader::ReservedSize);
}

void TVOZLockedBytes::Store(uint8_t* b) const {
    // The 20 bytes are zeroed first, and then the size lands at 0, the three lock bytes at 2, 3
    // and 4, and Reserved at 5 to 19.
    std::memset(b, 0, Size);
    rtl::StoreI16(b + lockedbytes::LockedByteSize, LockedByteSize);
    b[OffsetToFreeSpaceManagerLockByte] = FSMByte;
    b[OffsetToTablesLockByte] = TablesByte;
    b[OffsetToDBHeaderLockByte] = DBHeaderByte;
    std::memcpy(b + lockedbytes::Reserved, Reserved, lockedbytes::ReservedSize);
}

}  // namespace voz
