// The rollback journal beside a database file (`<database file>-journal`):
// the stored image of every page a commit overwrites, and the head of the
// file as it was, so that a commit cut short can be undone whole. The
// database file's own format knows of it only through the identity in its
// header (DatabaseId, CommitId and State, VOZDatabaseHeader.h).
//
// All numbers little-endian. One head of a sector, then the page records
// of the commit's first batch one after the other; each later batch (pages
// the commit journals while it writes in place) starts at the next multiple
// of SectorSize with a seal of a sector of its own, then its records:
//
//   0    journal head      512 bytes (HeadSize)
//   512  record 0          16 + page size bytes
//   ...  record n-1        (n: the head's RecordCount)
//   ...  new pages         Int32 each (m: the head's NewPageCount)
//   P    batch seal        4096 bytes (SectorSize), P the next multiple of
//                          SectorSize after the new pages
//   P+4096 the batch's records, and so on
//
// The head names the state of the database it was written for: OldHead
// is the database header as the file held it when the commit began, with
// its DatabaseId, CommitId and State. A journal is applied only to a file
// whose header still names that state (a commit under way writes only the
// write state into it); a file whose header names the state the commit
// made (State one above, CommitId the journal's Nonce) has it finished;
// any other journal is foreign. The head counts the first batch's records
// and carries the CRC32 of their CRCs, a seal the same for its batch: a
// journal that does not hold every record it counts, whole, is not
// applied.
//
// The new pages are the pages the commit's session was given since its
// last commit: free in the committed state, marked used in the maps
// outside the journal, when they were handed out. Whoever rolls a dead
// writer's commit back gives them back, so that a commit cut short leaves
// no page marked used that nothing uses.
//
// Why the batches are laid out so (the commit's order is in
// VOZDiskPageManagerCommit.cpp): nothing once made durable is written
// again. The first batch goes out with the head in one write and one sync:
// if it is cut, no page was written in place yet. A later batch's records
// go out and are synced before its seal is written and synced, and the
// seal lies in a sector of its own, past every synced byte: a seal found
// says its records were durable, and no write of the journal's tail can
// tear a sector that holds a synced record (on a disk whose sector is up
// to SectorSize bytes).
#pragma once

#include <cstdint>

namespace voz {

inline constexpr char VOZJournalMagic[] = "VOZJRNL2";
// The journals of the version before the identity: never applied.
inline constexpr char VOZJournalMagicV1[] = "VOZJRNL1";
inline constexpr char VOZJournalSealMagic[] = "VOZJSEAL";
inline constexpr char VOZJournalSuffix[] = "-journal";

namespace journal {
// The largest sector of a disk the layout protects against torn writes.
inline constexpr int64_t SectorSize = 4096;
}  // namespace journal

// The head.
//   0   Magic[8]       "VOZJRNL2"; zeros once the journal is invalidated
//   8   Nonce          UInt64, drawn for the commit (the CommitId it gives)
//   16  CommitState    Int32, the database header's State when it began
//   20  PageSize       UInt16, the database's page size
//   22  HeadRecordSize UInt16, the bytes of OldHead (the database header's size)
//   24  DatabaseSize   Int64, the file's length when the commit began
//   32  HeadOffset     Int64, where the database header lies in the file
//   40  OldHead[76]    the database header as the file held it
//   116 RecordCount    UInt32, the records of the first batch
//   120 RecordsCRC     UInt32, CRC32 of their CRCs (4 bytes each, in order)
//   124 HeadCRC        UInt32, CRC32 of bytes 0 to 123
//   128 NewPageCount   UInt32, the new pages listed behind the first batch
//   132 NewPagesCRC    UInt32, CRC32 of bytes 128 to 131 and the list (a
//                      head of zeros here lists none)
//   136 Reserved up to 512, zeros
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
inline constexpr int RecordCount = 116;
inline constexpr int RecordsCRC = 120;
inline constexpr int HeadCRC = 124;
inline constexpr int NewPageCount = 128;
inline constexpr int NewPagesCRC = 132;
inline constexpr int NewPageSize = 4;
inline constexpr int Size = 512;
}  // namespace journalhead

// The seal of a later batch, at the start of a sector of its own.
//   0   Magic[8]       "VOZJSEAL"
//   8   Nonce          UInt64, the head's
//   16  Batch          UInt32, 1 for the first batch after the head's
//   20  RecordCount    UInt32, the batch's records
//   24  RecordsCRC     UInt32, CRC32 of their CRCs
//   28  SealCRC        UInt32, CRC32 of bytes 0 to 27
//   32  Reserved up to SectorSize, zeros
namespace journalseal {
inline constexpr int Magic = 0;
inline constexpr int Nonce = 8;
inline constexpr int Batch = 16;
inline constexpr int RecordCount = 20;
inline constexpr int RecordsCRC = 24;
inline constexpr int SealCRC = 28;
inline constexpr int Size = 32;
}  // namespace journalseal

// A page record.
//   0   Nonce     UInt64, the head's
//   8   PageNo    Int32, below the old header's TotalPageCount
//   12  CRC       UInt32, CRC32 of bytes 0 to 11, the head's CommitState, then the image
//   16  Image     the page as the file stores it (encrypted where the file is)
namespace journalrecord {
inline constexpr int Nonce = 0;
inline constexpr int PageNo = 8;
inline constexpr int CRC = 12;
inline constexpr int Image = 16;
inline constexpr int HeaderSize = 16;
}  // namespace journalrecord

}  // namespace voz
