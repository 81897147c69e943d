#include "engine/storage/disk/VOZDiskRecordManager.h"

#include <cassert>
#include <cstring>
#include <exception>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/disk/VOZSmallRecordPage.h"
#include "engine/storage/format/VOZRecordPageLayout.h"
#include "platform/rtl/Endian.h"

namespace voz {

void TVOZDiskRecordManager::TempBufferFree::operator()(uint8_t* p) const noexcept {
    try {
        MemoryManager().FreeAndNillMem(p);
    } catch (...) {
        // A damaged guard of our own buffer: nothing useful to do in a destructor.
    }
}

TVOZDiskRecordManager::TVOZDiskRecordManager(TVOZPageManager* PageManager, const TVOZFieldDefs* FieldDefs,
                                             int32_t TableID)
    : FRecordPageIndex(std::make_unique<TVOZBTreeRecordPageIndex>(PageManager)),
      LPageManager(PageManager),
      LDiskPageManager(dynamic_cast<TVOZDiskPageManager*>(PageManager)),
      LFieldDefs(FieldDefs),
      FTableID(TableID) {}

TVOZDiskRecordManager::~TVOZDiskRecordManager() = default;

void TVOZDiskRecordManager::Init(int32_t RecordBufferSize, int32_t DiskRecordBufferSize, int32_t FieldCount) {
    const int32_t n = recordpage::MaxRecordsOnPage(LPageManager->PageDataSize(), DiskRecordBufferSize);
    if (n == 0) throw EVOZException(err::E20174);
    FTempDiskRecordBuffer.reset(static_cast<uint8_t*>(MemoryManager().AllocMem(DiskRecordBufferSize)));
    FRecordBufferSize = RecordBufferSize;
    FDiskRecordBufferSize = DiskRecordBufferSize;
    FMaxRecordsOnPage = n;
    FRecordPageIndex->SetMaxRecordsOnPage(n);
    FRecordCount = 0;
    SetTableState(0);
    FLastAutoIncValues.assign(static_cast<size_t>(FieldCount > 0 ? FieldCount : 0), 0);
}

void TVOZDiskRecordManager::CheckInitialised() const {
    // Using the manager before Init is a programmer's error, not a bad file.
    assert(FTempDiskRecordBuffer && FMaxRecordsOnPage > 0);
}

TVOZSmallRecordPage TVOZDiskRecordManager::View(TVOZPage* Page) const {
    return TVOZSmallRecordPage(Page, FMaxRecordsOnPage, FDiskRecordBufferSize);
}

void TVOZDiskRecordManager::LoadMostUpdated(const uint8_t* Buf, int32_t& Offset) {
    SetTableState(rtl::LoadI32(Buf + Offset));
    FRecordCount = static_cast<int64_t>(rtl::LoadU32(Buf + Offset + 4));
    Offset += 8;
}

void TVOZDiskRecordManager::SaveMostUpdated(uint8_t* Buf, int32_t& Offset) const {
    rtl::StoreLE<int32_t>(Buf + Offset, TableState());
    rtl::StoreLE<uint32_t>(Buf + Offset + 4, static_cast<uint32_t>(FRecordCount));
    Offset += 8;
}

void TVOZDiskRecordManager::LoadMetadata(rtl::TStream& Stream) {
    uint8_t b[4];
    LoadDataFromStream(b, 4, Stream, err::E20154.Code);
    FRecordPageIndex->OpenIndex(rtl::LoadI32(b));
}

void TVOZDiskRecordManager::SaveMetadata(rtl::TStream& Stream) const {
    uint8_t b[4];
    rtl::StoreLE<int32_t>(b, FRecordPageIndex->RootPageNo());
    SaveDataToStream(b, 4, Stream, err::E20163.Code);
}

void TVOZDiskRecordManager::CreateRecordPageIndex() { FRecordPageIndex->CreateIndex(SYSTEM_SESSION_ID); }

bool TVOZDiskRecordManager::AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) {
    CheckInitialised();
    // A failure raises its own error (a page the file cannot give, a page
    // that does not read): the caller undoes the change either way, and a
    // bare "not added" would hide what went wrong. Nothing but the record
    // page changes before the count is raised where the index lists it.
    // The place's one capture besides this: small enough to be held
    // without a block of its own.
    struct {
        int32_t SessionID;
        const uint8_t* RecordBuffer;
        TVOZPageItemID ID;
    } add{SessionID, RecordBuffer, {}};
    FRecordPageIndex->AddRecordWhereRoom(SessionID, [this, &add](int32_t found) {
        TVOZPageHandle page;
        if (found != -1) {
            page = LPageManager->LendRecalled(FAddPage, add.SessionID, found, ptTableRecord);
            if (!page) page = LPageManager->GetPage(add.SessionID, found, ptTableRecord, true);
        } else {
            page = LPageManager->AddPage(add.SessionID, ptTableRecord);
            rtl::StoreLE<int32_t>(page->PageHeader() + diskpage::ObjectID, FTableID);
        }
        // The record goes into its slot in its disk form at once: the
        // conversion writes every byte of the slot and cannot fail.
        MemRecordBufferToDiskRecordBuffer(*LFieldDefs, add.RecordBuffer, View(page.Page()).AddRecordInPlace(add.ID),
                                          FDiskRecordBufferSize);
        FAddPage = LPageManager->Remember(add.SessionID, page.Page());
        return page->PageNo();
    });
    // Only now that the page and its index agree does the table count it.
    RecordID = add.ID;
    ++FRecordCount;
    IncTableState();
    return true;
}

bool TVOZDiskRecordManager::UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer,
                                         const TVOZPageItemID& RecordID) {
    CheckInitialised();
    TVOZPageHandle page = LPageManager->GetPage(SessionID, RecordID.PageNo, ptTableRecord, true);
    // A record id of another table's page names no record of this one.
    if (!IsRecordPageValid(page.Page())) return false;
    MemRecordBufferToDiskRecordBuffer(*LFieldDefs, RecordBuffer, FTempDiskRecordBuffer.get(), FDiskRecordBufferSize);
    if (!View(page.Page()).UpdateRecord(FTempDiskRecordBuffer.get(), RecordID)) return false;
    IncTableState();
    return true;
}

bool TVOZDiskRecordManager::DeleteRecord(int32_t SessionID, TVOZPageItemID& RecordID) {
    CheckInitialised();
    TVOZPageHandle page = LPageManager->GetPage(SessionID, RecordID.PageNo, ptTableRecord, true);
    if (!IsRecordPageValid(page.Page())) return false;
    TVOZSmallRecordPage view = View(page.Page());
    if (!view.DeleteRecord(RecordID)) return false;
    const int64_t left = view.GetRecordCount();
    // An emptied page leaves the table while it is still held.
    if (left == 0) LPageManager->RemovePage(SessionID, RecordID.PageNo);
    page.Reset();
    FRecordPageIndex->DeleteRecord(SessionID, RecordID.PageNo, static_cast<int32_t>(left));
    --FRecordCount;
    IncTableState();
    return true;
}

int32_t TVOZDiskRecordManager::CompareRecordID(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) {
    if (RecordID1.PageNo != RecordID2.PageNo) return RecordID1.PageNo < RecordID2.PageNo ? -1 : 1;
    if (RecordID1.PageItemNo != RecordID2.PageItemNo) return RecordID1.PageItemNo < RecordID2.PageItemNo ? -1 : 1;
    return 0;
}

int64_t TVOZDiskRecordManager::GetApproximateRecNo(int32_t, const TVOZPageItemID&) { return FRecordCount / 2; }

void TVOZDiskRecordManager::SetRecNo(int32_t SessionID, TVOZPageItemID& RecordID, int64_t RecNo) {
    CheckInitialised();
    int32_t pageNo = 0, rank = 0;
    FRecordPageIndex->GetRecordByRecNo(SessionID, RecNo - 1, pageNo, rank);
    TVOZPageHandle page = LPageManager->GetPage(SessionID, pageNo, ptTableRecord, true);
    View(page.Page()).GetRecordID(rank, RecordID);
}

void TVOZDiskRecordManager::GetRecNo(int32_t SessionID, const TVOZPageItemID& RecordID, int64_t& RecNo) {
    CheckInitialised();
    int32_t rank = 0;
    {
        TVOZPageHandle page = LPageManager->GetPage(SessionID, RecordID.PageNo, ptTableRecord, true);
        View(page.Page()).GetRecNoOnPage(RecordID, rank);
    }
    int64_t n = 0;
    FRecordPageIndex->GetRecNoByRecord(SessionID, RecordID.PageNo, rank, n);
    RecNo = n + 1;
}

void TVOZDiskRecordManager::Empty(int32_t SessionID) {
    std::vector<int32_t> pages;
    int32_t pageNo = 0;
    for (bool more = FRecordPageIndex->GetFirstRecordPage(SessionID, pageNo); more;
         more = FRecordPageIndex->GetNextRecordPage(SessionID, pageNo, pageNo))
        pages.push_back(pageNo);
    for (int32_t p : pages) LPageManager->RemovePage(SessionID, p);
    FRecordPageIndex->EmptyIndex(SessionID);
    FRecordCount = 0;
    // Not back to 0: a value the counter had before must never come back.
    IncTableState();
}

void TVOZDiskRecordManager::Delete(int32_t SessionID) {
    Empty(SessionID);
    FRecordPageIndex->DropIndex(SessionID);
}

bool TVOZDiskRecordManager::IsRecordPageValid(const TVOZPage* Page) const {
    if (auto* disk = LDiskPageManager) {
        if (disk->FreeSpaceManager() && disk->FreeSpaceManager()->SuppressDBHeaderErrors()) return true;
        if (disk->DBHeader()->Version < VOZLowestCurrentVersion) return true;
    }
    if (LPageManager->PageHeaderSize() < diskpage::HeaderSize) return true;
    return Page->HeaderState() <= 0x7FFFFFFD && Page->HeaderPageType() == ptTableRecord &&
           rtl::LoadI32(Page->PageHeader() + diskpage::ObjectID) == FTableID;
}

void TVOZDiskRecordManager::RebuildRecordPageIndex(int32_t SessionID) {
    CheckInitialised();
    const int32_t oldRoot = FRecordPageIndex->RootPageNo();
    const int64_t oldCount = FRecordCount;
    FRecordPageIndex->CreateIndex(SessionID);
    FRecordCount = 0;
    auto* disk = dynamic_cast<TVOZDiskPageManager*>(LPageManager);
    try {
        const int32_t count = LPageManager->GetPageCount();
        for (int32_t pageNo = 1; pageNo < count; ++pageNo) {
            int64_t records = 0;
            try {
                if (disk && disk->FreeSpaceManager() && disk->FreeSpaceManager()->IsPagePfsOrEam(pageNo)) continue;
                TVOZPageHandle page = LPageManager->GetPage(SessionID, pageNo, ptTableRecord, true);
                if (!IsRecordPageValid(page.Page()) ||
                    rtl::LoadI32(page->PageHeader() + diskpage::ObjectID) != FTableID)
                    continue;
                if (disk && disk->FreeSpaceManager() && !disk->FreeSpaceManager()->GetPageUsageFromPFS(pageNo))
                    continue;
                records = View(page.Page()).GetRecordCount();
            } catch (const std::exception&) {
                // A page that cannot be read as one of ours is not one of ours.
                continue;
            }
            if (records == 0) continue;
            // Outside the catch: a page of ours that the new index cannot
            // take must fail the rebuild, not drop its records.
            FRecordPageIndex->AddRecord(SessionID, pageNo, static_cast<int32_t>(records));
            FRecordCount += records;
        }
    } catch (...) {
        // The old index stays the table's; the session's roll-back gives the
        // new tree's pages back.
        FRecordPageIndex->OpenIndex(oldRoot);
        FRecordCount = oldCount;
        throw;
    }
    if (oldRoot == -1 || oldRoot == FRecordPageIndex->RootPageNo()) return;
    // The replaced tree's pages go back. It is the tree that could not be
    // trusted: where its links cannot be walked, the pages not reached stay
    // allocated rather than fail a rebuild that has already succeeded.
    try {
        FRecordPageIndex->FreeTree(SessionID, oldRoot);
    } catch (const EVOZException&) {
    }
}

void TVOZDiskRecordManager::ValidateRecordPageIndex(int32_t SessionID) {
    FRecordPageIndex->Validate(SessionID, FRecordCount);
    // The counts may add up while a page they list is not a record page of
    // this table holding that many records: a commit cut short can have
    // written the index and the counters but not the new page. Such an
    // index is no sound one either; the sum raised is what the pages hold.
    auto* disk = dynamic_cast<TVOZDiskPageManager*>(LPageManager);
    int64_t held = 0;
    bool agree = true;
    TVOZKeyPath path;
    if (FRecordPageIndex->GetFirstPosition(SessionID, path)) {
        do {
            const int32_t pageNo = FRecordPageIndex->GetPageNo(SessionID, path);
            const uint16_t listed = FRecordPageIndex->GetPageValue(SessionID, path);
            int64_t onPage = 0;
            const bool inUse =
                !disk || !disk->FreeSpaceManager() || disk->FreeSpaceManager()->GetPageUsageFromPFS(pageNo);
            if (TVOZPageHandle page = inUse ? GetOwnRecordPage(SessionID, pageNo) : TVOZPageHandle())
                onPage = View(page.Page()).GetRecordCount();
            held += onPage;
            if (onPage != listed) agree = false;
        } while (FRecordPageIndex->GetNextPosition(SessionID, path));
    }
    if (!agree) throw EVOZException::Fmt(err::E20292, held, FRecordCount);
}

}  // namespace voz
