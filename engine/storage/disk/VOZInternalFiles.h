// Internal files of the disk engine: byte sequences kept in chains of pages
// of one page type inside the database file, and the two database-wide
// lists built on them (the system directory and the table list).
//
// A chain starts at its start page; each page header's NextPageNo gives the
// next page, -1 ends it. The content follows a 10-byte header at the start of
// the first page's data (header size, stored size, plain size, algorithm).
//
// Every link, size and count read from the file is checked before use: a
// chain that loops, leaves the file, lands on a map page or on a page of
// another type raises an engine error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/disk/VOZKeptInternalFiles.h"

namespace voz {

// Offsets of the internal file header within the first page's data.
namespace internalfile {
inline constexpr int32_t HeaderSize = 10;
inline constexpr int HeaderSizeByte = 0;
inline constexpr int StoredSize = 1;
inline constexpr int PlainSize = 5;
inline constexpr int Algorithm = 9;
}  // namespace internalfile

// The largest plain size a compressed internal file may claim: far beyond
// any table definition, and a bound on what a damaged size can allocate.
inline constexpr int32_t MaxInternalFilePlainSize = 16 << 20;

// Pages a content of DataSize bytes occupies (at least one), with D data
// bytes per page.
int32_t GetPageCountForDataSize(int32_t DataSize, int32_t PageDataSize);
// The chain position (from 0) and the data offset of content byte Position.
void GetPageNoAndOffsetForPosition(int32_t Position, int32_t PageDataSize, int32_t& PagePosition, int32_t& Offset);

// A file read and written whole through the page cache on behalf of a
// session: its changes stay private to the session until it commits.
// Where the state the session reads in is known to be the file's committed
// one, a whole content read is kept between opens (VOZKeptInternalFiles.h)
// and the next read of the same state takes it instead of the pages: the
// sizes, the content, or both (GetFileSize, ReadFile, ReadAll).
class TVOZInternalDBTransactedAccessFile {
public:
    TVOZInternalDBTransactedAccessFile(TVOZDiskPageManager* PageManager, uint16_t PageTypeID);

    void CreateFile(int32_t SessionID);
    void OpenFile(int32_t StartPageNo) { SetStartPageNo(StartPageNo); }
    // Releases every page of the chain (at the session's commit) and closes
    // the file. StartPageNo -1: the file's own start page.
    void DeleteFile(int32_t SessionID, int32_t StartPageNo);
    // The number of the chain's page at PagePosition (0 = start page).
    int32_t GoToPage(int32_t SessionID, int32_t PagePosition);
    // Gives the start page a fresh page header and an empty file header,
    // which cuts the chain after it; the pages behind it are released at
    // the session's commit, as far as the chain to them is sound.
    void InitFileHeader(int32_t SessionID);
    void SetFileSize(int32_t SessionID, int32_t NewSize, int32_t DecompressedSize,
                     TVOZCompressionAlgorithm CompressionAlgorithm);
    void GetFileSize(int32_t SessionID, int32_t& Size, int32_t& DecompressedSize,
                     TVOZCompressionAlgorithm& CompressionAlgorithm, bool& FileWasChanged, bool SyncronizeAllowed);
    // The plain size.
    int32_t GetSize(int32_t SessionID);
    void ReadFile(int32_t SessionID, void* Buffer, int32_t Count, bool SynchronizeAllowed);
    // The whole plain content, sized by the one look at the start page's
    // header that reads it (GetSize then ReadFile would look twice). Empty
    // for a plain size of 0 or less. PlainOnly: a header that claims
    // compression is damage (20296), refused before anything is allocated.
    std::vector<uint8_t> ReadAll(int32_t SessionID, bool SynchronizeAllowed, bool PlainOnly = false);
    // ReadAll, taking with the kept content the parse kept with it (see
    // TVOZKeptParse): when there is one, Parse receives it and the bytes
    // answered are empty (debug builds answer them too, so that the caller
    // can check the parse against them). Stamp receives the state read,
    // when what is read may be kept, for KeepParse.
    std::vector<uint8_t> ReadAllOrParse(int32_t SessionID, bool SynchronizeAllowed,
                                        std::shared_ptr<const TVOZKeptParse>& Parse,
                                        std::optional<TVOZKeptFileStamp>& Stamp);
    // Keeps Parse, made of Content as ReadAllOrParse answered it under
    // Stamp, with the content kept under Stamp when that is Content still.
    static void KeepParse(const std::optional<TVOZKeptFileStamp>& Stamp, const std::vector<uint8_t>& Content,
                          std::shared_ptr<const TVOZKeptParse> Parse);
    void WriteFile(int32_t SessionID, const void* Buffer, int32_t Count, TVOZCompressionAlgorithm Algorithm,
                   int32_t CompressionMode);
    bool LockFile();
    bool UnlockFile();

    TVOZDiskPageManager* PageManager() const { return LPageManager; }
    int32_t StartPageNo() const { return FStartPageNo; }
    void SetStartPageNo(int32_t Value) {
        if (Value != -1) FStartPageNo = Value;
    }
    void CloseFile() { FStartPageNo = -1; }
    uint16_t PageTypeID() const { return FPageTypeID; }

private:
    void CheckOpened(const char* Operation) const;
    // The start page's header sizes, as GetFileSize reads them.
    struct TStoredSizes {
        int32_t Stored = 0;
        int32_t Plain = 0;
        TVOZCompressionAlgorithm Algorithm = acaNone;
    };
    TStoredSizes StoredSizes(int32_t SessionID, bool SynchronizeAllowed);
    // The start page's header sizes read from the page (GetFileSize's
    // checks), Reloaded telling whether the page was read from the file.
    TStoredSizes ReadStoredSizes(int32_t SessionID, bool SynchronizeAllowed, bool& Reloaded);
    // The committed state this file is read in for SessionID, when what is
    // kept of it between opens may be taken or filled (see
    // TVOZDiskPageManager::KeptState); nothing otherwise. These three live
    // in VOZInternalFilesKept.cpp.
    std::optional<TVOZKeptFileStamp> KeptStamp(int32_t SessionID) const;
    // The whole content kept under Stamp, checked in debug builds against
    // an ordinary read; nil when none is kept.
    std::shared_ptr<const TVOZKeptFile> TakeKept(int32_t SessionID, bool SynchronizeAllowed,
                                                 const std::optional<TVOZKeptFileStamp>& Stamp,
                                                 std::shared_ptr<const TVOZKeptParse>* Parse = nullptr);
    // Keeps a whole content just read under Stamp.
    void FillKept(const std::optional<TVOZKeptFileStamp>& Stamp, const TStoredSizes& Sizes,
                  const void* Content, int32_t Count);
    // The whole plain content, read from the pages.
    std::vector<uint8_t> ReadWhole(int32_t SessionID, bool SynchronizeAllowed, const TStoredSizes& Sizes);
    // Count bytes of the content (Count <= plain, checked by the caller)
    // into Buffer, the sizes being those of the start page's header.
    // Scratch: the caller drops Buffer when this raises, so that it may be
    // left with anything (a compressed content is then inflated into it).
    void ReadContent(int32_t SessionID, bool SynchronizeAllowed, int32_t stored, int32_t plain,
                     TVOZCompressionAlgorithm algorithm, void* Buffer, int32_t Count, bool Scratch = false);
    // The page after Page in the chain, checked; -1 at the end. Visited
    // collects the pages seen so far, so that a loop is noticed.
    int32_t NextLink(const TVOZPage* Page, int32_t LinksFollowed, std::vector<int32_t>& Visited);
    TVOZPageHandle Get(int32_t SessionID, int32_t PageNo, bool Synchronize);
    // The pages after Start that its links reach soundly, in chain order.
    std::vector<int32_t> SoundTail(int32_t SessionID, const TVOZPage* Start);

    TVOZDiskPageManager* LPageManager;
    int32_t FStartPageNo = -1;
    uint16_t FPageTypeID;
};

// A file of fixed size, read and written in place straight in the database
// file (never cached, never encrypted), with byte locks at its positions.
class TVOZInternalDBDirectAccessFile {
public:
    TVOZInternalDBDirectAccessFile(TVOZDiskPageManager* PageManager, uint16_t PageTypeID);

    // Made by the system session; written when it commits.
    void CreateFile(int32_t Size);
    // Answers the stored size the open read (GetSize at that moment), so
    // that the opener needs no second read of it.
    int32_t OpenFile(int32_t StartPageNo);
    void DeleteFile(int32_t StartPageNo);
    void CloseFile();
    // The stored size, read straight from the file.
    int32_t GetSize();
    void ReadPageHeader(int32_t PageNo, uint8_t* PageHeader, bool SkipFirstByte);
    // The page and the offset in it (header bytes included) of FileOffset.
    void InternalSeek(int32_t FileOffset, int32_t& PageNo, int32_t& PageOffset);
    void ReadBuffer(void* Buffer, int32_t Count, int32_t Position);
    void WriteBuffer(const void* Buffer, int32_t Count, int32_t Position);
    bool LockByte(int32_t ByteNo);
    bool UnlockByte(int32_t ByteNo);
    bool IsByteLocked(int32_t ByteNo);
    bool IsRegionLocked(int32_t ByteNo, int32_t ByteCount);
    // All of bytes [ByteNo, ByteNo + ByteCount) or none: one lock per page
    // they lie on, given back when a later page's is refused. Unlocked
    // only by UnlockRegion of the same bytes.
    bool LockRegion(int32_t ByteNo, int32_t ByteCount);
    bool UnlockRegion(int32_t ByteNo, int32_t ByteCount);
    bool LockFile();
    bool UnlockFile();

    TVOZDiskPageManager* PageManager() const { return LPageManager; }
    int32_t StartPageNo() const { return FStartPageNo; }
    void SetStartPageNo(int32_t Value) {
        if (Value != -1) FStartPageNo = Value;
    }
    bool IsOpened() const { return FStartPageNo != -1; }
    int32_t FileSize() const { return FFileSize; }
    const TVOZIntegerArray& FilePages() const { return FFilePages; }

private:
    void CheckOpened(const char* Operation) const;
    // Answers the stored size it read.
    int32_t ReadPageList();
    // What is kept between opens of its page list and size
    // (VOZInternalFilesKept.cpp): the stamp of the committed state, when
    // one may be taken or filled; the take, which sets the list and size
    // and answers the stored size; the fill after a ReadPageList.
    std::optional<TVOZKeptFileStamp> KeptStamp() const;
    std::optional<int32_t> TakeKept(const std::optional<TVOZKeptFileStamp>& Stamp);
    void FillKept(const std::optional<TVOZKeptFileStamp>& Stamp, int32_t Stored);
    // Reads the header of PageNo and checks its type; the next link, -1 at
    // the end, checked against the file.
    int32_t ReadLink(int32_t PageNo, bool SkipFirstByte, std::vector<int32_t>& Visited);
    // The next link of a page header read already, checked as ReadLink does.
    int32_t LinkOf(int32_t PageNo, const uint8_t* Header, std::vector<int32_t>& Visited);
    // The stored size from the file's own header (internalfile layout at
    // FileHeader), checked against the file.
    int32_t StoredSizeOf(const uint8_t* FileHeader) const;
    // 20155 unless the page header is of this file's type.
    void CheckPageType(const uint8_t* PageHeader) const;
    // The page of a content byte that the seek allows; 20159 past the pages.
    // The pieces of bytes [ByteNo, ByteNo + ByteCount) on each page, in
    // order, until Step answers false; false then.
    template <class Step>
    bool ForEachRegionPiece(int32_t ByteNo, int32_t ByteCount, Step&& DoStep);
    void Locate(int32_t ByteNo, int32_t& PageNo, int32_t& PageOffset, int32_t& PageIndex);
    // Calls DoStep(PageNo, Offset, Bytes, Done) for each page piece of Count
    // content bytes from Position, in order.
    template <class Step>
    void WalkPages(int32_t Count, int32_t Position, Step&& DoStep);

    TVOZDiskPageManager* LPageManager;
    int32_t FStartPageNo = -1;
    uint16_t FPageTypeID;
    int32_t FFileSize = 0;
    TVOZIntegerArray FFilePages{0, 10, 100};
};

struct TVOZSystemDirectoryListItem {
    static constexpr int32_t Size = 5;
    TVOZDBFileType FileID = dbftUnknown;
    int32_t FirstPageNo = -1;
};

inline constexpr int32_t VOZFirstPageNoSystemDirectory = 2;

// Maps the database-wide files to their first pages; always at page 2.
class TVOZSystemDirectory {
public:
    explicit TVOZSystemDirectory(TVOZDiskPageManager* PageManager);

    void CreateDirectory();
    void LoadDirectory();
    void SaveDirectory();
    void CreateFile(TVOZDBFileType FileType, int32_t FirstPageNo);
    int32_t GetFileFirstPageNo(TVOZDBFileType FileType) const;

    TVOZDiskPageManager* PageManager() const { return LPageManager; }
    const std::vector<TVOZSystemDirectoryListItem>& FileList() const { return FFileList; }

private:
    TVOZDiskPageManager* LPageManager;
    std::unique_ptr<TVOZInternalDBTransactedAccessFile> FHandle;
    std::vector<TVOZSystemDirectoryListItem> FFileList;
};

struct TVOZTableListItem {
    static constexpr int32_t Size = 272;
    // Length byte and up to 255 8-bit characters; the bytes after the name
    // are kept as they are.
    uint8_t TableName[256] = {};
    int32_t TableID = 0;
    int32_t MetaDataFilePageNo = -1;
    int32_t MostUpdatedFilePageNo = -1;
    int32_t LocksFilePageNo = -1;

    std::string Name() const { return std::string(reinterpret_cast<const char*>(TableName + 1), TableName[0]); }
    void SetName(const std::string& Value);
};

// The tables of the database with the first pages of their three files.
// Names are 8-bit texts compared with the ASCII letters folded to one case.
class TVOZTableListFile {
public:
    explicit TVOZTableListFile(TVOZDiskPageManager* PageManager);

    int32_t CreateFile();
    void OpenFile(int32_t aStartPageNo);
    void CloseFile();
    int32_t GetStartPageNo() const;
    void Load();
    void Save();
    int32_t GetTableIndex(const std::string& TableName) const;
    bool TableExists(const std::string& TableName) const { return GetTableIndex(TableName) != -1; }
    void AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                  int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo);
    void OpenTable(const std::string& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                   int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) const;
    void RemoveTable(const std::string& TableName);
    void RenameTable(const std::string& TableName, const std::string& NewTableName);
    void GetTablesList(std::vector<std::u16string>& List);

    int32_t StartPageNo() const { return GetStartPageNo(); }
    const std::vector<TVOZTableListItem>& TableList() const { return FTableList; }

private:
    void CheckOpened() const;

    TVOZDiskPageManager* LPageManager;
    std::unique_ptr<TVOZInternalDBTransactedAccessFile> FHandle;
    std::vector<TVOZTableListItem> FTableList;
};

}  // namespace voz
