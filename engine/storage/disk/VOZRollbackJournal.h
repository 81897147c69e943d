// The rollback journal of one database file: the file beside it that holds
// the stored image of every page a commit is about to overwrite, so that a
// commit cut short (a crash of the process or of the machine, a failed
// write) is undone whole before anybody reads the file again.
//
// This class only keeps the journal's bytes: it writes a commit's head and
// page records, makes them durable, reads a journal back and checks it,
// and invalidates it. The order of the steps around the database file's
// own writes is the page manager's commit (VOZDiskPageManagerCommit.cpp).
//
// One journal file is kept for good once made, and invalidated in place
// (its head zeroed) after each commit: no file is made or removed per
// commit, and its folder is synced only when the file is made. The file is
// removed when the last open of the database closes it unused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/disk/VOZDatabaseFile.h"
#include "engine/storage/format/VOZJournalLayout.h"

namespace voz {

// A journal as written, or as read back and found sound.
struct TVOZJournalContent {
    uint64_t Nonce = 0;
    int32_t CommitState = 0;
    uint16_t PageSize = 0;
    int64_t DatabaseSize = 0;
    int64_t HeadOffset = 0;
    uint8_t OldHead[journalhead::OldHeadSize] = {};
    // Page numbers in the order written, and their records as the journal
    // file holds them, one after the other (journalrecord:: layout): each
    // page's stored image behind its record's header. A commit's journal
    // goes to the file from here without another copy.
    std::vector<int32_t> PageNos;
    std::vector<uint8_t> Records;

    size_t RecordBytes() const { return size_t(journalrecord::HeaderSize) + PageSize; }
    const uint8_t* Image(size_t No) const { return Records.data() + No * RecordBytes() + journalrecord::Image; }
};

class TVOZRollbackJournal {
public:
    TVOZRollbackJournal() = default;
    ~TVOZRollbackJournal();
    TVOZRollbackJournal(const TVOZRollbackJournal&) = delete;
    TVOZRollbackJournal& operator=(const TVOZRollbackJournal&) = delete;

    // The journal of the database file of that name (`<name>-journal`).
    void SetDatabaseFileName(const std::u16string& DatabaseFileName);
    const std::u16string& FileName() const { return FFileName; }
    bool FileExists() const;
    bool IsOpened() const { return FFile && FFile->IsOpened(); }

    // Opens the journal for a commit, making it (and syncing its folder)
    // when there is none. 20207 when it can be neither opened nor made.
    void OpenForWriting();
    // Opens an existing journal to read it (and, Writable, to invalidate
    // it); false when there is none, or when it cannot be opened so.
    bool OpenExisting(bool Writable);
    // Closes the journal; removes it (Remove) when no other open of ours
    // holds it and it holds no sound journal.
    void Close(bool Remove);

    // A commit's journal, kept in memory until Write: the head, then the
    // stored image of each page the commit may overwrite.
    void Begin(uint64_t Nonce, int32_t CommitState, uint16_t PageSize, int64_t DatabaseSize, int64_t HeadOffset,
               const uint8_t* OldHead);
    void AddPage(int32_t PageNo, const uint8_t* Image);
    // Room for the image of a page about to be added, to be read into in
    // place (zeroed); DropLastPage takes it back when the read fails.
    uint8_t* AddPageImage(int32_t PageNo);
    void DropLastPage();
    // The commit will add about that many pages.
    void Reserve(size_t Pages);
    bool Holds(int32_t PageNo) const;
    const TVOZJournalContent& Content() const { return FContent; }
    // Writes what Begin and AddPage gave that is not written yet (the head
    // and every record the first time, the records added since later on).
    void Write();
    // Makes the journal durable (fdatasync).
    void Sync();
    // Zeroes the head; Durable also makes that durable. The commit keeps
    // nothing in memory afterwards.
    void Invalidate(bool Durable);
    // Forgets the commit in memory without touching the file.
    void Forget();

    // Reads the journal back: true with its head and every record up to
    // the first that is missing, torn or of another commit, when the head
    // is sound and of this page size; false for an invalidated, torn or
    // foreign journal.
    bool Read(uint16_t PageSize, TVOZJournalContent& Content);

    TVOZDatabaseFile* File() { return FFile.get(); }
    // Passed to the journal's file whenever it is opened.
    TVOZFileObserver OnChange;
    TVOZFileFault OnFault;

private:
    void OpenFile(TVOZAccessMode Access);
    void Tell(TVOZFileChange::TKind Kind) const;
    // The record CRC: over its nonce and page number, the commit's state
    // and the image.
    static uint32_t RecordCRC(const uint8_t* Record, int32_t CommitState, uint16_t PageSize);

    std::u16string FFileName;
    std::unique_ptr<TVOZDatabaseFile> FFile;
    TVOZJournalContent FContent;
    std::unordered_set<int32_t> FHeld;
    bool FActive = false;
    // Records of FContent already in the file, and the bytes they take.
    size_t FWrittenRecords = 0;
    bool FHeadWritten = false;
};

}  // namespace voz
