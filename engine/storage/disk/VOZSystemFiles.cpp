// The system directory and the table list: the two list files every open
// reads first, kept apart from the internal files' access that they use.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/disk/VOZInternalFiles.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

// The content of a list file, which is always stored plain: a header that
// claims compression can only be damage, and its plain size would decide
// how much is allocated before anything is checked.
std::vector<uint8_t> ReadPlainList(TVOZInternalDBTransactedAccessFile& File) {
    return File.ReadAll(SYSTEM_SESSION_ID, true, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// TVOZSystemDirectory

TVOZSystemDirectory::TVOZSystemDirectory(TVOZDiskPageManager* PageManager)
    : LPageManager(PageManager),
      FHandle(std::make_unique<TVOZInternalDBTransactedAccessFile>(PageManager, ptFileSystemDirectory)) {}

// Creates the directory file under the system session and requires it to start at the fixed page
// VOZFirstPageNoSystemDirectory, because LoadDirectory opens it at that page and nothing else
// records where it is. Any other start page raises E30392 with the actual and the expected page
// number.
void TVOZSystemDirectory::CreateDirectory() {
    FHandle->CreateFile(SYSTEM_SESSION_ID);
    if (FHandle->StartPageNo() != VOZFirstPageNoSystemDirectory)
        throw EVOZException::Fmt(err::E30392, FHandle->StartPageNo(), VOZFirstPageNoSystemDirectory);
}

void TVOZSystemDirectory::LoadDirectory() {
    FHandle->OpenFile(VOZFirstPageNoSystemDirectory);
    const std::vector<uint8_t> bytes = ReadPlainList(*FHandle);
    // Integer division, so bytes after the last whole item are ignored rather than read past the
    // end. The assign replaces any list held before.
    const int32_t count = static_cast<int32_t>(bytes.size()) / TVOZSystemDirectoryListItem::Size;
    FFileList.assign(static_cast<size_t>(count), {});
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * TVOZSystemDirectoryListItem::Size;
        // Each item is the file type in byte 0, followed by its first page number as an Int32 at
        // byte 1.
        FFileList[i].FileID = static_cast<TVOZDBFileType>(p[0]);
        FFileList[i].FirstPageNo = rtl::LoadI32(p + 1);
    }
}

// Rewrites the whole file from FFileList, in the same item layout that LoadDirectory reads.
// CreateFile only appends in memory, so a new entry reaches the disk only through this call.
void TVOZSystemDirectory::SaveDirectory() {
    std::vector<uint8_t> bytes(FFileList.size() * TVOZSystemDirectoryListItem::Size);
    for (size_t i = 0; i < FFileList.size(); ++i) {
        uint8_t* p = bytes.data() + i * TVOZSystemDirectoryListItem::Size;
        p[0] = FFileList[i].FileID;
        rtl::StoreI32(p + 1, FFileList[i].FirstPageNo);
    }
    FHandle->WriteFile(SYSTEM_SESSION_ID, bytes.data(), static_cast<int32_t>(bytes.size()), acaNone, 0);
}

// Duplicates are not checked. GetFileFirstPageNo returns the first match, so a second entry of the
// same type is never returned.
void TVOZSystemDirectory::CreateFile(TVOZDBFileType FileType, int32_t FirstPageNo) {
    FFileList.push_back({FileType, FirstPageNo});
}

int32_t TVOZSystemDirectory::GetFileFirstPageNo(TVOZDBFileType FileType) const {
    for (const TVOZSystemDirectoryListItem& item : FFileList)
        if (item.FileID == FileType) return item.FirstPageNo;
    // -1 when the directory has no entry of that type.
    return -1;
}

// ---------------------------------------------------------------------------
// TVOZTableListFile

namespace {

// The stored name is a length byte followed by that many bytes. The given name is cut at 255
// bytes, as SetName cuts it, so two names that differ only after byte 255 compare equal.
bool SameTableName(const uint8_t* Stored, const std::string& Name) {
    const size_t length = std::min<size_t>(Name.size(), 255);
    if (Stored[0] != length) return false;
    for (size_t i = 0; i < length; ++i) {
        uint8_t a = Stored[1 + i], b = static_cast<uint8_t>(Name[i]);
        // Only ASCII a–z are folded to upper case; every other byte, including code-page letters
        // above 127, must match exactly. For example, a stored "\x05Users" matches "USERS" but not
        // "User" (length 4).
        if (a >= 'a' && a <= 'z') a = static_cast<uint8_t>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

void TVOZTableListItem::SetName(const std::string& Value) {
    // Names longer than 255 bytes are truncated so the length fits the prefix byte.
    const size_t length = std::min<size_t>(Value.size(), 255);
    TableName[0] = static_cast<uint8_t>(length);
    std::memcpy(TableName + 1, Value.data(), length);
}

TVOZTableListFile::TVOZTableListFile(TVOZDiskPageManager* PageManager) : LPageManager(PageManager) {}

// Creates the list file through a temporary handle that is gone on return, so the file is not left
// open. The caller keeps the returned start page and passes it to OpenFile.
int32_t TVOZTableListFile::CreateFile() {
    TVOZInternalDBTransactedAccessFile file(LPageManager, ptTableList);
    file.CreateFile(SYSTEM_SESSION_ID);
    return file.StartPageNo();
}

void TVOZTableListFile::OpenFile(int32_t aStartPageNo) {
    // A second open without CloseFile raises E30393.
    if (FHandle) throw EVOZException(err::E30393);
    FHandle = std::make_unique<TVOZInternalDBTransactedAccessFile>(LPageManager, ptTableList);
    FHandle->OpenFile(aStartPageNo);
}

void TVOZTableListFile::CloseFile() { FHandle.reset(); }

// -1 while the file is not open.
int32_t TVOZTableListFile::GetStartPageNo() const { return FHandle ? FHandle->StartPageNo() : -1; }

void TVOZTableListFile::CheckOpened() const {
    if (!FHandle) throw EVOZException::Fmt(err::E30389, std::string("GetSize"));
}

// The new list is built in a local vector and moved into FTableList only after the whole file has
// been parsed. The four Int32 fields of an item sit at offsets 256, 260, 264 and 268.
void TVOZTableListFile::Load() {
    CheckOpened();
    const std::vector<uint8_t> bytes = ReadPlainList(*FHandle);
    const int32_t count = static_cast<int32_t>(bytes.size()) / TVOZTableListItem::Size;
    std::vector<TVOZTableListItem> list(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * TVOZTableListItem::Size;
        TVOZTableListItem& item = list[i];
        std::memcpy(item.TableName, p, sizeof item.TableName);
        item.TableID = rtl::LoadI32(p + 256);
        item.MetaDataFilePageNo = rtl::LoadI32(p + 260);
        item.MostUpdatedFilePageNo = rtl::LoadI32(p + 264);
        item.LocksFilePageNo = rtl::LoadI32(p + 268);
    }
    FTableList = std::move(list);
}

// Rewrites the whole file from FTableList. AddTable, RemoveTable and RenameTable change only the
// in-memory list, so their changes reach the disk only through this call.
void TVOZTableListFile::Save() {
    if (!FHandle) throw EVOZException::Fmt(err::E30389, std::string("WriteFile"));
    std::vector<uint8_t> bytes(FTableList.size() * TVOZTableListItem::Size);
    for (size_t i = 0; i < FTableList.size(); ++i) {
        uint8_t* p = bytes.data() + i * TVOZTableListItem::Size;
        const TVOZTableListItem& item = FTableList[i];
        std::memcpy(p, item.TableName, sizeof item.TableName);
        rtl::StoreI32(p + 256, item.TableID);
        rtl::StoreI32(p + 260, item.MetaDataFilePageNo);
        rtl::StoreI32(p + 264, item.MostUpdatedFilePageNo);
        rtl::StoreI32(p + 268, item.LocksFilePageNo);
    }
    FHandle->WriteFile(SYSTEM_SESSION_ID, bytes.data(), static_cast<int32_t>(bytes.size()), acaNone, 0);
}

// Linear search using the case-folding comparison; returns the first match, or -1.
int32_t TVOZTableListFile::GetTableIndex(const std::string& TableName) const {
    for (size_t i = 0; i < FTableList.size(); ++i)
        if (SameTableName(FTableList[i].TableName, TableName)) return static_cast<int32_t>(i);
    return -1;
}

void TVOZTableListFile::AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                                 int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo) {
    // E30395, with the name, when TableExists reports the name.
    if (TableExists(TableName)) throw EVOZException::Fmt(err::E30395, TableName);
    TVOZTableListItem item;
    item.SetName(TableName);
    item.TableID = TableID;
    item.MetaDataFilePageNo = MetadataFilePageNo;
    item.MostUpdatedFilePageNo = MostUpdatedFilePageNo;
    item.LocksFilePageNo = LocksFilePageNo;
    FTableList.push_back(item);
}

void TVOZTableListFile::OpenTable(const std::string& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                                  int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) const {
    const int32_t index = GetTableIndex(TableName);
    // E30396 when no table has this name.
    if (index == -1) throw EVOZException::Fmt(err::E30396, TableName);
    const TVOZTableListItem& item = FTableList[static_cast<size_t>(index)];
    TableID = item.TableID;
    MetadataFilePageNo = item.MetaDataFilePageNo;
    MostUpdatedFilePageNo = item.MostUpdatedFilePageNo;
    LocksFilePageNo = item.LocksFilePageNo;
}

void TVOZTableListFile::RemoveTable(const std::string& TableName) {
    const int32_t index = GetTableIndex(TableName);
    // E30405 when no table has this name.
    if (index == -1) throw EVOZException::Fmt(err::E30405, TableName);
    FTableList.erase(FTableList.begin() + index);
}

void TVOZTableListFile::RenameTable(const std::string& TableName, const std::string& NewTableName) {
    const int32_t index = GetTableIndex(TableName);
    if (index == -1) throw EVOZException::Fmt(err::E30397, TableName);
    // Two tables of one name could not be told apart; the table's own name
    // in other letter case is no other table's.
    const int32_t taken = GetTableIndex(NewTableName);
    // Renaming a table to its own name in other letter case is allowed: for "orders" to "Orders",
    // taken equals index. Any other table already holding the name raises E20252.
    if (taken != -1 && taken != index) throw EVOZException::Fmt(err::E20252, NewTableName);
    FTableList[static_cast<size_t>(index)].SetName(NewTableName);
}

// Calls Load first, which discards any unsaved in-memory additions, removals or renames, and which
// throws when the file is not open. Stored names are converted from code page 1256.
void TVOZTableListFile::GetTablesList(std::vector<std::u16string>& List) {
    Load();
    List.clear();
    for (const TVOZTableListItem& item : FTableList) List.push_back(rtl::Cp1256ToWide(item.Name()));
}

}  // namespace voz
