// What the internal files keep between opens of a database file
// (VOZKeptInternalFiles.h): the stamp of the state a read sees, the take
// (checked against an ordinary read in debug builds) and the fill.
//
// The boundary of what is kept: the plain contents an open reads into
// memory anyway (the system directory, the table list, a table's
// definitions and counters) and the page lists of the fixed-size files.
// Never a key, a password, or a page of a table's records.
#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/disk/VOZInternalFiles.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZInternalDBTransactedAccessFile

std::optional<TVOZKeptFileStamp> TVOZInternalDBTransactedAccessFile::KeptStamp(int32_t SessionID) const {
    if (!KeptInternalFiles()) return std::nullopt;
    std::optional<TVOZKeptFileStamp> stamp = LPageManager->KeptState(SessionID);
    if (stamp) {
        stamp->StartPageNo = FStartPageNo;
        stamp->PageType = FPageTypeID;
    }
    return stamp;
}

std::shared_ptr<const TVOZKeptFile> TVOZInternalDBTransactedAccessFile::TakeKept(
    int32_t SessionID, bool SynchronizeAllowed, const std::optional<TVOZKeptFileStamp>& Stamp,
    std::shared_ptr<const TVOZKeptParse>* Parse) {
    if (Parse) Parse->reset();
    if (!Stamp) return nullptr;
    std::shared_ptr<const TVOZKeptFile> kept = KeptInternalFiles()->Take(*Stamp, Parse);
    if (!kept) return nullptr;
#ifndef NDEBUG
    {
        // The stamp names the committed state: the file, read the ordinary
        // way, holds exactly what was kept.
        const TStoredSizes sizes = StoredSizes(SessionID, SynchronizeAllowed);
        assert(sizes.Stored == kept->Stored && sizes.Plain == kept->Plain && sizes.Algorithm == kept->Algorithm);
        assert(ReadWhole(SessionID, SynchronizeAllowed, sizes) == kept->Bytes);
    }
#else
    (void)SessionID;
    (void)SynchronizeAllowed;
#endif
    return kept;
}

void TVOZInternalDBTransactedAccessFile::FillKept(const std::optional<TVOZKeptFileStamp>& Stamp,
                                                  const TStoredSizes& Sizes, const void* Content, int32_t Count) {
    if (!Stamp || Count != std::max(Sizes.Plain, 0)) return;
    // What is kept is the plain content the open holds in memory anyway (a
    // table's definitions and counters, the lists): never a key, nor a page.
    TVOZKeptFile kept;
    kept.Stored = Sizes.Stored;
    kept.Plain = Sizes.Plain;
    kept.Algorithm = Sizes.Algorithm;
    const auto* bytes = static_cast<const uint8_t*>(Content);
    if (Count > 0) kept.Bytes.assign(bytes, bytes + Count);
    KeptInternalFiles()->Fill(*Stamp, std::move(kept));
}

std::vector<uint8_t> TVOZInternalDBTransactedAccessFile::ReadAllOrParse(int32_t SessionID, bool SynchronizeAllowed,
                                                                       std::shared_ptr<const TVOZKeptParse>& Parse,
                                                                       std::optional<TVOZKeptFileStamp>& Stamp) {
    CheckOpened("ReadFile");
    Stamp = KeptStamp(SessionID);
    if (const auto kept = TakeKept(SessionID, SynchronizeAllowed, Stamp, &Parse)) {
#ifdef NDEBUG
        if (Parse) return {};
#endif
        return kept->Bytes;
    }
    const TStoredSizes sizes = StoredSizes(SessionID, SynchronizeAllowed);
    std::vector<uint8_t> bytes = ReadWhole(SessionID, SynchronizeAllowed, sizes);
    FillKept(Stamp, sizes, bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

void TVOZInternalDBTransactedAccessFile::KeepParse(const std::optional<TVOZKeptFileStamp>& Stamp,
                                                   const std::vector<uint8_t>& Content,
                                                   std::shared_ptr<const TVOZKeptParse> Parse) {
    if (!Stamp || !KeptInternalFiles()) return;
    KeptInternalFiles()->KeepParse(*Stamp, Content, std::move(Parse));
}

// ---------------------------------------------------------------------------
// TVOZInternalDBDirectAccessFile

std::optional<TVOZKeptFileStamp> TVOZInternalDBDirectAccessFile::KeptStamp() const {
    // Its pages and size are set by the commit that made it, a commit of
    // the system session, which makes and writes these files; its content,
    // written in place, is never kept.
    if (!KeptInternalFiles() || FStartPageNo == -1) return std::nullopt;
    std::optional<TVOZKeptFileStamp> stamp = LPageManager->KeptState(SYSTEM_SESSION_ID);
    if (stamp) {
        stamp->StartPageNo = FStartPageNo;
        stamp->PageType = FPageTypeID;
    }
    return stamp;
}

std::optional<int32_t> TVOZInternalDBDirectAccessFile::TakeKept(const std::optional<TVOZKeptFileStamp>& Stamp) {
    if (!Stamp) return std::nullopt;
    const std::shared_ptr<const TVOZKeptFile> kept = KeptInternalFiles()->Take(*Stamp);
    if (!kept) return std::nullopt;
#ifndef NDEBUG
    {
        // The stamp names the committed state: the file holds what was kept.
        const int32_t stored = ReadPageList();
        assert(stored == kept->Stored && FFileSize == kept->Plain);
        const int32_t* pages = FFilePages.Items.data();
        assert(std::equal(kept->Pages.begin(), kept->Pages.end(), pages, pages + FFilePages.ItemCount));
    }
#endif
    FFileSize = kept->Plain;
    // Sized once for the whole list: appended a page at a time, the array
    // would grow (and take memory) again and again at every open.
    FFilePages.SetSize(0);
    FFilePages.SetSize(static_cast<int32_t>(kept->Pages.size()));
    std::copy(kept->Pages.begin(), kept->Pages.end(), FFilePages.Items.begin());
    return kept->Stored;
}

void TVOZInternalDBDirectAccessFile::FillKept(const std::optional<TVOZKeptFileStamp>& Stamp, int32_t Stored) {
    if (!Stamp) return;
    TVOZKeptFile kept;
    kept.Stored = Stored;
    kept.Plain = FFileSize;
    const int32_t* pages = FFilePages.Items.data();
    kept.Pages.assign(pages, pages + FFilePages.ItemCount);
    KeptInternalFiles()->Fill(*Stamp, std::move(kept));
}

}  // namespace voz
