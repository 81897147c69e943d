// The header at the start of every page of the database file.
//
//   0  Signature          "VOZP"
//   4  State              Int32, the page's change counter
//   8  PageType           UInt16 (the pt... constants)
//  10  NextPageNo         Int32, the next page of a chain, -1 at its end
//  14  CRC32              UInt32 of the plain data of an encrypted page
//  18  CRCType            UInt8
//  19  HashType           UInt8
//  20  Cipherype          UInt8, the algorithm the data are encrypted with
//  21  MACType            UInt8
//  22  ObjectID           Int32, the owning object
//  26  RecordIDPageNo     Int32
//  30  RecordIDPageItemNo UInt16
//  32  Reserved[8]
//  40  data
#pragma once

#include <cstdint>

namespace voz {

// The memory and temporary engines have pages without a header.
namespace diskpage {
inline constexpr uint16_t HeaderSize = 40;
inline constexpr int Signature = 0;  // "VOZP"
inline constexpr int State = 4;      // Int32, the page's change counter
inline constexpr int PageType = 8;   // UInt16
inline constexpr int NextPageNo = 10;
inline constexpr int CRC32 = 14;
inline constexpr int CRCType = 18;
inline constexpr int HashType = 19;
inline constexpr int Cipherype = 20;
inline constexpr int MACType = 21;
inline constexpr int ObjectID = 22;
inline constexpr int RecordIDPageNo = 26;
inline constexpr int RecordIDPageItemNo = 30;
inline constexpr int Reserved = 32;
}  // namespace diskpage

}  // namespace voz
