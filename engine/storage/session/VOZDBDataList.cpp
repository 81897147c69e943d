/*
 * Keeps the process's list of open database objects as a vector of entries, each a raw pointer
 * marked process-wide or carrying a file key and an upper-cased session name. Process-wide objects
 * are also owned through a second vector, while file objects are only referred to. Each Add
 * installs an OnDestroy callback that calls Remove. Every public method takes the recursive lock,
 * so a caller already holding it through TVOZDBDataListLock may call them again.
 */
#include "engine/storage/session/VOZDBDataList.h"

#include <algorithm>
#include <filesystem>

#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZDatabaseFileKey TVOZDatabaseFileKey::Of(const std::string& OSPath) {
    TVOZDatabaseFileKey key;
    // A zero return counts as success: the key then carries the file's identity and leaves Path
    // empty.
    if (rtl::GetFileId(OSPath, key.FileId) == 0) {
        key.HasFileId = true;
        return key;
    }
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(OSPath, ec);
    // When absolute fails, the path is normalised as given, so "dir/../x.db" becomes "x.db".
    key.Path = (ec ? std::filesystem::path(OSPath) : p).lexically_normal().string();
    return key;
}

TVOZDatabaseFileKey TVOZDatabaseFileKey::Of(const rtl::FileLook& Look) {
    TVOZDatabaseFileKey key;
    key.HasFileId = true;
    key.FileId = Look.Id;
    return key;
}

bool TVOZDatabaseFileKey::SameFile(const TVOZDatabaseFileKey& Other) const {
    // A key with an identity never matches a path-only key, even for the same file; RefreshFileKey
    // is what moves a path-only entry over.
    if (HasFileId != Other.HasFileId) return false;
    return HasFileId ? FileId == Other.FileId : Path == Other.Path;
}

TVOZDBDataList::~TVOZDBDataList() {
    // File databases still listed outlive the list only in a program that
    // never disconnected their sessions: they must not call back into it.
    for (TEntry& e : FEntries)
        if (!e.ProcessWide) e.Data->OnDestroy = nullptr;
    FEntries.clear();
    // OnDestroy is cleared before the owning vector frees the objects, so their destruction cannot
    // call Remove on a list that is being torn down.
    for (auto& db : FProcessDatabases) db->OnDestroy = nullptr;
    FProcessDatabases.clear();
}

TVOZDatabaseData* TVOZDBDataList::AddProcessDatabase(std::unique_ptr<TVOZDatabaseData> DatabaseData) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    TEntry e;
    e.Data = DatabaseData.get();
    e.ProcessWide = true;
    FEntries.push_back(e);
    // The raw pointer stays valid after the move, because moving a unique_ptr keeps the same
    // object.
    FProcessDatabases.push_back(std::move(DatabaseData));
    TVOZDatabaseData* db = FProcessDatabases.back().get();
    db->OnDestroy = [this](TVOZDatabaseData* d) { Remove(d); };
    return db;
}

void TVOZDBDataList::AddFileDatabase(TVOZDatabaseData* DatabaseData, const TVOZDatabaseFileKey& Key,
                                     const std::string& SessionName) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    TEntry e;
    e.Data = DatabaseData;
    e.Key = Key;
    e.SessionNameUpper = AnsiUpperCase(SessionName);
    FEntries.push_back(std::move(e));
    DatabaseData->OnDestroy = [this](TVOZDatabaseData* d) { Remove(d); };
}

void TVOZDBDataList::Remove(TVOZDatabaseData* DatabaseData) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Drops every entry with that pointer, including duplicates. FProcessDatabases is untouched,
    // so a process-wide object is only unlisted here, not freed.
    FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                                  [&](const TEntry& e) { return e.Data == DatabaseData; }),
                   FEntries.end());
}

TVOZDatabaseData* TVOZDBDataList::FindProcessDatabase(const std::string& Name) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const std::string wanted = AnsiUpperCase(Name);
    for (const TEntry& e : FEntries)
        if (e.ProcessWide && AnsiUpperCase(rtl::WideToCp1256(e.Data->DatabaseName())) == wanted) return e.Data;
    return nullptr;
}

TVOZDatabaseData* TVOZDBDataList::FindFileDatabase(const TVOZDatabaseFileKey& Key, const std::string& SessionName) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const std::string session = AnsiUpperCase(SessionName);
    for (const TEntry& e : FEntries)
        if (!e.ProcessWide && e.SessionNameUpper == session && e.Key.SameFile(Key)) return e.Data;
    return nullptr;
}

void TVOZDBDataList::RefreshFileKey(TVOZDatabaseData* DatabaseData, const std::string& OSPath) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    for (TEntry& e : FEntries)
        if (e.Data == DatabaseData && !e.ProcessWide && !e.Key.HasFileId) e.Key = TVOZDatabaseFileKey::Of(OSPath);
}

int32_t TVOZDBDataList::Count() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return static_cast<int32_t>(FEntries.size());
}

TVOZDatabaseData* TVOZDBDataList::Item(int32_t Index) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // at() throws std::out_of_range for an index past the end, and for a negative index, which the
    // cast turns into a huge size.
    return FEntries.at(static_cast<size_t>(Index)).Data;
}

bool TVOZDBDataList::Contains(TVOZDatabaseData* DatabaseData) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return std::any_of(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Data == DatabaseData; });
}

}  // namespace voz
