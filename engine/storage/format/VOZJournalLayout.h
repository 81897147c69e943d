// The rollback journal beside a database file (`<database file>-journal`):
// the stored image of every page a commit overwrites, and the head of the
// file as it was, so that a commit cut short can be undone whole. The
// database file's own format knows nothing of it.
//
// All numbers little-endian. One head of a sector, then the page records
// one after the other:
//
//   0    journal head      512 bytes (HeadSize)
//   512  record 0          16 + page size bytes
//   ...  record n
//
// The head names the commit it belongs to: a random number (Nonce) drawn
// for the commit, and the database header's State (its commit counter)
// when the commit began. Every record repeats the nonce and has its own
// CRC, so that a record left over from an earlier commit, or written in
// part, ends the journal there: the commit wrote no page in place before
// its record was durable.
#pragma once

#include <cstdint>

namespace voz {

inline constexpr char VOZJournalMagic[] = "VOZJRNL1";
inline constexpr char VOZJournalSuffix[] = "-journal";

// The head.
//   0   Magic[8]       "VOZJRNL1"; zeros once the journal is invalidated
//   8   Nonce          UInt64, drawn for the commit
//   16  CommitState    Int32, the database header's State when it began
//   20  PageSize       UInt16, the database's page size
//   22  HeadRecordSize UInt16, the bytes of OldHead (the database header's size)
//   24  DatabaseSize   Int64, the file's length when the commit began
//   32  HeadOffset     Int64, where the database header lies in the file
//   40  OldHead[76]    the database header as the file held it
//   116 HeadCRC        UInt32, CRC32 of bytes 0 to 115
//   120 Reserved up to 512, zeros
namespace journalhead {
inline constexpr int Magic = 0;
inline constexpr int MagicSize = 8;
inline constexpr int Nonce = 8;
inline constexpr int CommitState = 16;
inline constexpr int PageSize = 20;
inline constexpr int HeadRecordSize = 22;
inline constexpr int DatabaseSize = 24;
inline constexpr int HeadOffset = 32;
inline constexpr int OldHead = 40;
inline constexpr int OldHeadSize = 76;
inline constexpr int HeadCRC = 116;
inline constexpr int Size = 512;
}  // namespace journalhead

// A page record.
//   0   Nonce     UInt64, the head's
//   8   PageNo    Int32
//   12  CRC       UInt32, CRC32 of bytes 0 to 11, then of the image
//   16  Image     the page as the file stores it (encrypted where the file is)
namespace journalrecord {
inline constexpr int Nonce = 0;
inline constexpr int PageNo = 8;
inline constexpr int CRC = 12;
inline constexpr int Image = 16;
inline constexpr int HeaderSize = 16;
}  // namespace journalrecord

}  // namespace voz
