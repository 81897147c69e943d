#include "engine/storage/disk/VOZKeptInternalFiles.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace voz {

// A new member of the stamp must be compared in its operator== too.
static_assert(sizeof(TVOZKeptFileStamp) == 80, "compare the new member of TVOZKeptFileStamp in its operator==");

namespace {

// Set and cleared only by the storage runtime, on the thread that starts
// and ends the program.
TVOZKeptInternalFiles* GKeptInternalFiles = nullptr;

}  // namespace

TVOZKeptInternalFiles* KeptInternalFiles() { return GKeptInternalFiles; }

void SetKeptInternalFiles(TVOZKeptInternalFiles* Store) {
    assert((!Store || !GKeptInternalFiles) && "a second store of kept internal files");
    GKeptInternalFiles = Store;
}

std::shared_ptr<const TVOZKeptFile> TVOZKeptInternalFiles::Take(const TVOZKeptFileStamp& Stamp,
                                                               std::shared_ptr<const TVOZKeptParse>* Parse) {
    if (Parse) Parse->reset();
    std::lock_guard<std::mutex> guard(FLock);
    ++FCounts.Takes;
    // The most recently used stand last: an open takes what the last one
    // filled.
    for (size_t i = FEntries.size(); i-- > 0;) {
        if (!(FEntries[i].Stamp == Stamp)) continue;
        ++FCounts.Hits;
        std::shared_ptr<const TVOZKeptFile> content = FEntries[i].Content;
        if (Parse && FEntries[i].Parse) {
            *Parse = FEntries[i].Parse;
            ++FCounts.ParseHits;
        }
        if (i + 1 != FEntries.size()) {
            TEntry used = std::move(FEntries[i]);
            FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(i));
            FEntries.push_back(std::move(used));
        }
        return content;
    }
    return nullptr;
}

void TVOZKeptInternalFiles::Fill(const TVOZKeptFileStamp& Stamp, TVOZKeptFile Content) {
    if (Content.Bytes.size() > MaxEntryBytes) return;
    auto kept = std::make_shared<const TVOZKeptFile>(std::move(Content));
    std::lock_guard<std::mutex> guard(FLock);
    ++FCounts.Fills;
    bool knownFile = false;
    // One state per internal file: another state of it is no longer the
    // file's (or will be again only after a state that is not this one).
    std::erase_if(FEntries, [&](const TEntry& e) {
        if (e.Stamp.File == Stamp.File) knownFile = true;
        if (!e.Stamp.SameFile(Stamp)) return false;
        FBytes -= e.Footprint();
        return true;
    });
    FBytes += kept->Footprint();
    FEntries.push_back({Stamp, std::move(kept), nullptr});
    TrimLocked(!knownFile);
}

void TVOZKeptInternalFiles::KeepParse(const TVOZKeptFileStamp& Stamp, const std::vector<uint8_t>& Bytes,
                                      std::shared_ptr<const TVOZKeptParse> Parse) {
    if (!Parse) return;
    std::lock_guard<std::mutex> guard(FLock);
    for (size_t i = FEntries.size(); i-- > 0;) {
        TEntry& e = FEntries[i];
        if (!(e.Stamp == Stamp)) continue;
        // Made of other bytes than these (another open filled the entry
        // again in between): not this entry's parse.
        if (e.Content->Bytes != Bytes) return;
        FBytes -= e.Footprint();
        e.Parse = std::move(Parse);
        FBytes += e.Footprint();
        TrimLocked(false);
        return;
    }
}

size_t TVOZKeptInternalFiles::DatabaseFileCountLocked() const {
    std::vector<rtl::FileId> files;
    for (const TEntry& e : FEntries)
        if (std::find(files.begin(), files.end(), e.Stamp.File) == files.end()) files.push_back(e.Stamp.File);
    return files.size();
}

void TVOZKeptInternalFiles::TrimLocked(bool NewFile) {
    const auto dropOldest = [this] {
        FBytes -= FEntries.front().Footprint();
        FEntries.erase(FEntries.begin());
    };
    while (!FEntries.empty() && (FEntries.size() > MaxEntries || FBytes > MaxBytes)) dropOldest();
    // Only an entry of a database file not kept yet adds one.
    if (NewFile)
        while (!FEntries.empty() && DatabaseFileCountLocked() > MaxDatabaseFiles) dropOldest();
    assert(FEntries.size() <= MaxEntries && FBytes <= MaxBytes);
    assert(DatabaseFileCountLocked() <= MaxDatabaseFiles);
}

TVOZKeptInternalFiles::TCounts TVOZKeptInternalFiles::Counts() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FCounts;
}

size_t TVOZKeptInternalFiles::EntryCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FEntries.size();
}

size_t TVOZKeptInternalFiles::Bytes() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FBytes;
}

}  // namespace voz
