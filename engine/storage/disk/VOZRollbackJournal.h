// The rollback journal of one database file: the file beside it that holds
// the stored image of every page a commit is about to overwrite, so that a
// commit cut short (a crash of the process or of the machine, a failed
// write) is undone whole before anybody reads the file again.
//
// This class only keeps the journal's bytes: it writes a commit's head and
// page records in batches, makes them durable, reads a journal back and
// checks it, and invalidates it. The order of the steps around the database
// file's own writes, and which journal belongs to the file, is the page
// manager's commit (VOZDiskPageManagerCommit.cpp).
//
// One journal file is kept for good once made, and invalidated in place
// (its head zeroed) after each commit: no file is made or removed per
// commit, and its folder is synced only when the file is made. The file is
// removed when the last open of the database closes it unused.
//
// Who may remove it: every open of the journal holds a shared lock on it
// (a share mode) for as long as it reads or writes it, and the remover
// takes the exclusive one, looks at the head under it and removes the name
// while it holds it: a journal that holds a commit, or that somebody is
// writing, is never removed. An open that meets the remover's lock (the
// moment of another process's last close) waits and tries again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/disk/VOZDatabaseFile.h"
#include "engine/storage/format/VOZJournalLayout.h"

namespace voz {

// The tries, and the wait between them, of an open of the journal that
// meets another open's exclusive lock (a last close removing it).
inline constexpr int32_t JournalOpenRetries = 500;
inline constexpr int32_t JournalOpenDelay = 2;  // ms

// What a journal read back holds.
enum class TVOZJournalState {
    None,        // no journal: no file, an invalidated or torn head
    OldVersion,  // a sound head of the format before VOZJRNL2 (never applied)
    Unfit,       // a sound head whose own values are out of bounds
    Incomplete,  // a sound head; a record or batch it counts is missing,
                 // torn, of another commit or out of bounds
    Whole        // every record it counts, whole
};

// Where a journal that was not applied, or was, is told: one line of text
// each. The default writes the line to standard error (a desktop session
// keeps it in its log); tests and the program may put their own.
using TVOZJournalReporter = std::function<void(const std::string& Line)>;
void SetJournalReporter(TVOZJournalReporter Reporter);
void ReportJournal(const std::string& Line);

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
    // Read back: the records of each batch, the head's first.
    std::vector<size_t> Batches;
    // The pages the commit's session was given since its last commit (see
    // VOZJournalLayout.h): what a roll-back by anyone but that session
    // gives back to the maps.
    std::vector<int32_t> NewPages;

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
    // The same, with the database file's name as the system takes it
    // (UTF-8) given by a caller that has made it already: every open asks
    // for the journal, and the name is made once for all of its looks.
    void SetDatabaseFileName(const std::u16string& DatabaseFileName, const std::string& OSDatabaseFileName);
    const std::u16string& FileName() const { return FFileName; }
    bool FileExists() const;
    bool IsOpened() const { return FFile && FFile->IsOpened(); }

    // Opens the journal for a commit, making it (and syncing its folder)
    // when there is none. 20207 when it can be neither opened nor made;
    // another open's exclusive lock is waited for (OnPause).
    void OpenForWriting();
    // Opens an existing journal to read it (and, Writable, to invalidate
    // it); false when there is none, or when it cannot be opened so.
    // Another open's exclusive lock is waited for (OnPause).
    bool OpenExisting(bool Writable);
    // Closes the journal; removes it (Remove) when no other open, ours or
    // another process's, holds it and it holds no sound head.
    void Close(bool Remove);
    // Closes our open, then true when the journal file is there and no
    // other open holds it (tried with the exclusive lock, let go at once):
    // a journal the last open did not remove, its process gone.
    bool LeftUnheld();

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
    // The pages the committing session was given since its last commit,
    // listed with the first batch (so before its first Write).
    void SetNewPages(std::vector<int32_t> Pages);
    bool Holds(int32_t PageNo) const;
    const TVOZJournalContent& Content() const { return FContent; }
    // Writes what Begin and AddPage gave that is not written yet: the head
    // and every record the first time (the first batch); the records added
    // since later on (a later batch, at the next sector boundary behind a
    // sector kept for its seal).
    void Write();
    // Makes what Write wrote durable (fdatasync); a later batch then gets
    // its seal, made durable in turn.
    void Sync();
    // Zeroes the head; Durable also makes that durable. The commit keeps
    // nothing in memory afterwards.
    void Invalidate(bool Durable);
    // Forgets the commit in memory without touching the file.
    void Forget();

    // Reads the journal back. Whole: Content holds the head and every
    // record. Any other state leaves in Content what the head says (when
    // it is sound) and no records. The head's values that need no database
    // to check are checked (page size, sizes, positions, counts against the
    // file's length), and every record's page number against the old
    // header's page count.
    TVOZJournalState Read(TVOZJournalContent& Content);

    TVOZDatabaseFile* File() { return FFile.get(); }
    // Passed to the journal's file whenever it is opened.
    TVOZFileObserver OnChange;
    TVOZFileFault OnFault;
    // The wait between two tries of an open (nil: rtl::Sleep).
    std::function<void(uint32_t)> OnPause;

private:
    void OpenFile(TVOZAccessMode Access);
    // Opens the file, trying again while another open holds it exclusively
    // and it is still there. False when it cannot be opened (FFile reset).
    bool OpenWaiting(TVOZAccessMode Access);
    void Pause(uint32_t ms) const;
    // Removes the file when nobody holds it and its head is not sound.
    void RemoveIfUnused();
    void Tell(TVOZFileChange::TKind Kind) const;
    // The record CRC: over its nonce and page number, the commit's state
    // and the image.
    static uint32_t RecordCRC(const uint8_t* Record, int32_t CommitState, uint16_t PageSize);
    // The list of new pages behind the first batch (at At), checked against
    // its CRC, the file's length and the old header's page count.
    bool ReadNewPages(const uint8_t* Head, int64_t At, int64_t FileSize, int32_t PageCount,
                      std::vector<int32_t>& Pages);

    std::u16string FFileName;
    // FFileName as the system takes it; set with it, always its UTF-8.
    std::string FOSFileName;
    std::unique_ptr<TVOZDatabaseFile> FFile;
    TVOZJournalContent FContent;
    std::unordered_set<int32_t> FHeld;
    bool FActive = false;
    // Records of FContent already in the file; the head is written.
    size_t FWrittenRecords = 0;
    bool FHeadWritten = false;
    // Where the next batch goes (past the last record written), and the
    // seal a later batch gets once its records are durable.
    int64_t FEnd = 0;
    uint32_t FBatch = 0;
    bool FSealPending = false;
    int64_t FSealAt = 0;
    uint8_t FSeal[journalseal::Size] = {};
};

}  // namespace voz
