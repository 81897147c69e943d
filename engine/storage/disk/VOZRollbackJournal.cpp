#include "engine/storage/disk/VOZRollbackJournal.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/format/VOZDatabaseHeader.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Sleep.h"
#include "platform/rtl/UTF.h"

namespace voz {

static_assert(journalhead::OldHeadSize == dbheader::Size, "the journal keeps the whole database header");
static_assert(journalhead::HeadCRC + 4 <= journalhead::Size);
static_assert(journalseal::Size <= journal::SectorSize && journalhead::Size <= journal::SectorSize);

namespace {

int64_t RecordSize(uint16_t PageSize) { return journalrecord::HeaderSize + int64_t(PageSize); }
int64_t SectorAfter(int64_t Position) {
    return (Position + journal::SectorSize - 1) / journal::SectorSize * journal::SectorSize;
}

// The CRC of a batch: over its records' CRCs, in order.
uint32_t BatchCRC(const uint8_t* Records, size_t Count, int64_t RecordBytes) {
    uint32_t crc = 0;
    for (size_t i = 0; i < Count; ++i) crc = CRC32(crc, Records + int64_t(i) * RecordBytes + journalrecord::CRC, 4);
    return crc;
}

// The journal's head: what the commit started from, and its first batch.
void StoreHead(uint8_t* h, const TVOZJournalContent& c, uint32_t Count, uint32_t CRC) {
    std::memcpy(h + journalhead::Magic, VOZJournalMagic, journalhead::MagicSize);
    rtl::StoreU64(h + journalhead::Nonce, c.Nonce);
    rtl::StoreI32(h + journalhead::CommitState, c.CommitState);
    rtl::StoreU16(h + journalhead::PageSize, c.PageSize);
    rtl::StoreU16(h + journalhead::HeadRecordSize, journalhead::OldHeadSize);
    rtl::StoreI64(h + journalhead::DatabaseSize, c.DatabaseSize);
    rtl::StoreI64(h + journalhead::HeadOffset, c.HeadOffset);
    std::memcpy(h + journalhead::OldHead, c.OldHead, journalhead::OldHeadSize);
    rtl::StoreU32(h + journalhead::RecordCount, Count);
    rtl::StoreU32(h + journalhead::RecordsCRC, CRC);
    rtl::StoreU32(h + journalhead::HeadCRC, CRC32(0, h, journalhead::HeadCRC));
}

// The list of new pages as the file holds it, and the head's count and
// CRC of it.
std::vector<uint8_t> StoreNewPages(uint8_t* h, const std::vector<int32_t>& Pages) {
    std::vector<uint8_t> list(Pages.size() * journalhead::NewPageSize);
    for (size_t i = 0; i < Pages.size(); ++i) rtl::StoreI32(list.data() + i * journalhead::NewPageSize, Pages[i]);
    rtl::StoreU32(h + journalhead::NewPageCount, uint32_t(Pages.size()));
    const uint32_t crc = CRC32(CRC32(0, h + journalhead::NewPageCount, 4), list.data(), list.size());
    rtl::StoreU32(h + journalhead::NewPagesCRC, crc);
    return list;
}

void StoreSeal(uint8_t* s, uint64_t Nonce, uint32_t Batch, uint32_t Count, uint32_t CRC) {
    std::memcpy(s + journalseal::Magic, VOZJournalSealMagic, journalhead::MagicSize);
    rtl::StoreU64(s + journalseal::Nonce, Nonce);
    rtl::StoreU32(s + journalseal::Batch, Batch);
    rtl::StoreU32(s + journalseal::RecordCount, Count);
    rtl::StoreU32(s + journalseal::RecordsCRC, CRC);
    rtl::StoreU32(s + journalseal::SealCRC, CRC32(0, s, journalseal::SealCRC));
}

// The head of the format before VOZJRNL2: magic at 0, its CRC over bytes
// 0 to 115 at 116.
bool IsSoundOldHead(const uint8_t* h) {
    return std::memcmp(h + journalhead::Magic, VOZJournalMagicV1, journalhead::MagicSize) == 0 &&
           rtl::LoadU32(h + 116) == CRC32(0, h, 116);
}

bool IsSoundHead(const uint8_t* h) {
    return std::memcmp(h + journalhead::Magic, VOZJournalMagic, journalhead::MagicSize) == 0 &&
           rtl::LoadU32(h + journalhead::HeadCRC) == CRC32(0, h, journalhead::HeadCRC);
}

TVOZJournalReporter& Reporter() {
    static TVOZJournalReporter reporter;
    return reporter;
}

}  // namespace

void SetJournalReporter(TVOZJournalReporter R) { Reporter() = std::move(R); }

void ReportJournal(const std::string& Line) {
    if (Reporter()) {
        Reporter()(Line);
        return;
    }
    std::fprintf(stderr, "kovenal: %s\n", Line.c_str());
}

TVOZRollbackJournal::~TVOZRollbackJournal() {
    try {
        Close(false);
    } catch (...) {
    }
}

void TVOZRollbackJournal::SetDatabaseFileName(const std::u16string& DatabaseFileName) {
    SetDatabaseFileName(DatabaseFileName, rtl::UTF16ToUTF8(DatabaseFileName));
}

void TVOZRollbackJournal::SetDatabaseFileName(const std::u16string& DatabaseFileName,
                                              const std::string& OSDatabaseFileName) {
    assert(!IsOpened());
    assert(OSDatabaseFileName == rtl::UTF16ToUTF8(DatabaseFileName));
    // The suffix is ASCII: it is the same code units in either form.
    static_assert(sizeof VOZJournalSuffix > 1);
    FFileName.reserve(DatabaseFileName.size() + sizeof VOZJournalSuffix - 1);
    FFileName.assign(DatabaseFileName);
    for (const char c : std::string_view(VOZJournalSuffix)) {
        assert(static_cast<unsigned char>(c) < 0x80);
        FFileName.push_back(static_cast<char16_t>(c));
    }
    FOSFileName.reserve(OSDatabaseFileName.size() + sizeof VOZJournalSuffix - 1);
    FOSFileName.assign(OSDatabaseFileName).append(VOZJournalSuffix);
}

bool TVOZRollbackJournal::FileExists() const { return rtl::FileExists(FOSFileName); }

void TVOZRollbackJournal::OpenFile(TVOZAccessMode Access) {
    FFile = std::make_unique<TVOZDatabaseFile>();
    FFile->OnChange = OnChange;
    FFile->OnFault = OnFault;
    FFile->OpenFile(FFileName, Access, smShareDenyNone);
}

void TVOZRollbackJournal::Pause(uint32_t ms) const {
    if (OnPause)
        OnPause(ms);
    else
        rtl::Sleep(ms);
}

bool TVOZRollbackJournal::OpenWaiting(TVOZAccessMode Access) {
    // Another process's last close holds the file exclusively for as long
    // as it takes to look at the head and remove the name: the moment is
    // waited out, not taken for a journal that cannot be opened.
    for (int32_t attempt = 0;; ++attempt) {
        try {
            OpenFile(Access);
            return true;
        } catch (const EVOZException&) {
            const int error = FFile->LastError();
            FFile.reset();
            if (error != EBUSY || attempt + 1 >= JournalOpenRetries || !FileExists()) return false;
        }
        Pause(JournalOpenDelay);
    }
}

void TVOZRollbackJournal::OpenForWriting() {
    if (IsOpened() && FFile->AccessMode() == amReadWrite) {
        // Our open keeps every other open of ours from removing the file,
        // but not somebody else's hand.
        rtl::FileId opened, named;
        if (FFile->Handle().GetId(opened) == 0 && rtl::GetFileId(FOSFileName, named) == 0 &&
            opened == named)
            return;
    }
    Close(false);
    const std::string& name = FOSFileName;
    // Another process may remove an unused journal between our look and
    // our open, or after our open and before our share lock: the open is
    // only good when the name still leads to the file opened.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int made = rtl::CreateNewFile(name);
        if (made == 0) {
            Tell(TVOZFileChange::Create);
            Tell(TVOZFileChange::SyncFolder);
            if (int synced = rtl::SyncFolderOf(name); synced != 0)
                throw EVOZException::Fmt(err::E20207, rtl::UTF8Text{name}, rtl::UTF8Text{rtl::SysErrorMessage(synced)});
        } else if (made != EEXIST) {
            throw EVOZException::Fmt(err::E20207, rtl::UTF8Text{name}, rtl::UTF8Text{rtl::SysErrorMessage(made)});
        }
        if (!OpenWaiting(amReadWrite)) {
            rtl::FileId there;
            if (made != EEXIST || rtl::GetFileId(name, there) == 0) {
                // Opened once more for the reason.
                std::string why = "it cannot be opened";
                try {
                    OpenFile(amReadWrite);
                    Close(false);
                    continue;
                } catch (const EVOZException& e) {
                    why = e.what();
                    FFile.reset();
                }
                throw EVOZException::Fmt(err::E20207, rtl::UTF8Text{name}, rtl::UTF8Text{why});
            }
            continue;
        }
        rtl::FileId opened, named;
        if (FFile->Handle().GetId(opened) == 0 && rtl::GetFileId(name, named) == 0 && opened == named) return;
        Close(false);
    }
    throw EVOZException::Fmt(err::E20207, rtl::UTF8Text{name}, "it was removed again and again while it was opened");
}

void TVOZRollbackJournal::Tell(TVOZFileChange::TKind Kind) const {
    if (OnChange) OnChange(FFileName, {Kind, 0, nullptr, 0});
}

bool TVOZRollbackJournal::OpenExisting(bool Writable) {
    // The open we have will do while the name still leads to it.
    if (IsOpened() && (!Writable || FFile->AccessMode() == amReadWrite)) {
        rtl::FileId opened, named;
        if (FFile->Handle().GetId(opened) == 0 && rtl::GetFileId(FOSFileName, named) == 0 &&
            opened == named)
            return true;
    }
    Close(false);
    if (!FileExists()) return false;
    return OpenWaiting(Writable ? amReadWrite : amReadOnly);
}

void TVOZRollbackJournal::Close(bool Remove) {
    Forget();
    if (!FFile) return;
    const bool mayRemove = Remove && FFile->IsOpened() && FFile->AccessMode() == amReadWrite;
    if (FFile->IsOpened()) {
        try {
            FFile->CloseFile();
        } catch (...) {
        }
    }
    FFile.reset();
    if (!mayRemove) return;
    try {
        RemoveIfUnused();
    } catch (...) {
        // Kept: an unused journal is harmless.
    }
}

bool TVOZRollbackJournal::LeftUnheld() {
    Close(false);
    const std::string& name = FOSFileName;
    rtl::File file;
    if (file.Open(name, rtl::FileAccess::ReadWrite, rtl::FileShare::Exclusive) != 0) return false;
    rtl::FileId opened, named;
    return file.GetId(opened) == 0 && rtl::GetFileId(name, named) == 0 && opened == named;
}

void TVOZRollbackJournal::RemoveIfUnused() {
    // Exclusive, or not at all: any other open (another manager of ours,
    // another process) holds a shared lock while it uses the journal. The
    // head is looked at and the name removed under that lock, so that no
    // commit can write a journal between the look and the removal.
    const std::string& name = FOSFileName;
    rtl::File file;
    if (file.Open(name, rtl::FileAccess::ReadWrite, rtl::FileShare::Exclusive) != 0) return;
    rtl::FileId opened, named;
    if (file.GetId(opened) != 0 || rtl::GetFileId(name, named) != 0 || !(opened == named)) return;
    uint8_t h[journalhead::Size] = {};
    int64_t done = 0;
    if (file.Read(h, journalhead::Size, 0, done) != 0) return;
    if (done == journalhead::Size && (IsSoundHead(h) || IsSoundOldHead(h))) return;
    Tell(TVOZFileChange::Remove);
    rtl::UnlinkName(name);
}

void TVOZRollbackJournal::Begin(uint64_t Nonce, int32_t CommitState, uint16_t PageSize, int64_t DatabaseSize,
                                int64_t HeadOffset, const uint8_t* OldHead) {
    Forget();
    FContent.Nonce = Nonce;
    FContent.CommitState = CommitState;
    FContent.PageSize = PageSize;
    FContent.DatabaseSize = DatabaseSize;
    FContent.HeadOffset = HeadOffset;
    std::memcpy(FContent.OldHead, OldHead, journalhead::OldHeadSize);
    FActive = true;
}

void TVOZRollbackJournal::AddPage(int32_t PageNo, const uint8_t* Image) {
    std::memcpy(AddPageImage(PageNo), Image, FContent.PageSize);
}

uint8_t* TVOZRollbackJournal::AddPageImage(int32_t PageNo) {
    assert(FActive && !Holds(PageNo));
    const size_t at = FContent.Records.size();
    FContent.Records.resize(at + FContent.RecordBytes());
    uint8_t* r = FContent.Records.data() + at;
    rtl::StoreU64(r + journalrecord::Nonce, FContent.Nonce);
    rtl::StoreI32(r + journalrecord::PageNo, PageNo);
    FContent.PageNos.push_back(PageNo);
    FHeld.insert(PageNo);
    return r + journalrecord::Image;
}

void TVOZRollbackJournal::DropLastPage() {
    assert(FActive && FContent.PageNos.size() > FWrittenRecords);
    FHeld.erase(FContent.PageNos.back());
    FContent.PageNos.pop_back();
    FContent.Records.resize(FContent.PageNos.size() * FContent.RecordBytes());
}

void TVOZRollbackJournal::SetNewPages(std::vector<int32_t> Pages) {
    assert(FActive && !FHeadWritten);
    FContent.NewPages = std::move(Pages);
}

void TVOZRollbackJournal::Reserve(size_t Pages) { FContent.Records.reserve(Pages * FContent.RecordBytes()); }

bool TVOZRollbackJournal::Holds(int32_t PageNo) const {
    return FHeld.count(PageNo) != 0;
}

uint32_t TVOZRollbackJournal::RecordCRC(const uint8_t* Record, int32_t CommitState, uint16_t PageSize) {
    uint8_t state[4];
    rtl::StoreI32(state, CommitState);
    uint32_t crc = CRC32(0, Record, journalrecord::CRC);
    crc = CRC32(crc, state, 4);
    return CRC32(crc, Record + journalrecord::Image, PageSize);
}

void TVOZRollbackJournal::Write() {
    assert(FActive && IsOpened());
    const uint16_t size = FContent.PageSize;
    const size_t from = FWrittenRecords;
    const size_t count = FContent.PageNos.size();
    const int64_t recordBytes = RecordSize(size);
    // The records are kept as the file holds them: each gets its CRC and
    // everything not yet written goes out in one write from where it is.
    for (size_t i = from; i < count; ++i) {
        uint8_t* r = FContent.Records.data() + int64_t(i) * recordBytes;
        rtl::StoreU32(r + journalrecord::CRC, RecordCRC(r, FContent.CommitState, size));
    }
    const uint8_t* records = FContent.Records.data() + int64_t(from) * recordBytes;
    const uint32_t batchCRC = BatchCRC(records, count - from, recordBytes);
    // The first batch's list of new pages, behind its records.
    std::vector<uint8_t> list;
    if (!FHeadWritten) {
        // The first batch: the head counts it, and both go out with the
        // list of new pages before the one sync that comes before anything
        // is written in place.
        uint8_t head[journalhead::Size] = {};
        StoreHead(head, FContent, uint32_t(count), batchCRC);
        list = StoreNewPages(head, FContent.NewPages);
        FFile->WriteBuffer(head, journalhead::Size, 0, err::E20207);
        FHeadWritten = true;
        FEnd = journalhead::Size;
    } else {
        if (count == from) return;
        // A later batch: behind a sector of its own for its seal, which is
        // written once the records are durable (Sync).
        FSealAt = SectorAfter(FEnd);
        FEnd = FSealAt + journal::SectorSize;
        StoreSeal(FSeal, FContent.Nonce, ++FBatch, uint32_t(count - from), batchCRC);
        FSealPending = true;
    }
    if (count > from) FFile->WriteBuffer(records, int64_t(count - from) * recordBytes, FEnd, err::E20207);
    FEnd += int64_t(count - from) * recordBytes;
    if (!list.empty()) FFile->WriteBuffer(list.data(), int64_t(list.size()), FEnd, err::E20207);
    FEnd += int64_t(list.size());
    FWrittenRecords = count;
}

void TVOZRollbackJournal::Sync() {
    FFile->FlushFileBuffers();
    if (!FSealPending) return;
    // The seal takes its whole sector: its write tears nothing else.
    std::vector<uint8_t> sector(size_t(journal::SectorSize), 0);
    std::memcpy(sector.data(), FSeal, journalseal::Size);
    FFile->WriteBuffer(sector.data(), journal::SectorSize, FSealAt, err::E20207);
    FFile->FlushFileBuffers();
    FSealPending = false;
}

void TVOZRollbackJournal::Invalidate(bool Durable) {
    Forget();
    const uint8_t zeros[journalhead::Size] = {};
    FFile->WriteBuffer(zeros, journalhead::Size, 0, err::E20207);
    if (Durable) FFile->FlushFileBuffers();
}

void TVOZRollbackJournal::Forget() {
    FContent = TVOZJournalContent{};
    FHeld.clear();
    FActive = false;
    FHeadWritten = false;
    FWrittenRecords = 0;
    FEnd = 0;
    FBatch = 0;
    FSealPending = false;
    FSealAt = 0;
}

bool TVOZRollbackJournal::ReadNewPages(const uint8_t* Head, int64_t At, int64_t FileSize, int32_t PageCount,
                                       std::vector<int32_t>& Pages) {
    Pages.clear();
    const uint32_t count = rtl::LoadU32(Head + journalhead::NewPageCount);
    // A head of zeros there lists none.
    if (count == 0) return true;
    // No more than the pages the old header counts, and all in the file.
    if (int64_t(count) > PageCount || int64_t(count) > (FileSize - At) / journalhead::NewPageSize) return false;
    std::vector<uint8_t> list(size_t(count) * journalhead::NewPageSize);
    if (!FFile->ReadBuffer(list.data(), int64_t(list.size()), At)) return false;
    if (CRC32(CRC32(0, Head + journalhead::NewPageCount, 4), list.data(), list.size()) !=
        rtl::LoadU32(Head + journalhead::NewPagesCRC))
        return false;
    Pages.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t no = rtl::LoadI32(list.data() + size_t(i) * journalhead::NewPageSize);
        if (no < 0 || no >= PageCount) return false;
        Pages.push_back(no);
    }
    return true;
}

TVOZJournalState TVOZRollbackJournal::Read(TVOZJournalContent& Content) {
    Content = TVOZJournalContent{};
    if (!IsOpened()) return TVOZJournalState::None;
    const int64_t fileSize = FFile->GetSize();
    if (fileSize < journalhead::Size) return TVOZJournalState::None;
    uint8_t h[journalhead::Size] = {};
    if (!FFile->ReadBuffer(h, journalhead::Size, 0)) return TVOZJournalState::None;
    if (IsSoundOldHead(h)) return TVOZJournalState::OldVersion;
    if (!IsSoundHead(h)) return TVOZJournalState::None;
    Content.Nonce = rtl::LoadU64(h + journalhead::Nonce);
    Content.CommitState = rtl::LoadI32(h + journalhead::CommitState);
    Content.PageSize = rtl::LoadU16(h + journalhead::PageSize);
    Content.DatabaseSize = rtl::LoadI64(h + journalhead::DatabaseSize);
    Content.HeadOffset = rtl::LoadI64(h + journalhead::HeadOffset);
    std::memcpy(Content.OldHead, h + journalhead::OldHead, journalhead::OldHeadSize);
    TVOZDBHeader old;
    old.Load(Content.OldHead);
    // Every value of the head is checked before it is used; the database's
    // own (which file, which page size) are the page manager's to check.
    if (rtl::LoadU16(h + journalhead::HeadRecordSize) != journalhead::OldHeadSize || Content.PageSize == 0 ||
        Content.DatabaseSize < 0 || Content.HeadOffset < 0 || old.State != Content.CommitState ||
        old.TotalPageCount < 0)
        return TVOZJournalState::Unfit;
    const int64_t recordBytes = RecordSize(Content.PageSize);
    const auto incomplete = [&Content] {
        Content.Records.clear();
        Content.PageNos.clear();
        Content.Batches.clear();
        Content.NewPages.clear();
        return TVOZJournalState::Incomplete;
    };
    uint32_t count = rtl::LoadU32(h + journalhead::RecordCount);
    uint32_t expected = rtl::LoadU32(h + journalhead::RecordsCRC);
    int64_t at = journalhead::Size;
    for (uint32_t batch = 0;; ++batch) {
        // A batch counts records the file does not hold: short.
        if (int64_t(count) > (fileSize - at) / recordBytes) return incomplete();
        const size_t first = Content.PageNos.size();
        Content.Records.resize((first + count) * size_t(recordBytes));
        uint8_t* records = Content.Records.data() + first * size_t(recordBytes);
        if (count > 0 && !FFile->ReadBuffer(records, int64_t(count) * recordBytes, at))
            return incomplete();
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* record = records + int64_t(i) * recordBytes;
            const int32_t pageNo = rtl::LoadI32(record + journalrecord::PageNo);
            if (rtl::LoadU64(record + journalrecord::Nonce) != Content.Nonce ||
                rtl::LoadU32(record + journalrecord::CRC) != RecordCRC(record, Content.CommitState, Content.PageSize) ||
                pageNo < 0 || pageNo >= old.TotalPageCount)
                return incomplete();
            Content.PageNos.push_back(pageNo);
        }
        if (BatchCRC(records, count, recordBytes) != expected) return incomplete();
        Content.Batches.push_back(count);
        at += int64_t(count) * recordBytes;
        if (batch == 0) {
            if (!ReadNewPages(h, at, fileSize, old.TotalPageCount, Content.NewPages)) return incomplete();
            at += int64_t(Content.NewPages.size()) * journalhead::NewPageSize;
        }
        // A later batch is there when its seal is: a seal is written only
        // once its records are durable. No seal: the journal ends here.
        at = SectorAfter(at);
        uint8_t seal[journalseal::Size] = {};
        if (fileSize < at + journal::SectorSize || !FFile->ReadBuffer(seal, journalseal::Size, at)) break;
        if (std::memcmp(seal + journalseal::Magic, VOZJournalSealMagic, journalhead::MagicSize) != 0 ||
            rtl::LoadU32(seal + journalseal::SealCRC) != CRC32(0, seal, journalseal::SealCRC) ||
            rtl::LoadU64(seal + journalseal::Nonce) != Content.Nonce ||
            rtl::LoadU32(seal + journalseal::Batch) != batch + 1)
            break;
        count = rtl::LoadU32(seal + journalseal::RecordCount);
        expected = rtl::LoadU32(seal + journalseal::RecordsCRC);
        at += journal::SectorSize;
    }
    return TVOZJournalState::Whole;
}

}  // namespace voz
