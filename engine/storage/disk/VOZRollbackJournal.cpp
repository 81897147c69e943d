#include "engine/storage/disk/VOZRollbackJournal.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/format/VOZDatabaseHeader.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/UTF.h"

namespace voz {

static_assert(journalhead::OldHeadSize == dbheader::Size, "the journal keeps the whole database header");
static_assert(journalhead::HeadCRC + 4 <= journalhead::Size);

namespace {

int64_t RecordSize(uint16_t PageSize) { return journalrecord::HeaderSize + int64_t(PageSize); }
int64_t RecordAt(size_t No, uint16_t PageSize) { return journalhead::Size + int64_t(No) * RecordSize(PageSize); }

// The journal's head: what the commit started from.
void StoreHead(uint8_t* h, const TVOZJournalContent& c) {
    std::memcpy(h + journalhead::Magic, VOZJournalMagic, journalhead::MagicSize);
    rtl::StoreU64(h + journalhead::Nonce, c.Nonce);
    rtl::StoreI32(h + journalhead::CommitState, c.CommitState);
    rtl::StoreU16(h + journalhead::PageSize, c.PageSize);
    rtl::StoreU16(h + journalhead::HeadRecordSize, journalhead::OldHeadSize);
    rtl::StoreI64(h + journalhead::DatabaseSize, c.DatabaseSize);
    rtl::StoreI64(h + journalhead::HeadOffset, c.HeadOffset);
    std::memcpy(h + journalhead::OldHead, c.OldHead, journalhead::OldHeadSize);
    rtl::StoreU32(h + journalhead::HeadCRC, CRC32(0, h, journalhead::HeadCRC));
}

}  // namespace

TVOZRollbackJournal::~TVOZRollbackJournal() {
    try {
        Close(false);
    } catch (...) {
    }
}

void TVOZRollbackJournal::SetDatabaseFileName(const std::u16string& DatabaseFileName) {
    assert(!IsOpened());
    FFileName = DatabaseFileName + rtl::UTF8ToUTF16(VOZJournalSuffix);
}

bool TVOZRollbackJournal::FileExists() const { return rtl::FileExists(rtl::UTF16ToUTF8(FFileName)); }

void TVOZRollbackJournal::OpenFile(TVOZAccessMode Access) {
    FFile = std::make_unique<TVOZDatabaseFile>();
    FFile->OnChange = OnChange;
    FFile->OnFault = OnFault;
    FFile->OpenFile(FFileName, Access, smShareDenyNone);
}

void TVOZRollbackJournal::OpenForWriting() {
    if (IsOpened() && FFile->AccessMode() == amReadWrite) {
        // Our open keeps every other open of ours from removing the file,
        // but not somebody else's hand.
        rtl::FileId opened, named;
        if (FFile->Handle().GetId(opened) == 0 && rtl::GetFileId(rtl::UTF16ToUTF8(FFileName), named) == 0 &&
            opened == named)
            return;
    }
    Close(false);
    const std::string name = rtl::UTF16ToUTF8(FFileName);
    // Another process may remove an unused journal between our look and
    // our open, or after our open and before our share lock: the open is
    // only good when the name still leads to the file opened.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int made = rtl::CreateNewFile(name);
        if (made == 0) {
            Tell(TVOZFileChange::Create);
            Tell(TVOZFileChange::SyncFolder);
            if (int synced = rtl::SyncFolderOf(name); synced != 0)
                throw EVOZException::Fmt(err::E20207, name, rtl::SysErrorMessage(synced));
        } else if (made != EEXIST) {
            throw EVOZException::Fmt(err::E20207, name, rtl::SysErrorMessage(made));
        }
        try {
            OpenFile(amReadWrite);
        } catch (const EVOZException& e) {
            FFile.reset();
            rtl::FileId there;
            if (made != EEXIST || rtl::GetFileId(name, there) == 0)
                throw EVOZException::Fmt(err::E20207, name, std::string(e.what()));
            continue;
        }
        rtl::FileId opened, named;
        if (FFile->Handle().GetId(opened) == 0 && rtl::GetFileId(name, named) == 0 && opened == named) return;
        Close(false);
    }
    throw EVOZException::Fmt(err::E20207, name, "it was removed again and again while it was opened");
}

void TVOZRollbackJournal::Tell(TVOZFileChange::TKind Kind) const {
    if (OnChange) OnChange(FFileName, {Kind, 0, nullptr, 0});
}

bool TVOZRollbackJournal::OpenExisting(bool Writable) {
    // The open we have will do while the name still leads to it.
    if (IsOpened() && (!Writable || FFile->AccessMode() == amReadWrite)) {
        rtl::FileId opened, named;
        if (FFile->Handle().GetId(opened) == 0 && rtl::GetFileId(rtl::UTF16ToUTF8(FFileName), named) == 0 &&
            opened == named)
            return true;
    }
    Close(false);
    if (!FileExists()) return false;
    try {
        OpenFile(Writable ? amReadWrite : amReadOnly);
    } catch (const EVOZException&) {
        FFile.reset();
        return false;
    }
    return true;
}

void TVOZRollbackJournal::Close(bool Remove) {
    Forget();
    if (!FFile) return;
    bool unused = false;
    if (Remove && FFile->IsOpened() && FFile->AccessMode() == amReadWrite) {
        TVOZJournalContent none;
        unused = !Read(0, none);
    }
    if (FFile->IsOpened()) {
        try {
            FFile->CloseFile();
        } catch (...) {
        }
    }
    FFile.reset();
    // DeleteFile refuses a file that another open of ours still holds.
    if (unused) rtl::DeleteFile(rtl::UTF16ToUTF8(FFileName));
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
    const size_t recordBytes = FContent.RecordBytes();
    // The records are kept as the file holds them: each gets its CRC and
    // everything not yet written goes out in one write from where it is,
    // after the head the first time. Nothing is written in place before
    // the sync that follows.
    for (size_t i = from; i < count; ++i) {
        uint8_t* r = FContent.Records.data() + i * recordBytes;
        rtl::StoreU32(r + journalrecord::CRC, RecordCRC(r, FContent.CommitState, size));
    }
    if (!FHeadWritten) {
        uint8_t head[journalhead::Size] = {};
        StoreHead(head, FContent);
        FFile->WriteBuffer(head, journalhead::Size, 0, err::E20207);
        FHeadWritten = true;
    }
    if (count > from)
        FFile->WriteBuffer(FContent.Records.data() + from * recordBytes, int64_t((count - from) * recordBytes),
                           RecordAt(from, size), err::E20207);
    FWrittenRecords = count;
}

void TVOZRollbackJournal::Sync() { FFile->FlushFileBuffers(); }

void TVOZRollbackJournal::Invalidate(bool Durable) {
    Forget();
    const uint8_t zeros[journalhead::Size] = {};
    FFile->WriteBuffer(zeros, journalhead::Size, 0, err::E20207);
    if (Durable) Sync();
}

void TVOZRollbackJournal::Forget() {
    FContent = TVOZJournalContent{};
    FHeld.clear();
    FActive = false;
    FHeadWritten = false;
    FWrittenRecords = 0;
}

bool TVOZRollbackJournal::Read(uint16_t PageSize, TVOZJournalContent& Content) {
    Content = TVOZJournalContent{};
    if (!IsOpened()) return false;
    const int64_t fileSize = FFile->GetSize();
    if (fileSize < journalhead::Size) return false;
    uint8_t h[journalhead::Size] = {};
    if (!FFile->ReadBuffer(h, journalhead::Size, 0)) return false;
    if (std::memcmp(h + journalhead::Magic, VOZJournalMagic, journalhead::MagicSize) != 0) return false;
    if (rtl::LoadU32(h + journalhead::HeadCRC) != CRC32(0, h, journalhead::HeadCRC)) return false;
    Content.Nonce = rtl::LoadU64(h + journalhead::Nonce);
    Content.CommitState = rtl::LoadI32(h + journalhead::CommitState);
    Content.PageSize = rtl::LoadU16(h + journalhead::PageSize);
    Content.DatabaseSize = rtl::LoadI64(h + journalhead::DatabaseSize);
    Content.HeadOffset = rtl::LoadI64(h + journalhead::HeadOffset);
    std::memcpy(Content.OldHead, h + journalhead::OldHead, journalhead::OldHeadSize);
    // PageSize 0: any sound head will do (the question is only whether the
    // journal holds a commit at all).
    if (PageSize != 0 && Content.PageSize != PageSize) return false;
    if (rtl::LoadU16(h + journalhead::HeadRecordSize) != journalhead::OldHeadSize || Content.DatabaseSize < 0 ||
        Content.HeadOffset < 0 || Content.PageSize == 0)
        return false;
    const size_t recordBytes = Content.RecordBytes();
    for (size_t no = 0;; ++no) {
        const int64_t at = RecordAt(no, Content.PageSize);
        if (at + RecordSize(Content.PageSize) > fileSize) break;
        // Read in place; a record that is not the commit's is taken off again.
        const size_t kept = Content.Records.size();
        Content.Records.resize(kept + recordBytes);
        uint8_t* record = Content.Records.data() + kept;
        if (!FFile->ReadBuffer(record, int64_t(recordBytes), at) ||
            rtl::LoadU64(record + journalrecord::Nonce) != Content.Nonce ||
            rtl::LoadU32(record + journalrecord::CRC) != RecordCRC(record, Content.CommitState, Content.PageSize) ||
            rtl::LoadI32(record + journalrecord::PageNo) < 0) {
            Content.Records.resize(kept);
            break;
        }
        Content.PageNos.push_back(rtl::LoadI32(record + journalrecord::PageNo));
    }
    return true;
}

}  // namespace voz
