/*
 * Keeps small files inside the database as chains of pages of one page type. Each page links to
 * the next through its page header, and the start page also carries a file header with the stored
 * size, the plain size and a compression algorithm. The transacted class reads and writes through
 * a session's page handles, compresses on write, decompresses on read, and keeps the chain's
 * length matched to the stored size. The direct class reads and writes page regions straight
 * through the page manager, lists the chain's page numbers on open, and locks bytes or regions of
 * the file. Every link followed is checked to lie inside the file, to not be a map page and to not
 * have been visited, so a circular or stray chain ends in an exception rather than a loop. Either
 * class needs a start page, set by create, open or delete, before its other calls.
 */
#include "engine/storage/disk/VOZInternalFiles.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// The link to the next page sits in the page header; -1 marks the last page of a chain, as every
// walk below treats it.
int32_t NextPageNoOf(const TVOZPage* Page) { return rtl::LoadI32(Page->PageHeader() + diskpage::NextPageNo); }
void SetNextPageNo(TVOZPage* Page, int32_t Value) { rtl::StoreI32(Page->PageHeader() + diskpage::NextPageNo, Value); }

// Fills the file header at the start of a page's data area. The header size byte is what
// StoredSizeOf checks to accept a header, the stored size counts the bytes kept in the chain, and
// the plain size counts the content before compression.
void StoreFileHeader(uint8_t* Data, int32_t StoredSize, int32_t PlainSize, TVOZCompressionAlgorithm Algorithm) {
    Data[internalfile::HeaderSizeByte] = internalfile::HeaderSize;
    rtl::StoreI32(Data + internalfile::StoredSize, StoredSize);
    rtl::StoreI32(Data + internalfile::PlainSize, PlainSize);
    Data[internalfile::Algorithm] = Algorithm;
}

// Pages the file holds now: the header's count, or more when another
// process has grown the file since the header was read (the file's length
// tells without taking the header lock).
int64_t PagesInFile(TVOZDiskPageManager* Manager) {
    int64_t pages = Manager->DBHeader()->TotalPageCount;
    const int64_t bytes = Manager->DatabaseFile()->GetSize() - Manager->OffsetToFirstPage();
    // The bytes past the first page are divided down, so a partial page at the end is not counted:
    // with 4096-byte pages and 10000 bytes, 2 pages.
    if (Manager->PageSize() > 0 && bytes > 0) pages = std::max<int64_t>(pages, bytes / Manager->PageSize());
    return pages;
}

// A page number a link may lead to: inside the file and not a map page.
bool IsChainPageNo(TVOZDiskPageManager* Manager, int32_t PageNo) {
    if (PageNo < 0) return false;
    // A number is refused only when it is past both counts; PagesInFile reads the file's length,
    // and the short circuit asks for it only when the header's count alone would refuse.
    if (PageNo >= Manager->DBHeader()->TotalPageCount && PageNo >= PagesInFile(Manager)) return false;
    TVOZDatabaseFreeSpaceManager* fsm = Manager->FreeSpaceManager();
    // Without a free-space manager, no page is ruled out as a map page.
    return !fsm || !fsm->IsPagePfsOrEam(PageNo);
}

// Whether a content of Size bytes could be held by a chain in a file of
// this many pages.
bool FitsInFile(TVOZDiskPageManager* Manager, int64_t Size) {
    const auto fits = [&](int64_t pages) {
        // The file header is counted with the content, since the start page holds it: 10 pages of
        // 4000 data bytes fit a Size of at most 40000 less the header size.
        return Size + internalfile::HeaderSize <= pages * Manager->PageDataSize();
    };
    // The header's count is tried first, and the file's length is read only when that count is too
    // small.
    return fits(Manager->DBHeader()->TotalPageCount) || fits(PagesInFile(Manager));
}

// The most plain bytes a compressed internal file may claim: what its
// stored bytes can expand to (a deflate stream cannot expand by more than
// 1032 to 1) and never more than a table's definition could need. The
// plain size decides an allocation before anything is decompressed.
int64_t MaxPlainSize(TVOZCompressionAlgorithm Algorithm, int32_t StoredSize) {
    int64_t bound = MaxInternalFilePlainSize;
    // With acaZLIB and StoredSize 100 the bound is 100 * 1032 + 1024 = 104224, unless the table
    // cap is smaller; other algorithms get the cap alone.
    if (Algorithm == acaZLIB) bound = std::min<int64_t>(bound, int64_t(StoredSize) * 1032 + 1024);
    return bound;
}

// Returns false for a page reached before, which every caller treats as a loop in the chain;
// otherwise it records the page. The search is linear in the pages visited so far.
bool Visit(std::vector<int32_t>& Visited, int32_t PageNo) {
    if (std::find(Visited.begin(), Visited.end(), PageNo) != Visited.end()) return false;
    Visited.push_back(PageNo);
    return true;
}

}  // namespace

// Rounds up the pages for DataSize content bytes plus the file header, never less than one page; a
// negative size counts as zero. The sum is taken in 64 bits, so a size near INT32_MAX does not
// overflow. If the header took 10 bytes of 100-byte data areas, DataSize 90 would need 1 page and
// 91 would need 2.
int32_t GetPageCountForDataSize(int32_t DataSize, int32_t PageDataSize) {
    const int64_t bytes = int64_t(std::max(DataSize, 0)) + internalfile::HeaderSize;
    return static_cast<int32_t>(std::max<int64_t>(1, (bytes + PageDataSize - 1) / PageDataSize));
}

// Content positions start behind the file header, so position 0 is page index 0 at offset
// HeaderSize within the data area, and later pages have no file header.
void GetPageNoAndOffsetForPosition(int32_t Position, int32_t PageDataSize, int32_t& PagePosition, int32_t& Offset) {
    const int64_t at = int64_t(Position) + internalfile::HeaderSize;
    PagePosition = static_cast<int32_t>(at / PageDataSize);
    Offset = static_cast<int32_t>(at % PageDataSize);
}

// ---------------------------------------------------------------------------
// TVOZInternalDBTransactedAccessFile

TVOZInternalDBTransactedAccessFile::TVOZInternalDBTransactedAccessFile(TVOZDiskPageManager* PageManager,
                                                                       uint16_t PageTypeID)
    : LPageManager(PageManager), FPageTypeID(PageTypeID) {}

// -1 as the start page means no file is open; each operation that needs the chain calls this first
// and names itself in the error.
void TVOZInternalDBTransactedAccessFile::CheckOpened(const char* Operation) const {
    if (FStartPageNo == -1) throw EVOZException::Fmt(err::E30389, std::string(Operation));
}

// Every page of the chain is asked for with this file's page type.
TVOZPageHandle TVOZInternalDBTransactedAccessFile::Get(int32_t SessionID, int32_t PageNo, bool Synchronize) {
    return LPageManager->GetPage(SessionID, PageNo, FPageTypeID, Synchronize);
}

// Returns the next page number, or -1 at the chain's end. A link that leads outside the file, to a
// map page or back to a page already in Visited throws E20300 with LinksFollowed + 1; any other
// link is added to Visited. Callers pass the visited count less one as the links followed so far.
int32_t TVOZInternalDBTransactedAccessFile::NextLink(const TVOZPage* Page, int32_t LinksFollowed,
                                                     std::vector<int32_t>& Visited) {
    const int32_t next = NextPageNoOf(Page);
    if (next == -1) return -1;
    if (!IsChainPageNo(LPageManager, next) || !Visit(Visited, next))
        throw EVOZException::Fmt(err::E20300, LinksFollowed + 1);
    return next;
}

void TVOZInternalDBTransactedAccessFile::CreateFile(int32_t SessionID) {
    // Refuses while a file is open; the start page number is set only after the header is written,
    // so a failing AddPage leaves the object closed.
    if (FStartPageNo != -1) throw EVOZException::Fmt(err::E30383, FStartPageNo);
    TVOZPageHandle page = LPageManager->AddPage(SessionID, FPageTypeID);
    StoreFileHeader(page->PageData(), 0, 0, acaNone);
    page->SetIsDirty(true);
    FStartPageNo = page->PageNo();
}

void TVOZInternalDBTransactedAccessFile::DeleteFile(int32_t SessionID, int32_t StartPageNo) {
    SetStartPageNo(StartPageNo);
    if (FStartPageNo == -1) return;
    // The whole chain is checked before any of it is released, so that a
    // broken chain is refused whole rather than half removed.
    std::vector<int32_t> pages{FStartPageNo};
    // pages starts with the start page, so its size less one is the number of links followed so
    // far.
    for (int32_t pageNo = FStartPageNo; pageNo != -1;) {
        TVOZPageHandle page = Get(SessionID, pageNo, true);
        pageNo = NextLink(page.Page(), static_cast<int32_t>(pages.size()) - 1, pages);
    }
    for (int32_t pageNo : pages) LPageManager->RemovePage(SessionID, pageNo);
    // Marks the object closed once every page of the chain has been handed to RemovePage.
    FStartPageNo = -1;
}

// Walks PagePosition links from the start page and returns the page reached; position 0 returns
// the start page without reading it. A chain that ends early throws E20300 with the number of
// links needed, so a chain shorter than its stored size is caught here.
int32_t TVOZInternalDBTransactedAccessFile::GoToPage(int32_t SessionID, int32_t PagePosition) {
    if (FStartPageNo == -1) throw EVOZException(err::E20301);
    std::vector<int32_t> visited{FStartPageNo};
    int32_t pageNo = FStartPageNo;
    for (int32_t i = 0; i < PagePosition; ++i) {
        TVOZPageHandle page = Get(SessionID, pageNo, true);
        pageNo = NextLink(page.Page(), i, visited);
        if (pageNo == -1) throw EVOZException::Fmt(err::E20300, i + 1);
    }
    return pageNo;
}

// Empties the file in place for a repair. The start page is read whatever its CRC and its type
// (ptAnyPage), its page header is rebuilt with this file's type, its sizes are set to zero, and
// the readable part of its old tail is released. The CRC setting is put back on every path: the
// catch restores it before rethrowing.
void TVOZInternalDBTransactedAccessFile::InitFileHeader(int32_t SessionID) {
    if (FStartPageNo == -1) throw EVOZException(err::E20301);
    const bool ignored = LPageManager->IgnoreCRCErrors();
    LPageManager->SetIgnoreCRCErrors(true);
    try {
        TVOZPageHandle page = LPageManager->GetPage(SessionID, FStartPageNo, ptAnyPage, true);
        // The tail is gathered before InitHeader rewrites the page header that holds the first
        // link.
        const std::vector<int32_t> tail = SoundTail(SessionID, page.Page());
        page->InitHeader();
        page->SetHeaderPageType(FPageTypeID);
        // The plain size goes back to 0 too: an empty plain file says so in
        // both sizes.
        StoreFileHeader(page->PageData(), 0, 0, acaNone);
        // The cut start page belongs to the session's changes: its commit
        // writes it together with the release of the tail, so the file never
        // links to released pages. (Left clean, the changed bytes would also
        // stand in the shared cache as if they were the file's.)
        page->SetIsDirty(true);
        // The start page's handle is let go before any page of the tail is removed.
        page.Reset();
        for (int32_t no : tail) LPageManager->RemovePage(SessionID, no);
    } catch (...) {
        LPageManager->SetIgnoreCRCErrors(ignored);
        throw;
    }
    LPageManager->SetIgnoreCRCErrors(ignored);
}

std::vector<int32_t> TVOZInternalDBTransactedAccessFile::SoundTail(int32_t SessionID, const TVOZPage* Start) {
    // A repair cuts damaged chains: the tail is followed only as far as
    // its links lead to unvisited pages of this file's type inside the
    // file, and the walk stops quietly at the first that does not.
    std::vector<int32_t> visited{FStartPageNo};
    // Collects, in chain order, the tail pages to be released.
    std::vector<int32_t> tail;
    int32_t next = NextPageNoOf(Start);
    while (next != -1 && IsChainPageNo(LPageManager, next) && Visit(visited, next)) {
        int32_t after = -1;
        try {
            TVOZPageHandle page = Get(SessionID, next, true);
            // The cache does not hold the page to its type while CRC errors
            // are ignored; a page of another kind is another file's.
            if (page->HeaderPageType() != FPageTypeID) break;
            after = NextPageNoOf(page.Page());
        } catch (const EVOZException&) {
            break;  // unreadable or of another type: not this file's
        }
        // A page joins the tail only after its type has matched and its link has been read, so
        // only pages confirmed as this file's are released.
        tail.push_back(next);
        next = after;
    }
    return tail;
}

// Grows or shrinks the chain to the page count NewSize needs, then writes the sizes and algorithm
// into the file header on the start page. Added pages are linked one at a time behind the current
// last page, and each ends the chain with -1 before the page before it points to it. Removed pages
// are handed to RemovePage only after the whole tail has been walked and the link cut.
void TVOZInternalDBTransactedAccessFile::SetFileSize(int32_t SessionID, int32_t NewSize, int32_t DecompressedSize,
                                                     TVOZCompressionAlgorithm CompressionAlgorithm) {
    CheckOpened("SetSize");
    const int32_t dataSize = LPageManager->PageDataSize();
    int32_t oldSize = 0;
    {
        TVOZPageHandle start = Get(SessionID, FStartPageNo, true);
        oldSize = rtl::LoadI32(start->PageData() + internalfile::StoredSize);
    }
    // The old count comes from the stored size in the header. A negative stored size is treated as
    // already matching NewSize, so then only the header is rewritten.
    const int32_t oldPageCount = GetPageCountForDataSize(oldSize < 0 ? NewSize : oldSize, dataSize);
    const int32_t newPageCount = GetPageCountForDataSize(NewSize, dataSize);
    if (newPageCount > oldPageCount) {
        // A chain shorter than the old stored size throws here, before anything has changed.
        int32_t lastNo = GoToPage(SessionID, oldPageCount - 1);
        TVOZPageHandle last = Get(SessionID, lastNo, true);
        for (int32_t i = oldPageCount; i < newPageCount; ++i) {
            TVOZPageHandle added = LPageManager->AddPage(SessionID, FPageTypeID);
            SetNextPageNo(added.Page(), -1);
            SetNextPageNo(last.Page(), added->PageNo());
            last->SetIsDirty(true);
            // The newest page stays held, because the next added page must be linked from it.
            last = std::move(added);
        }
    } else if (newPageCount < oldPageCount) {
        const int32_t lastNo = GoToPage(SessionID, newPageCount - 1);
        // The pages behind the new last page are released (at the commit),
        // not left allocated with nothing pointing at them.
        std::vector<int32_t> visited;
        std::vector<int32_t> tail;
        {
            // chain size less one counts the links followed, as NextLink expects.
            std::vector<int32_t> chain{FStartPageNo};
            for (int32_t no = FStartPageNo; no != lastNo;) {
                TVOZPageHandle page = Get(SessionID, no, true);
                no = NextLink(page.Page(), static_cast<int32_t>(chain.size()) - 1, chain);
                if (no == -1) throw EVOZException::Fmt(err::E20300, static_cast<int32_t>(chain.size()));
            }
            // The pages up to the new last page are seeded as visited, so a tail link back into
            // the kept part throws instead of releasing a kept page.
            visited = chain;
        }
        {
            TVOZPageHandle last = Get(SessionID, lastNo, true);
            // The tail is walked in full before the link is cut, so a broken tail throws with the
            // chain unchanged.
            for (int32_t no = NextLink(last.Page(), static_cast<int32_t>(visited.size()) - 1, visited); no != -1;) {
                tail.push_back(no);
                TVOZPageHandle page = Get(SessionID, no, true);
                no = NextLink(page.Page(), static_cast<int32_t>(visited.size()) - 1, visited);
            }
            SetNextPageNo(last.Page(), -1);
            last->SetIsDirty(true);
        }
        for (int32_t no : tail) LPageManager->RemovePage(SessionID, no);
    }
    // The header is written last, once the chain holds the new page count.
    TVOZPageHandle start = Get(SessionID, FStartPageNo, true);
    StoreFileHeader(start->PageData(), NewSize, DecompressedSize, CompressionAlgorithm);
    start->SetIsDirty(true);
}

// Gives the stored size, the plain size and the algorithm. They come from kept data when TakeKept
// hands some back for this session's stamp, and otherwise from the start page, where
// FileWasChanged reports whether that page was reloaded.
void TVOZInternalDBTransactedAccessFile::GetFileSize(int32_t SessionID, int32_t& Size, int32_t& DecompressedSize,
                                                     TVOZCompressionAlgorithm& CompressionAlgorithm,
                                                     bool& FileWasChanged, bool SyncronizeAllowed) {
    CheckOpened("GetSize");
    TStoredSizes sizes;
    if (const auto kept = TakeKept(SessionID, SyncronizeAllowed, KeptStamp(SessionID))) {
        sizes = {kept->Stored, kept->Plain, kept->Algorithm};
        // As the first read of this open would have found it: read afresh.
        FileWasChanged = true;
    } else {
        sizes = ReadStoredSizes(SessionID, SyncronizeAllowed, FileWasChanged);
    }
    Size = sizes.Stored;
    DecompressedSize = sizes.Plain;
    CompressionAlgorithm = sizes.Algorithm;
}

// Reads and checks the file header on the start page. Reloaded is set only when the header is
// accepted.
TVOZInternalDBTransactedAccessFile::TStoredSizes TVOZInternalDBTransactedAccessFile::ReadStoredSizes(
    int32_t SessionID, bool SynchronizeAllowed, bool& Reloaded) {
    TVOZPageHandle start = Get(SessionID, FStartPageNo, SynchronizeAllowed);
    const TVOZInternalFileCompressionHeader header = TVOZInternalFileCompressionHeader::LoadFrom(start->PageData());
    // The sizes decide how much is allocated and read: they must be
    // possible in a file of this many pages.
    if (!header.IsValid() || !FitsInFile(LPageManager, header.StoredSize) ||
        (header.CompressionAlgorithm != acaNone &&
         header.PlainSize > MaxPlainSize(header.CompressionAlgorithm, header.StoredSize)))
        throw EVOZException::Fmt(err::E20296, FStartPageNo, FStartPageNo);
    Reloaded = start->Reloaded();
    return {header.StoredSize, header.PlainSize, header.CompressionAlgorithm};
}

// Wraps ReadStoredSizes for callers that do not need the reload flag.
TVOZInternalDBTransactedAccessFile::TStoredSizes TVOZInternalDBTransactedAccessFile::StoredSizes(
    int32_t SessionID, bool SynchronizeAllowed) {
    bool changed = false;
    return ReadStoredSizes(SessionID, SynchronizeAllowed, changed);
}

// Returns the plain size, the length ReadFile can deliver; WriteFile stores Count as the plain
// size whether or not it compresses.
int32_t TVOZInternalDBTransactedAccessFile::GetSize(int32_t SessionID) {
    CheckOpened("GetSize");
    return StoredSizes(SessionID, true).Plain;
}

// Copies the first Count plain bytes into Buffer, from kept bytes when TakeKept gives them.
// Otherwise the content is read (and decompressed) from the chain and offered to FillKept. A Count
// below zero or above the plain size throws E30387 with the plain size and Count.
void TVOZInternalDBTransactedAccessFile::ReadFile(int32_t SessionID, void* Buffer, int32_t Count,
                                                  bool SynchronizeAllowed) {
    CheckOpened("ReadFile");
    // One stamp, taken before any read, serves both the lookup and FillKept.
    const std::optional<TVOZKeptFileStamp> stamp = KeptStamp(SessionID);
    if (const auto kept = TakeKept(SessionID, SynchronizeAllowed, stamp)) {
        if (Count < 0 || kept->Plain < Count) throw EVOZException::Fmt(err::E30387, kept->Plain, Count);
        if (Count > 0) std::memcpy(Buffer, kept->Bytes.data(), static_cast<size_t>(Count));
        return;
    }
    const TStoredSizes sizes = StoredSizes(SessionID, SynchronizeAllowed);
    if (Count < 0 || sizes.Plain < Count) throw EVOZException::Fmt(err::E30387, sizes.Plain, Count);
    ReadContent(SessionID, SynchronizeAllowed, sizes.Stored, sizes.Plain, sizes.Algorithm, Buffer, Count);
    FillKept(stamp, sizes, Buffer, Count);
}

// Reads the whole plain content; an empty file returns an empty vector without touching a page.
// Scratch is true because the fresh vector may hold anything on failure, which lets ReadContent
// inflate zlib content straight into it.
std::vector<uint8_t> TVOZInternalDBTransactedAccessFile::ReadWhole(int32_t SessionID, bool SynchronizeAllowed,
                                                                   const TStoredSizes& Sizes) {
    std::vector<uint8_t> bytes;
    if (Sizes.Plain <= 0) return bytes;
    bytes.resize(static_cast<size_t>(Sizes.Plain));
    ReadContent(SessionID, SynchronizeAllowed, Sizes.Stored, Sizes.Plain, Sizes.Algorithm, bytes.data(), Sizes.Plain,
                true);
    return bytes;
}

// PlainOnly turns a compressed file into error E20296, whether its bytes were kept or are read
// now.
std::vector<uint8_t> TVOZInternalDBTransactedAccessFile::ReadAll(int32_t SessionID, bool SynchronizeAllowed,
                                                                bool PlainOnly) {
    CheckOpened("ReadFile");
    const std::optional<TVOZKeptFileStamp> stamp = KeptStamp(SessionID);
    if (const auto kept = TakeKept(SessionID, SynchronizeAllowed, stamp)) {
        if (PlainOnly && kept->Algorithm != acaNone) throw EVOZException::Fmt(err::E20296, FStartPageNo, FStartPageNo);
        return kept->Bytes;
    }
    const TStoredSizes sizes = StoredSizes(SessionID, SynchronizeAllowed);
    if (PlainOnly && sizes.Algorithm != acaNone) throw EVOZException::Fmt(err::E20296, FStartPageNo, FStartPageNo);
    std::vector<uint8_t> bytes = ReadWhole(SessionID, SynchronizeAllowed, sizes);
    FillKept(stamp, sizes, bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// Gathers bytes from the chain, starting behind the file header on the start page. Plain content
// goes straight into Buffer and only Count bytes are read, so a short read touches only the pages
// it needs. Compressed content is gathered whole into a packed buffer and then decompressed into
// Buffer.
void TVOZInternalDBTransactedAccessFile::ReadContent(int32_t SessionID, bool SynchronizeAllowed, int32_t stored,
                                                     int32_t plain, TVOZCompressionAlgorithm algorithm, void* Buffer,
                                                     int32_t Count, bool Scratch) {
    const bool compressed = algorithm != acaNone;
    // A table's stored definition is a few hundred bytes: its stored form
    // is gathered on the stack, a larger one on the heap.
    uint8_t small[1024];
    std::vector<uint8_t> large;
    uint8_t* packed = nullptr;
    uint8_t* target = static_cast<uint8_t*>(Buffer);
    const int32_t wanted = compressed ? stored : Count;
    if (compressed) {
        // A stored size of exactly 1024 still uses the stack buffer.
        if (stored <= static_cast<int32_t>(sizeof small)) {
            packed = small;
        } else {
            large.resize(static_cast<size_t>(stored));
            packed = large.data();
        }
        target = packed;
    }
    const int32_t dataSize = LPageManager->PageDataSize();
    int32_t done = 0;
    int32_t offset = internalfile::HeaderSize;
    // Made at the first link followed: most contents lie on their start page.
    std::vector<int32_t> visited;
    for (int32_t pageNo = FStartPageNo; pageNo != -1 && done < wanted;) {
        TVOZPageHandle page = Get(SessionID, pageNo, SynchronizeAllowed);
        // With 100 data bytes per page and a 10-byte header, 150 wanted bytes take 90 from the
        // start page and 60 from the next.
        const int32_t n = std::min(dataSize - offset, wanted - done);
        std::memcpy(target + done, page->PageData() + offset, static_cast<size_t>(n));
        done += n;
        offset = 0;
        // A link is followed only while bytes remain, so the link of the last page read is never
        // checked.
        if (done < wanted) {
            if (visited.empty()) visited.push_back(FStartPageNo);
            pageNo = NextLink(page.Page(), static_cast<int32_t>(visited.size()) - 1, visited);
        }
    }
    // A chain that ends before the wanted bytes throws E30388 with the wanted and gathered counts.
    if (done < wanted) throw EVOZException::Fmt(err::E30388, wanted, done, wanted);
    if (!compressed) return;
    // The whole plain content into a buffer of the caller's that may hold
    // anything when this fails: inflated in place, without a copy.
    if (Scratch && algorithm == acaZLIB && Count == plain && plain > 0) {
        // Any result other than exactly plain bytes is an error.
        if (VOZInternalInflateInto(packed, stored, Buffer, plain) != plain)
            throw EVOZException::Fmt(err::E20189, VOZCompressionGetLastError());
        return;
    }
    uint8_t* out = nullptr;
    int32_t outSize = plain;
    // Anything but exactly the stored plain size is damage, whatever the
    // caller asked for.
    if (!VOZInternalDecompressBuffer(algorithm, packed, stored, out, outSize) || !out || outSize != plain) {
        std::free(out);
        throw EVOZException::Fmt(err::E20189, VOZCompressionGetLastError());
    }
    // hold keeps the decompressor's buffer for the rest of the method, while the copy below takes
    // from it.
    TVOZHeapBuffer hold(out);
    // Only the first Count plain bytes reach the caller, and Count may be less than plain.
    if (Count > 0) std::memcpy(Buffer, out, static_cast<size_t>(Count));
}

// Replaces the content with Count bytes, compressed first when Algorithm asks, and always stores
// Count as the plain size. If compression fails it throws E20187 before any page changes. A
// content that stays on the start page is written there directly; otherwise SetFileSize reshapes
// the chain and the bytes are written page by page, starting behind the file header.
void TVOZInternalDBTransactedAccessFile::WriteFile(int32_t SessionID, const void* Buffer, int32_t Count,
                                                   TVOZCompressionAlgorithm Algorithm, int32_t CompressionMode) {
    CheckOpened("WriteFile");
    if (Count < 0) throw EVOZException::Fmt(err::E30387, 0, Count);
    const uint8_t* content = static_cast<const uint8_t*>(Buffer);
    int32_t size = Count;
    TVOZHeapBuffer packed;
    // An empty content has nothing to compress: it is stored plain.
    if (Count == 0) Algorithm = acaNone;
    if (Algorithm != acaNone) {
        uint8_t* out = nullptr;
        int32_t outSize = 0;
        // CompressionMode is narrowed to a byte for the compressor.
        if (!VOZInternalCompressBuffer(Algorithm, static_cast<uint8_t>(CompressionMode), Buffer, Count, out, outSize))
            throw EVOZException(err::E20187);
        packed.reset(out);
        content = out;
        size = outSize;
    }
    const int32_t dataSize = LPageManager->PageDataSize();
    const int32_t pageCount = GetPageCountForDataSize(size, dataSize);
    if (pageCount == 1) {
        // A content that was and stays within the start page (a table's
        // counters, written at every insert): the page is borrowed once for
        // its size and its bytes, not three times.
        TVOZPageHandle start = Get(SessionID, FStartPageNo, true);
        const int32_t oldSize = rtl::LoadI32(start->PageData() + internalfile::StoredSize);
        // The old content must also have fit one page: a longer one still has a tail linked, which
        // only SetFileSize releases.
        if (GetPageCountForDataSize(oldSize < 0 ? size : oldSize, dataSize) == 1) {
            StoreFileHeader(start->PageData(), size, Count, Algorithm);
            if (size > 0) std::memcpy(start->PageData() + internalfile::HeaderSize, content, static_cast<size_t>(size));
            start->SetIsDirty(true);
            return;
        }
    }
    SetFileSize(SessionID, size, Count, Algorithm);
    int32_t done = 0;
    int32_t offset = internalfile::HeaderSize;
    std::vector<int32_t> visited{FStartPageNo};
    int32_t pageNo = FStartPageNo;
    // Walks exactly the pageCount pages that SetFileSize has just shaped; a page gets no bytes
    // only when size is 0, and is still marked dirty.
    for (int32_t i = 0; i < pageCount; ++i) {
        // A chain that ends before pageCount pages throws E20300 with the page index reached.
        if (pageNo == -1) throw EVOZException::Fmt(err::E20300, i);
        TVOZPageHandle page = Get(SessionID, pageNo, true);
        const int32_t n = std::min(dataSize - offset, size - done);
        if (n > 0) std::memcpy(page->PageData() + offset, content + done, static_cast<size_t>(n));
        page->SetIsDirty(true);
        done += n;
        offset = 0;
        // The last page's link is not read.
        if (i + 1 < pageCount) pageNo = NextLink(page.Page(), i, visited);
    }
}

// Locks byte 0 of the start page and returns what the page manager returns.
bool TVOZInternalDBTransactedAccessFile::LockFile() {
    CheckOpened("LockFile");
    return LPageManager->LockPageByte(FStartPageNo, 0);
}

bool TVOZInternalDBTransactedAccessFile::UnlockFile() {
    CheckOpened("UnlockFile");
    return LPageManager->UnlockPageByte(FStartPageNo, 0);
}

// ---------------------------------------------------------------------------
// TVOZInternalDBDirectAccessFile

TVOZInternalDBDirectAccessFile::TVOZInternalDBDirectAccessFile(TVOZDiskPageManager* PageManager, uint16_t PageTypeID)
    : LPageManager(PageManager), FPageTypeID(PageTypeID) {}

// Same rule as the transacted class, with this class's own error numbers.
void TVOZInternalDBDirectAccessFile::CheckOpened(const char* Operation) const {
    if (FStartPageNo == -1) throw EVOZException::Fmt(err::E20156, std::string(Operation));
}

// Builds a chain for Size bytes at once under the system session, with encryption turned off on
// every page. FFilePages receives the page numbers in chain order. The header records Size as
// stored, 0 as plain and acaNone. The object counts as open only after every page exists.
void TVOZInternalDBDirectAccessFile::CreateFile(int32_t Size) {
    if (FStartPageNo != -1) throw EVOZException::Fmt(err::E20157, FStartPageNo);
    if (Size < 0) throw EVOZException::Fmt(err::E20158, 0, 0, Size);
    const int32_t pageCount = GetPageCountForDataSize(Size, LPageManager->PageDataSize());
    TVOZPageHandle last = LPageManager->AddPage(SYSTEM_SESSION_ID, FPageTypeID);
    const int32_t start = last->PageNo();
    StoreFileHeader(last->PageData(), Size, 0, acaNone);
    last->SetIsDirty(true);
    last->SetEncryptionEnabled(false);
    SetNextPageNo(last.Page(), -1);
    FFilePages.SetSize(0);
    FFilePages.Append(start);
    for (int32_t i = 1; i < pageCount; ++i) {
        TVOZPageHandle added = LPageManager->AddPage(SYSTEM_SESSION_ID, FPageTypeID);
        added->SetEncryptionEnabled(false);
        SetNextPageNo(added.Page(), -1);
        SetNextPageNo(last.Page(), added->PageNo());
        last->SetIsDirty(true);
        const int32_t addedNo = added->PageNo();
        last = std::move(added);
        FFilePages.Append(addedNo);
    }
    last.Reset();
    FStartPageNo = start;
    FFileSize = Size;
}

// Sets the start page and returns the stored size, from kept data when TakeKept gives it for the
// stamp, otherwise by reading the page list and offering the result to FillKept.
int32_t TVOZInternalDBDirectAccessFile::OpenFile(int32_t StartPageNo) {
    SetStartPageNo(StartPageNo);
    const std::optional<TVOZKeptFileStamp> stamp = KeptStamp();
    if (const std::optional<int32_t> stored = TakeKept(stamp)) return *stored;
    const int32_t stored = ReadPageList();
    FillKept(stamp, stored);
    return stored;
}

// Drops the open state without touching any page.
void TVOZInternalDBDirectAccessFile::CloseFile() {
    FStartPageNo = -1;
    FFileSize = 0;
    FFilePages.SetSize(0);
}

// Reads a page header from disk, checks its page type, and follows its link like LinkOf.
// SkipFirstByte leaves byte 0 unread (it stays zero in the buffer), for pages whose byte 0 another
// process may hold locked.
int32_t TVOZInternalDBDirectAccessFile::ReadLink(int32_t PageNo, bool SkipFirstByte, std::vector<int32_t>& Visited) {
    uint8_t header[diskpage::HeaderSize] = {};
    ReadPageHeader(PageNo, header, SkipFirstByte);
    return LinkOf(PageNo, header, Visited);
}

// Works like the transacted NextLink, but a bad link throws E20296 naming the start page and the
// page whose link failed.
int32_t TVOZInternalDBDirectAccessFile::LinkOf(int32_t PageNo, const uint8_t* Header, std::vector<int32_t>& Visited) {
    const int32_t next = rtl::LoadI32(Header + diskpage::NextPageNo);
    if (next == -1) return -1;
    if (!IsChainPageNo(LPageManager, next) || !Visit(Visited, next))
        throw EVOZException::Fmt(err::E20296, FStartPageNo, PageNo);
    return next;
}

// Each page header is read and its type checked before any page is released, so a bad link or a
// wrong type throws with the chain intact.
void TVOZInternalDBDirectAccessFile::DeleteFile(int32_t StartPageNo) {
    SetStartPageNo(StartPageNo);
    if (FStartPageNo == -1) return;
    if (!IsChainPageNo(LPageManager, FStartPageNo)) throw EVOZException::Fmt(err::E20296, FStartPageNo, FStartPageNo);
    std::vector<int32_t> pages{FStartPageNo};
    for (int32_t pageNo = FStartPageNo; pageNo != -1;) pageNo = ReadLink(pageNo, false, pages);
    for (int32_t pageNo : pages) LPageManager->RemovePage(SYSTEM_SESSION_ID, pageNo);
    CloseFile();
}

// Reads the stored size from disk on every call instead of using FFileSize, and checks it through
// StoredSizeOf.
int32_t TVOZInternalDBDirectAccessFile::GetSize() {
    CheckOpened("GetSize");
    if (!IsChainPageNo(LPageManager, FStartPageNo)) throw EVOZException::Fmt(err::E20296, FStartPageNo, FStartPageNo);
    uint8_t bytes[internalfile::HeaderSize] = {};
    LPageManager->ReadPageRegion(bytes, FStartPageNo, diskpage::HeaderSize, internalfile::HeaderSize);
    return StoredSizeOf(bytes);
}

// Accepts the header only with the expected header size byte, a size of zero or more, and a size
// that fits in the file's pages.
int32_t TVOZInternalDBDirectAccessFile::StoredSizeOf(const uint8_t* FileHeader) const {
    const int32_t size = rtl::LoadI32(FileHeader + internalfile::StoredSize);
    if (FileHeader[internalfile::HeaderSizeByte] != internalfile::HeaderSize || size < 0 ||
        !FitsInFile(LPageManager, size))
        throw EVOZException::Fmt(err::E20296, FStartPageNo, FStartPageNo);
    return size;
}

void TVOZInternalDBDirectAccessFile::ReadPageHeader(int32_t PageNo, uint8_t* PageHeader, bool SkipFirstByte) {
    // With a skip of 1, header bytes 1 onward land at the same positions in PageHeader, and byte 0
    // keeps whatever the caller put there.
    const uint16_t skip = SkipFirstByte ? 1 : 0;
    LPageManager->ReadPageRegion(PageHeader + skip, PageNo, skip, diskpage::HeaderSize - skip);
    CheckPageType(PageHeader);
}

void TVOZInternalDBDirectAccessFile::CheckPageType(const uint8_t* PageHeader) const {
    const uint16_t type = rtl::LoadU16(PageHeader + diskpage::PageType);
    if (type != FPageTypeID) throw EVOZException::Fmt(err::E20155, int32_t(type), int32_t(FPageTypeID));
}

// Checks the header and walks as many pages as the stored size needs, filling FFilePages and
// FFileSize; it returns the stored size. The start page's header comes from the combined read, and
// other pages are read with byte 0 skipped.
int32_t TVOZInternalDBDirectAccessFile::ReadPageList() {
    CheckOpened("GetSize");
    if (!IsChainPageNo(LPageManager, FStartPageNo)) throw EVOZException::Fmt(err::E20296, FStartPageNo, FStartPageNo);
    // The start page's header and the file's header behind it come in one
    // read. Byte 0 of every page of the file may be locked by another
    // process: no read takes it.
    uint8_t start[diskpage::HeaderSize + internalfile::HeaderSize] = {};
    LPageManager->ReadPageRegion(start + 1, FStartPageNo, 1, sizeof start - 1);
    const int32_t stored = StoredSizeOf(start + diskpage::HeaderSize);
    FFileSize = stored;
    FFilePages.SetSize(0);
    const int32_t pageCount = GetPageCountForDataSize(FFileSize, LPageManager->PageDataSize());
    std::vector<int32_t> visited{FStartPageNo};
    int32_t pageNo = FStartPageNo;
    for (int32_t i = 0; i < pageCount; ++i) {
        int32_t next = -1;
        if (i == 0) {
            // The combined buffer begins with the start page's header, so its type and link are
            // taken from it without another read.
            CheckPageType(start);
            next = LinkOf(pageNo, start, visited);
        } else {
            next = ReadLink(pageNo, true, visited);
        }
        FFilePages.Append(pageNo);
        if (next == -1) {
            if (i == 0) {
                // A start page with no link makes the page's whole data area the file size,
                // whatever the header said: with 100 data bytes per page and a 10-byte header, 90.
                FFileSize = LPageManager->PageDataSize() - internalfile::HeaderSize;
                break;
            }
            // Ending early on a later page throws. A last needed page that still links on is
            // accepted, and the pages after it are not listed.
            if (i + 1 < pageCount) throw EVOZException::Fmt(err::E20296, FStartPageNo, pageNo);
        }
        pageNo = next;
    }
    return stored;
}

// Turns a content offset into a page from FFilePages and an offset within the whole page, adding
// the page header size. FileOffset may equal FFileSize; a position that begins an unlisted page
// gives page -1.
void TVOZInternalDBDirectAccessFile::InternalSeek(int32_t FileOffset, int32_t& PageNo, int32_t& PageOffset) {
    if (FileOffset < 0 || FileOffset > FFileSize) throw EVOZException::Fmt(err::E20159, FFileSize, FileOffset);
    int32_t position = 0, offset = 0;
    GetPageNoAndOffsetForPosition(FileOffset, LPageManager->PageDataSize(), position, offset);
    // The position just past the last byte may begin a page the file does
    // not have: it is no page then.
    PageNo = position < FFilePages.ItemCount ? FFilePages[position] : -1;
    PageOffset = offset + LPageManager->PageHeaderSize();
}

// Unlike InternalSeek, the byte must exist, and PageIndex gives its position in FFilePages.
void TVOZInternalDBDirectAccessFile::Locate(int32_t ByteNo, int32_t& PageNo, int32_t& PageOffset, int32_t& PageIndex) {
    if (ByteNo < 0 || ByteNo >= FFileSize) throw EVOZException::Fmt(err::E20159, FFileSize, ByteNo);
    InternalSeek(ByteNo, PageNo, PageOffset);
    int32_t offset = 0;
    GetPageNoAndOffsetForPosition(ByteNo, LPageManager->PageDataSize(), PageIndex, offset);
    if (PageNo == -1) throw EVOZException::Fmt(err::E20159, FFileSize, ByteNo);
}

// Splits Count bytes from Position into one piece per page, checks each page's header and type,
// and calls DoStep with the page, the offset in the page, the length and the bytes done so far.
// The next page comes from FFilePages, not from a link read now.
template <class Step>
void TVOZInternalDBDirectAccessFile::WalkPages(int32_t Count, int32_t Position, Step&& DoStep) {
    int32_t pageNo = 0, offset = 0, index = 0;
    Locate(Position, pageNo, offset, index);
    int32_t done = 0;
    while (done < Count) {
        // Each page is checked to be one of this file before it is touched.
        uint8_t header[diskpage::HeaderSize] = {};
        ReadPageHeader(pageNo, header, false);
        // With 4096-byte pages, a 32-byte page header and a first offset of 4000, 200 bytes split
        // into 96 on the first page and 104 from offset 32 of the next.
        const int32_t n = std::min<int32_t>(LPageManager->PageSize() - offset, Count - done);
        DoStep(pageNo, static_cast<uint16_t>(offset), static_cast<uint16_t>(n), done);
        done += n;
        offset = LPageManager->PageHeaderSize();
        if (done < Count) {
            if (++index >= FFilePages.ItemCount) throw EVOZException::Fmt(err::E20159, FFileSize, Position + done);
            pageNo = FFilePages[index];
        }
    }
}

void TVOZInternalDBDirectAccessFile::ReadBuffer(void* Buffer, int32_t Count, int32_t Position) {
    CheckOpened("DirectReadBuffer");
    // Zero or a negative Count reads nothing.
    if (Count <= 0) return;
    // A read past the end would leave part of the buffer unread.
    if (Position < 0 || int64_t(Position) + Count > FFileSize)
        throw EVOZException::Fmt(err::E20159, FFileSize, int32_t(std::min<int64_t>(int64_t(Position) + Count, INT32_MAX)));
    uint8_t* out = static_cast<uint8_t*>(Buffer);
    WalkPages(Count, Position, [&](int32_t PageNo, uint16_t Offset, uint16_t Bytes, int32_t Done) {
        LPageManager->ReadPageRegion(out + Done, PageNo, Offset, Bytes);
    });
}

void TVOZInternalDBDirectAccessFile::WriteBuffer(const void* Buffer, int32_t Count, int32_t Position) {
    CheckOpened("DirectWriteBuffer");
    // The bound comes from the stored size read from disk, not from FFileSize, which a one-page
    // file may have set to its whole data area.
    const int32_t size = GetSize();
    if (Position < 0 || Count < 0 || int64_t(Position) + Count > size)
        throw EVOZException::Fmt(err::E20158, size, Position, Count);
    if (Count == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(Buffer);
    WalkPages(Count, Position, [&](int32_t PageNo, uint16_t Offset, uint16_t Bytes, int32_t Done) {
        LPageManager->WritePageRegion(in + Done, PageNo, Offset, Bytes);
    });
}

bool TVOZInternalDBDirectAccessFile::LockByte(int32_t ByteNo) {
    CheckOpened("LockByte");
    int32_t pageNo = 0, offset = 0, index = 0;
    // The offset includes the page header, as InternalSeek adds it.
    Locate(ByteNo, pageNo, offset, index);
    return LPageManager->LockPageByte(pageNo, static_cast<uint16_t>(offset));
}

bool TVOZInternalDBDirectAccessFile::UnlockByte(int32_t ByteNo) {
    CheckOpened("UnlockByte");
    int32_t pageNo = 0, offset = 0, index = 0;
    Locate(ByteNo, pageNo, offset, index);
    return LPageManager->UnlockPageByte(pageNo, static_cast<uint16_t>(offset));
}

bool TVOZInternalDBDirectAccessFile::IsByteLocked(int32_t ByteNo) {
    CheckOpened("IsByteLocked");
    int32_t pageNo = 0, offset = 0, index = 0;
    Locate(ByteNo, pageNo, offset, index);
    return LPageManager->IsPageByteLocked(pageNo, static_cast<uint16_t>(offset));
}

// Splits a byte range into one piece per page and calls DoStep on each, stopping at the first that
// returns false; it returns whether every call returned true. Both ends must be bytes of the file,
// as Locate checks. With 100-byte pages and a 10-byte page header, a range from offset 80 of one
// page to offset 20 of the next gives pieces (80, 20) and (10, 11).
template <class Step>
bool TVOZInternalDBDirectAccessFile::ForEachRegionPiece(int32_t ByteNo, int32_t ByteCount, Step&& DoStep) {
    // Clamped so that ByteNo + ByteCount - 1 cannot overflow.
    const int32_t lastByte = static_cast<int32_t>(std::min<int64_t>(int64_t(ByteNo) + ByteCount - 1, INT32_MAX));
    int32_t firstNo = 0, firstOffset = 0, firstIndex = 0;
    int32_t lastNo = 0, lastOffset = 0, lastIndex = 0;
    Locate(ByteNo, firstNo, firstOffset, firstIndex);
    Locate(lastByte, lastNo, lastOffset, lastIndex);
    if (firstIndex == lastIndex)
        return DoStep(firstNo, static_cast<uint16_t>(firstOffset), static_cast<uint16_t>(lastOffset - firstOffset + 1));
    const int32_t pageSize = LPageManager->PageSize();
    const int32_t dataStart = LPageManager->PageHeaderSize();
    for (int32_t index = firstIndex; index <= lastIndex; ++index) {
        const int32_t from = index == firstIndex ? firstOffset : dataStart;
        const int32_t to = index == lastIndex ? lastOffset : pageSize - 1;
        if (!DoStep(FFilePages[index], static_cast<uint16_t>(from), static_cast<uint16_t>(to - from + 1)))
            return false;
    }
    return true;
}

bool TVOZInternalDBDirectAccessFile::IsRegionLocked(int32_t ByteNo, int32_t ByteCount) {
    CheckOpened("IsRegionLocked");
    if (ByteCount <= 0) return false;
    // True once any piece is reported locked; the walk stops at that piece.
    return !ForEachRegionPiece(ByteNo, ByteCount, [&](int32_t PageNo, uint16_t Offset, uint16_t Count) {
        return !LPageManager->IsPageRegionLocked(PageNo, Offset, Count);
    });
}

bool TVOZInternalDBDirectAccessFile::LockRegion(int32_t ByteNo, int32_t ByteCount) {
    CheckOpened("LockRegion");
    if (ByteCount <= 0) return true;
    std::vector<std::tuple<int32_t, uint16_t, uint16_t>> taken;
    const bool all = ForEachRegionPiece(ByteNo, ByteCount, [&](int32_t PageNo, uint16_t Offset, uint16_t Count) {
        // Pieces are taken in order, and each granted piece is remembered.
        if (!LPageManager->LockPageByte(PageNo, Offset, Count)) return false;
        taken.emplace_back(PageNo, Offset, Count);
        return true;
    });
    // All or nothing: when one piece is refused, the pieces already granted are unlocked again.
    if (!all)
        for (const auto& [pageNo, offset, count] : taken) LPageManager->UnlockPageByte(pageNo, offset, count);
    return all;
}

bool TVOZInternalDBDirectAccessFile::UnlockRegion(int32_t ByteNo, int32_t ByteCount) {
    CheckOpened("UnlockRegion");
    if (ByteCount <= 0) return true;
    // Every piece is given back even when one is refused.
    bool all = true;
    ForEachRegionPiece(ByteNo, ByteCount, [&](int32_t PageNo, uint16_t Offset, uint16_t Count) {
        // The unlock comes before && all, so it runs for every piece even after a refusal.
        all = LPageManager->UnlockPageByte(PageNo, Offset, Count) && all;
        return true;
    });
    return all;
}

// Locks byte 0 of the start page, the byte that ReadPageList and ReadLink avoid reading.
bool TVOZInternalDBDirectAccessFile::LockFile() {
    CheckOpened("LockFile");
    return LPageManager->LockPageByte(FStartPageNo, 0);
}

bool TVOZInternalDBDirectAccessFile::UnlockFile() {
    CheckOpened("UnlockFile");
    return LPageManager->UnlockPageByte(FStartPageNo, 0);
}

}  // namespace voz
