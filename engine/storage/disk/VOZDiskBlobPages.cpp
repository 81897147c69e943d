// Stored BLOB values on pages: small values packed on shared pages found
// through the BLOB page index, large values on pages of their own with a
// page list. Every count, size and page number read from a page is checked
// before it is used.
#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/disk/VOZDiskBlobManager.h"
#include "engine/storage/disk/VOZDiskRecordManager.h"
#include "engine/storage/disk/VOZSmallBlobPage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {
// Marks a large value in a BLOB id; MarkPage also writes it into the header of each large value's
// page, and InternalDeleteLargeBlob checks for it there.
constexpr uint16_t LargeItemNo = 0xFFFF;
// The value number that may also stand for a large value in old records.
constexpr uint16_t AmbiguousItemNo = 255;
}  // namespace

// Picks the write path. The limit depends on the page data size, so the same byte count can be
// small in one file and large in a file with smaller pages.
bool TVOZDiskBlobManager::IsSmallBlob(int64_t BlobSize) const {
    return IsSmallBlobSize(BlobSize, LPageManager->PageDataSize());
}

bool TVOZDiskBlobManager::PageNoInFile(int32_t PageNo) { return LPageManager->PageNoInStorage(PageNo); }

// The ObjectID lets the small-BLOB delete check that the page is this table's. A large value's
// pages also get (header page, FFFF hex) as record id, so a delete frees only pages that name its
// own header. Pages are set dirty so that these header fields get written.
void TVOZDiskBlobManager::MarkPage(TVOZPage* Page, int32_t LargeHeaderPageNo) const {
    uint8_t* h = Page->PageHeader();
    rtl::StoreLE<int32_t>(h + diskpage::ObjectID, LRecordManager->TableID());
    if (LargeHeaderPageNo > 0) {
        rtl::StoreLE<int32_t>(h + diskpage::RecordIDPageNo, LargeHeaderPageNo);
        rtl::StoreU16(h + diskpage::RecordIDPageItemNo, LargeItemNo);
    }
    Page->SetIsDirty(true);
}

// PageItemID receives the id of the new stored value: (page, value number) from the small-BLOB
// page, or (header page, FFFF hex).
void TVOZDiskBlobManager::InternalWriteBlob(int32_t SessionID, const TVOZDiskBLOBCache& BlobCache,
                                            TVOZPageItemID& PageItemID) {
    if (IsSmallBlob(BlobCache.BlobSize))
        InternalWriteSmallBlob(SessionID, BlobCache, PageItemID);
    else
        InternalWriteLargeBlob(SessionID, BlobCache, PageItemID);
}

void TVOZDiskBlobManager::InternalWriteSmallBlob(int32_t SessionID, const TVOZDiskBLOBCache& BlobCache,
                                                 TVOZPageItemID& PageItemID) {
    // The value takes its bytes plus a per-value header on the page, and the index is charged the
    // same sum. For a 100-byte value, need is 100 + HeaderSize.
    const int32_t need = static_cast<int32_t>(BlobCache.BlobSize) + blobpage::HeaderSize;
    int32_t pageNo = 0;
    TVOZPageHandle page;
    // The index names a page with room for need. When none has room, a new page is marked with
    // header page 0, which makes it a small-BLOB page.
    if (FBlobPageIndex->FindPageForNewBlob(SessionID, need, pageNo)) {
        page = LPageManager->GetPage(SessionID, pageNo, ptTableBlob, true);
    } else {
        page = LPageManager->AddPage(SessionID, ptTableBlob);
        MarkPage(page.Page(), 0);
        pageNo = page->PageNo();
    }
    TVOZSmallBlobPage view(page.Page());
    const int32_t end = view.EndOfBlobs();
    // Checks the page's own end of data against the index's answer before adding, so a stale index
    // raises E20290 instead of writing past the page data. The message carries the page's value
    // count, end, need, page size and the index's allocated space.
    if (end + need > page->PageDataSize())
        throw EVOZException::Fmt(err::E20290, view.GetBlobCount(), end, need, page->PageDataSize(),
                                 FBlobPageIndex->GetBlobPageAllocatedSpace(SessionID, pageNo));
    view.AddBlob(BlobCache, PageItemID);
    page.Reset();
    // Keeps the index equal to the bytes allocated on the page; InternalDeleteSmallBlob subtracts
    // what the page reports as freed.
    FBlobPageIndex->AddBlob(SessionID, need, pageNo);
}

void TVOZDiskBlobManager::InternalWriteLargeBlob(int32_t SessionID, const TVOZDiskBLOBCache& BlobCache,
                                                 TVOZPageItemID& PageItemID) {
    const int32_t pds = LPageManager->PageDataSize();
    TVOZLargeBlobLayout layout;
    // PlanLargeBlob gives the data and list page counts and the list's start offset;
    // ReadLargeBlobInfo later recomputes this layout and demands an exact match.
    if (!PlanLargeBlob(BlobCache.BlobSize, pds, layout)) throw EVOZException(err::E20248);
    TVOZDiskBLOBHeader header;
    header.NumBlocks = BlobCache.NumBlocks;
    header.BlobSize = BlobCache.BlobSize;
    header.UncompressedSize = BlobCache.UncompressedSize;

    // The header page, with the first stored bytes.
    std::vector<int32_t> dataPages;
    TVOZPageHandle last = LPageManager->AddPage(SessionID, ptTableBlob);
    const int32_t headerPageNo = last->PageNo();
    MarkPage(last.Page(), headerPageNo);
    header.SaveTo(last->PageData() + blobpage::LargeHeader);
    const uint8_t* src = BlobCache.BlobData.get();
    int64_t left = BlobCache.BlobSize;
    // The header page holds the header, the link and then data from LargeData, so its first piece
    // is at most pds - LargeData bytes. Each later page is filled from offset 0 with up to pds
    // bytes.
    int32_t piece = static_cast<int32_t>(std::min<int64_t>(left, pds - blobpage::LargeData));
    std::memcpy(last->PageData() + blobpage::LargeData, src, static_cast<size_t>(piece));
    src += piece;
    left -= piece;
    // end is the count of bytes used on the last data page; the page list starts there.
    int32_t end = blobpage::LargeData + piece;
    dataPages.push_back(headerPageNo);
    while (left > 0) {
        last = LPageManager->AddPage(SessionID, ptTableBlob);
        MarkPage(last.Page(), headerPageNo);
        piece = static_cast<int32_t>(std::min<int64_t>(left, pds));
        std::memcpy(last->PageData(), src, static_cast<size_t>(piece));
        src += piece;
        left -= piece;
        end = piece;
        dataPages.push_back(last->PageNo());
    }

    // The page list, in the last data page when a byte is free there.
    if (end >= pds) {
        last = LPageManager->AddPage(SessionID, ptTableBlob);
        MarkPage(last.Page(), headerPageNo);
        end = 0;
    }
    // The link names the page and offset of the first list entry and the number of data pages,
    // header page included.
    TVOZPageListLink link{last->PageNo(), static_cast<uint16_t>(end), static_cast<int32_t>(dataPages.size())};
    size_t next = 0;
    int32_t offset = end;
    // Fills list entries from offset until the page is full, then chains a new list page through
    // the NextPageNo field of the previous page's header. The loop ends as soon as every data page
    // number has been written.
    for (;;) {
        const int32_t fit = PageListEntriesFrom(offset, pds);
        for (int32_t i = 0; i < fit && next < dataPages.size(); ++i, ++next)
            rtl::StoreLE<int32_t>(last->PageData() + offset + i * blobpage::PageListEntrySize, dataPages[next]);
        last->SetIsDirty(true);
        if (next >= dataPages.size()) break;
        TVOZPageHandle more = LPageManager->AddPage(SessionID, ptTableBlob);
        MarkPage(more.Page(), headerPageNo);
        rtl::StoreLE<int32_t>(last->PageHeader() + diskpage::NextPageNo, more->PageNo());
        last = std::move(more);
        offset = 0;
    }
    // The handle is released before the header page is fetched again; for a value whose data and
    // list fit on the header page, last is that same page.
    last.Reset();

    TVOZPageHandle head = LPageManager->GetPage(SessionID, headerPageNo, ptTableBlob, true);
    // The link is written after the whole list is in place.
    link.SaveTo(head->PageData() + blobpage::LargeLink);
    head->SetIsDirty(true);
    PageItemID = {headerPageNo, LargeItemNo};
}

void TVOZDiskBlobManager::ReadLargeBlobInfo(int32_t SessionID, int32_t HeaderPageNo, LargeBlobInfo& Info) {
    const int32_t pds = LPageManager->PageDataSize();
    // Every failed check reports the header page number, not the page where the damage was found.
    auto corrupt = [&](int32_t PageNo) { return EVOZException::Fmt(err::E20188, PageNo); };
    if (!PageNoInFile(HeaderPageNo)) throw corrupt(HeaderPageNo);
    {
        TVOZPageHandle head = LPageManager->GetPage(SessionID, HeaderPageNo, ptTableBlob, true);
        Info.Header = TVOZDiskBLOBHeader::LoadFrom(head->PageData() + blobpage::LargeHeader);
        Info.Link = TVOZPageListLink::LoadFrom(head->PageData() + blobpage::LargeLink);
    }
    TVOZLargeBlobLayout layout;
    // The link must describe exactly the pages a value of this size takes.
    if (Info.Header.BlobSize < 0 || Info.Header.NumBlocks < 0 || Info.Header.UncompressedSize < 0 ||
        !PlanLargeBlob(Info.Header.BlobSize, pds, layout) || Info.Link.PageCount != layout.DataPageCount ||
        Info.Link.PageOffset != layout.ListStartOffset || !PageNoInFile(Info.Link.PageNo))
        throw corrupt(HeaderPageNo);
    Info.DataPages.clear();
    Info.ListPages.clear();
    int32_t listPage = Info.Link.PageNo;
    int32_t offset = Info.Link.PageOffset;
    // Walks the list chain until it has PageCount data page numbers. Each page number is checked
    // against the file, and the count of list pages against the layout, so a cycle in NextPageNo
    // ends in E20188 instead of looping.
    while (static_cast<int32_t>(Info.DataPages.size()) < Info.Link.PageCount) {
        // A list longer than the layout allows is a loop or a damaged link.
        if (!PageNoInFile(listPage) || static_cast<int32_t>(Info.ListPages.size()) > layout.ListPageCount)
            throw corrupt(HeaderPageNo);
        TVOZPageHandle page = LPageManager->GetPage(SessionID, listPage, ptTableBlob, true);
        Info.ListPages.push_back(listPage);
        const int32_t missing = Info.Link.PageCount - static_cast<int32_t>(Info.DataPages.size());
        // Takes only the entries still missing, so bytes after the last entry on the final list
        // page are never read.
        const int32_t take = std::min(PageListEntriesFrom(offset, pds), missing);
        for (int32_t i = 0; i < take; ++i) {
            const int32_t no = rtl::LoadI32(page->PageData() + offset + i * blobpage::PageListEntrySize);
            if (!PageNoInFile(no)) throw corrupt(HeaderPageNo);
            Info.DataPages.push_back(no);
        }
        listPage = rtl::LoadI32(page->PageHeader() + diskpage::NextPageNo);
        offset = 0;
    }
    // The writer always lists the header page first; any other first entry is damage.
    if (Info.DataPages.front() != HeaderPageNo) throw corrupt(HeaderPageNo);
}

void TVOZDiskBlobManager::InternalReadLargeBlob(int32_t SessionID, TVOZDiskBLOBCache& BlobCache,
                                                const TVOZPageItemID& PageItemID) {
    LargeBlobInfo info;
    ReadLargeBlobInfo(SessionID, PageItemID.PageNo, info);
    const int32_t pds = LPageManager->PageDataSize();
    // Pages are read into a local entry, and BlobCache receives it through TakeFrom only after
    // every page was read. A failure partway leaves the caller's entry as it was.
    TVOZDiskBLOBCache read;
    read.NumBlocks = info.Header.NumBlocks;
    read.UncompressedSize = info.Header.UncompressedSize;
    read.SetData(nullptr, info.Header.BlobSize);
    uint8_t* dst = read.BlobData.get();
    int64_t left = info.Header.BlobSize;
    for (size_t i = 0; i < info.DataPages.size() && left > 0; ++i) {
        TVOZPageHandle page = LPageManager->GetPage(SessionID, info.DataPages[i], ptTableBlob, true);
        // Mirrors the write layout: data starts at LargeData on the header page and at 0 on each
        // later page.
        const int32_t from = i == 0 ? blobpage::LargeData : 0;
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(left, pds - from));
        std::memcpy(dst, page->PageData() + from, static_cast<size_t>(piece));
        dst += piece;
        left -= piece;
    }
    BlobCache.TakeFrom(read);
}

void TVOZDiskBlobManager::InternalReadSmallBlob(int32_t SessionID, TVOZDiskBLOBCache& BlobCache,
                                                const TVOZPageItemID& PageItemID) {
    TVOZPageHandle page = LPageManager->GetPage(SessionID, PageItemID.PageNo, ptTableBlob, true);
    // A record that names a value its page does not hold is damaged: say
    // so rather than hand out an empty value as if all were well.
    if (!TVOZSmallBlobPage(page.Page()).ReadBlob(BlobCache, PageItemID))
        throw EVOZException::Fmt(err::E20173, PageItemID.PageNo, PageItemID.PageItemNo);
}

// Reads the page as a large header and accepts it when BlobSize lies strictly between
// (PageCount-2)*pds and PageCount*pds. With PageCount 3 and pds 4096, a size between 4096 and
// 12288 counts as large. A page outside the file, or any exception, gives false.
bool TVOZDiskBlobManager::IsProbablyLargeBlob(int32_t SessionID, const TVOZPageItemID& PageItemID) {
    try {
        if (!PageNoInFile(PageItemID.PageNo)) return false;
        TVOZPageHandle head = LPageManager->GetPage(SessionID, PageItemID.PageNo, ptTableBlob, true);
        const TVOZDiskBLOBHeader h = TVOZDiskBLOBHeader::LoadFrom(head->PageData() + blobpage::LargeHeader);
        const TVOZPageListLink l = TVOZPageListLink::LoadFrom(head->PageData() + blobpage::LargeLink);
        const int64_t pds = LPageManager->PageDataSize();
        return (int64_t{l.PageCount} - 2) * pds < h.BlobSize && h.BlobSize < int64_t{l.PageCount} * pds;
    } catch (const std::exception&) {
        return false;
    }
}

// Value number 255 can be either kind. The likelier kind is tried first and its exception is
// dropped. The other kind is then tried, and an error from that second try reaches the caller.
void TVOZDiskBlobManager::InternalReadBlob(int32_t SessionID, TVOZDiskBLOBCache& BlobCache,
                                           const TVOZPageItemID& PageItemID) {
    if (PageItemID.PageItemNo == LargeItemNo) return InternalReadLargeBlob(SessionID, BlobCache, PageItemID);
    if (PageItemID.PageItemNo != AmbiguousItemNo) return InternalReadSmallBlob(SessionID, BlobCache, PageItemID);
    const bool large = IsProbablyLargeBlob(SessionID, PageItemID);
    try {
        return large ? InternalReadLargeBlob(SessionID, BlobCache, PageItemID)
                     : InternalReadSmallBlob(SessionID, BlobCache, PageItemID);
    } catch (const std::exception&) {
    }
    return large ? InternalReadSmallBlob(SessionID, BlobCache, PageItemID)
                 : InternalReadLargeBlob(SessionID, BlobCache, PageItemID);
}

void TVOZDiskBlobManager::InternalDeleteSmallBlob(int32_t SessionID, TVOZPageItemID& PageItemID) {
    TVOZPageHandle page = LPageManager->GetPage(SessionID, PageItemID.PageNo, ptTableBlob, true);
    // A page without this table's id is not touched: E20188.
    if (rtl::LoadI32(page->PageHeader() + diskpage::ObjectID) != LRecordManager->TableID())
        throw EVOZException::Fmt(err::E20188, PageItemID.PageNo);
    TVOZSmallBlobPage view(page.Page());
    int32_t freed = 0;
    view.DeleteBlob(PageItemID, freed);
    // A page whose last value was deleted is removed from the file, but still gets its entry in
    // the index updated below.
    if (view.GetBlobCount() == 0) LPageManager->RemovePage(SessionID, PageItemID.PageNo);
    page.Reset();
    FBlobPageIndex->DeleteBlob(SessionID, freed, PageItemID.PageNo);
}

void TVOZDiskBlobManager::InternalDeleteLargeBlob(int32_t SessionID, TVOZPageItemID& PageItemID) {
    LargeBlobInfo info;
    ReadLargeBlobInfo(SessionID, PageItemID.PageNo, info);
    // Every page is checked before the first is freed: a damaged list must
    // not free pages of another value, another table or the file itself.
    std::set<int32_t> pages(info.DataPages.begin(), info.DataPages.end());
    if (pages.size() != info.DataPages.size()) throw EVOZException::Fmt(err::E20184, info.DataPages.front(), PageItemID.PageNo);
    for (int32_t no : info.ListPages)
        if (no != info.DataPages.back() && !pages.insert(no).second)
            throw EVOZException::Fmt(err::E20184, no, PageItemID.PageNo);
    for (int32_t no : pages) {
        // Read as ptAnyPage so that its real type can be compared below.
        TVOZPageHandle page = LPageManager->GetPage(SessionID, no, ptAnyPage, true);
        const uint8_t* h = page->PageHeader();
        // Each page must carry the marks that MarkPage gave this value: the blob page type, this
        // table's id and (header page, FFFF hex). Otherwise the delete stops with E20184 before
        // any page is freed.
        if (page->HeaderPageType() != ptTableBlob ||
            rtl::LoadI32(h + diskpage::ObjectID) != LRecordManager->TableID() ||
            rtl::LoadI32(h + diskpage::RecordIDPageNo) != PageItemID.PageNo ||
            rtl::LoadU16(h + diskpage::RecordIDPageItemNo) != LargeItemNo)
            throw EVOZException::Fmt(err::E20184, no, PageItemID.PageNo);
    }
    for (int32_t no : pages) LPageManager->RemovePage(SessionID, no);
}

void TVOZDiskBlobManager::InternalDeleteBlob(int32_t SessionID, TVOZPageItemID& PageItemID) {
    if (PageItemID.PageItemNo == LargeItemNo) {
        InternalDeleteLargeBlob(SessionID, PageItemID);
    } else if (PageItemID.PageItemNo != AmbiguousItemNo) {
        InternalDeleteSmallBlob(SessionID, PageItemID);
    } else {
        // Same order as InternalReadBlob: the likelier kind is tried first, and only an error from
        // the second kind reaches the caller.
        const bool large = IsProbablyLargeBlob(SessionID, PageItemID);
        bool done = false;
        try {
            large ? InternalDeleteLargeBlob(SessionID, PageItemID) : InternalDeleteSmallBlob(SessionID, PageItemID);
            done = true;
        } catch (const std::exception&) {
        }
        if (!done)
            large ? InternalDeleteSmallBlob(SessionID, PageItemID) : InternalDeleteLargeBlob(SessionID, PageItemID);
    }
    // Reached only after a delete succeeded. A PageNo of -1 is the "no stored value" form, so the
    // caller's id no longer names freed pages.
    PageItemID = {-1, LargeItemNo};
}

}  // namespace voz
