// What the internal files of a database file held as committed, kept
// between opens of that file by this process.
//
// Why: every open reads the same few internal files (the system directory,
// the table list, a table's definitions and counters), whole, decrypted,
// checked and inflated, although nothing changed since the last open read
// them. An entry names the committed state it was read from (the file's
// identity, its DatabaseId, State and CommitId, the page size; the file's
// size and times as the open found them) and the internal file (start
// page, page type); a take compares all of it, so a commit of any process,
// a file replaced or overwritten by another copy or damaged in place each
// make the stamp miss, and nothing has to call back to forget. (A commit
// of the open itself moves State and CommitId, not the times it holds:
// the next open reads again once.)
//
// What it promises: a take answers the bytes an ordinary read of the file
// would answer only when its stamp equals the one the entry was filled
// under; whoever takes or fills decides whether the stamp names what the
// file holds now (TVOZDiskPageManager::KeptState). Debug builds read the
// file the ordinary way at every take and assert that the bytes agree.
//
// What it keeps: only what an open already held in the clear and keeps in
// memory anyway (table definitions, counters, the table list, the system
// directory, the page lists of the fixed-size files). Never a key, a
// password, or a page of a table's records: those stay behind the file's
// cipher.
//
// Bounded (a few files, a few hundred KB, least recently used out); made
// and freed by the storage runtime, so without a runtime nothing is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "platform/rtl/Files.h"

namespace voz {

// The committed state of one internal file of one database file.
struct TVOZKeptFileStamp {
    rtl::FileId File;
    // As the open's look at the file found them, after any roll-back: a
    // write of anything else than this engine's commits (a copy in place,
    // damage) moves them, whatever the header says.
    int64_t FileSize = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    uint64_t DatabaseId = 0;
    int32_t State = 0;
    uint64_t CommitId = 0;
    int32_t PageSize = 0;
    int32_t StartPageNo = -1;
    uint16_t PageType = 0;
    // Every member equal. The internal file is compared first: a take
    // passes over the other files of the same database file, which differ
    // there and nowhere before it.
    bool operator==(const TVOZKeptFileStamp& Other) const {
        return StartPageNo == Other.StartPageNo && PageType == Other.PageType && CommitId == Other.CommitId &&
               State == Other.State && File == Other.File && DatabaseId == Other.DatabaseId &&
               FileSize == Other.FileSize && ModifiedNs == Other.ModifiedNs && ChangedNs == Other.ChangedNs &&
               PageSize == Other.PageSize;
    }
    // The same internal file of the same database file, whatever state.
    bool SameFile(const TVOZKeptFileStamp& Other) const {
        return File == Other.File && StartPageNo == Other.StartPageNo && PageType == Other.PageType;
    }
};

// A transacted internal file: its start page's sizes and its plain content
// (the first Bytes.size() bytes of it; the whole when Bytes.size() == Plain).
// A fixed-size (direct) file: its stored size and its pages in chain order.
struct TVOZKeptFile {
    int32_t Stored = 0;
    int32_t Plain = 0;
    TVOZCompressionAlgorithm Algorithm = acaNone;
    std::vector<uint8_t> Bytes;
    std::vector<int32_t> Pages;

    size_t Footprint() const { return sizeof(*this) + Bytes.size() + Pages.size() * sizeof(int32_t); }
};

// What a reader made of a kept content (a table's definitions parsed from
// its bytes), kept with that content: taken only with it, under its stamp,
// and dropped with it, so that it never outlives the bytes it was made
// from. Immutable once kept; shared by every open that takes it.
class TVOZKeptParse {
public:
    virtual ~TVOZKeptParse() = default;
    // The bytes it holds, counted against the store's bound.
    virtual size_t Footprint() const = 0;
};

class TVOZKeptInternalFiles {
public:
    static constexpr size_t MaxEntries = 128;
    static constexpr size_t MaxBytes = 256 * 1024;
    static constexpr size_t MaxDatabaseFiles = 8;
    // A content larger than this is read each time: it would push the
    // small ones out.
    static constexpr size_t MaxEntryBytes = 64 * 1024;

    // The entry filled under Stamp, nil when there is none; Parse (when
    // given) receives the parse kept with it, nil when none is.
    std::shared_ptr<const TVOZKeptFile> Take(const TVOZKeptFileStamp& Stamp,
                                             std::shared_ptr<const TVOZKeptParse>* Parse = nullptr);
    // Keeps Parse with the entry filled under Stamp when that entry holds
    // exactly Bytes (the content Parse was made of); nothing otherwise.
    // Not counted as a take.
    void KeepParse(const TVOZKeptFileStamp& Stamp, const std::vector<uint8_t>& Bytes,
                   std::shared_ptr<const TVOZKeptParse> Parse);
    // Keeps Content under Stamp; an entry of the same internal file under
    // another state goes.
    void Fill(const TVOZKeptFileStamp& Stamp, TVOZKeptFile Content);

    // For tests: takes asked for and takes answered since the store was made.
    struct TCounts {
        uint64_t Takes = 0;
        uint64_t Hits = 0;
        uint64_t Fills = 0;
        uint64_t ParseHits = 0;
    };
    TCounts Counts() const;
    size_t EntryCount() const;
    size_t Bytes() const;

private:
    struct TEntry {
        TVOZKeptFileStamp Stamp;
        std::shared_ptr<const TVOZKeptFile> Content;
        std::shared_ptr<const TVOZKeptParse> Parse;
        size_t Footprint() const { return Content->Footprint() + (Parse ? Parse->Footprint() : 0); }
    };
    // Least recently used out until the bounds hold; NewFile: the entry
    // just filled is the first of its database file.
    void TrimLocked(bool NewFile);
    size_t DatabaseFileCountLocked() const;

    mutable std::mutex FLock;
    // Least recently used first.
    std::vector<TEntry> FEntries;
    size_t FBytes = 0;
    TCounts FCounts;
};

// The store of the storage runtime alive now; nil without one.
TVOZKeptInternalFiles* KeptInternalFiles();
// Set and cleared by the storage runtime only.
void SetKeptInternalFiles(TVOZKeptInternalFiles* Store);

}  // namespace voz
