// The data of the free-space map pages (behind the page header).
//
// A PFS page holds one bit per page, lowest bit first: bit k of byte i of
// the PFS page at position p stands for page p * PagesAddressed + i * 8 + k;
// set means in use. The PFS page of position p is page p * PagesAddressed.
//
// An EAM page holds two bits per extent, lowest bits first: bits 2j and 2j+1
// of byte i stand for extent i * 4 + j of its range. The value is 0 for an
// extent with no page in use, 1 for one partly used and 3 for a full one, so
// that bit 1 clear means the extent has a free page. An EAM page lies at the
// first page of its range, or at the page after it when that is a PFS page.
//
// Neither kind is cached or encrypted; a new map page is born with its first
// bit (entry) set, standing for the map page itself.
#pragma once

#include <cstdint>

namespace voz {

namespace fsmpage {
inline constexpr int PfsPagesPerByte = 8;
inline constexpr int EamExtentsPerByte = 4;
inline constexpr int EamBitsPerExtent = 2;
inline constexpr uint8_t EamEntryMask = 3;
inline constexpr uint8_t EamExtentEmpty = 0;
inline constexpr uint8_t EamExtentPartlyUsed = 1;
inline constexpr uint8_t EamExtentFull = 3;
// Set in an entry when the extent has no free page.
inline constexpr uint8_t EamExtentFullBit = 2;
// A byte with every page or extent in it in use (skipped by searches).
inline constexpr uint8_t FullByte = 0xFF;
// The first byte of a new map page.
inline constexpr uint8_t NewMapFirstByte = 0x01;
}  // namespace fsmpage

}  // namespace voz
