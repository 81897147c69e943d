// A disk for the page manager's files that records what they are asked to
// store and plays a power cut: the manager's file observer tells it every
// write, size change and flush of the database file and its journal (and
// the journal's creation, the removal of its name and its folder's flush)
// before they are made; a rebuild's replacement of the file tells its
// flush, removals, folder flushes and the rename.
// Names and files are apart, as on a disk: a name's entry in its folder
// (made, removed, or moved to another file by a rename) is durable only
// once the folder is flushed; before that the cut keeps the entries as
// the last flush left them, unless everything was written.
// From the chosen change on, the disk is dead: that change and every later
// one is refused, as if the machine had stopped there. Afterwards the test
// puts back in the files only what a real disk would have kept: what was
// flushed, plus a chosen part of what was not.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/UTF.h"

namespace voztest {

class PowerCutDisk {
public:
    // What survives of the changes not flushed when the power went.
    // Nothing: none of them. Everything: all (a killed process: the
    // operating system still writes them). TornLast: all but the last
    // write, which reaches the disk only in its first sectors. EveryOther:
    // every second one, as a disk that reorders its writes may keep them.
    // SizesLost: every write, but no change of a file's length (the data
    // reached the disk, the file's new length did not; a write past the
    // end still makes the file as long as it needs).
    enum class TKeep { Nothing, Everything, TornLast, EveryOther, SizesLost };

    // Starts recording; the files as they stand now are durable.
    void Start(const std::vector<std::string>& Paths) {
        FFiles.clear();
        FNames.clear();
        FChanges = 0;
        FDead = false;
        for (const std::string& p : Paths) Track(p, true);
    }

    // The observer to give the page manager; raises at change CutAt (from
    // 0) and at every change after it. CutAt -1: never.
    voz::TVOZFileObserver Observer() {
        return [this](const std::u16string& Name, const voz::TVOZFileChange& c) { Record(rtl::UTF16ToUTF8(Name), c); };
    }

    int CutAt = -1;
    int Changes() const { return FChanges; }
    bool Dead() const { return FDead; }

    // Writes back into the files what the disk kept.
    void Restore(TKeep Keep) const {
        std::vector<std::vector<uint8_t>> images;
        for (const TFile& f : FFiles) images.push_back(Image(f, Keep));
        for (const auto& [path, entry] : FNames) {
            const int file = Keep == TKeep::Everything ? entry.Current : entry.Durable;
            std::error_code ec;
            if (file < 0) {
                std::filesystem::remove(path, ec);
                continue;
            }
            const std::vector<uint8_t>& image = images[size_t(file)];
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        }
    }

private:
    struct TChange {
        voz::TVOZFileChange::TKind Kind;
        int64_t Position = 0;
        std::vector<uint8_t> Bytes;
    };
    // A file's bytes, apart from the names that reach it.
    struct TFile {
        std::vector<uint8_t> Durable;
        std::vector<TChange> Pending;
    };
    // A name's folder entry: the file it names now and the one it names
    // on the disk (-1: none).
    struct TName {
        int Current = -1;
        int Durable = -1;
    };

    static const TChange* LastWrite(const TFile& f) {
        for (size_t i = f.Pending.size(); i-- > 0;)
            if (f.Pending[i].Kind == voz::TVOZFileChange::Write) return &f.Pending[i];
        return nullptr;
    }

    static std::vector<uint8_t> Image(const TFile& f, TKeep Keep) {
        std::vector<uint8_t> image = f.Durable;
        const TChange* lastWrite = LastWrite(f);
        for (size_t i = 0; i < f.Pending.size(); ++i) {
            const bool last = i + 1 == f.Pending.size();
            const TChange& c = f.Pending[i];
            if (!(Keep == TKeep::Everything || Keep == TKeep::TornLast || (Keep == TKeep::EveryOther && i % 2 == 1) ||
                  (Keep == TKeep::EveryOther && last && i == 0) ||
                  (Keep == TKeep::SizesLost && c.Kind != voz::TVOZFileChange::SetSize)))
                continue;
            if (c.Kind == voz::TVOZFileChange::SetSize) {
                image.resize(size_t(c.Position));
                continue;
            }
            size_t count = c.Bytes.size();
            if (Keep == TKeep::TornLast && &c == lastWrite) count = count / 2 / 512 * 512;
            if (image.size() < size_t(c.Position) + count) image.resize(size_t(c.Position) + count);
            std::copy(c.Bytes.begin(), c.Bytes.begin() + long(count), image.begin() + long(c.Position));
        }
        return image;
    }

    // Read in one piece: a byte at a time through the stream's iterator is
    // slow under the sanitizers, and a run starts thousands of recordings.
    static std::vector<uint8_t> ReadAll(const std::string& Path) {
        std::ifstream in(Path, std::ios::binary | std::ios::ate);
        if (!in) return {};
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
        return bytes;
    }

    static std::string FolderOf(const std::string& Path) {
        return std::filesystem::path(Path).parent_path().lexically_normal().string();
    }

    // The entry of a name first met: a file that stood there at Start is
    // durable; one that appeared since (made by a step the disk was not
    // told of) is all unflushed, its entry not yet durable either.
    TName& Track(const std::string& Path, bool AtStart = false) {
        auto [it, fresh] = FNames.try_emplace(Path);
        if (fresh && std::filesystem::exists(Path)) {
            std::vector<uint8_t> bytes = ReadAll(Path);
            TFile f;
            if (AtStart)
                f.Durable = std::move(bytes);
            else
                f.Pending.push_back({voz::TVOZFileChange::Write, 0, std::move(bytes)});
            FFiles.push_back(std::move(f));
            it->second.Current = int(FFiles.size()) - 1;
            if (AtStart) it->second.Durable = it->second.Current;
        }
        return it->second;
    }

    void Record(const std::string& Path, const voz::TVOZFileChange& c) {
        if (FDead || FChanges == CutAt) {
            FDead = true;
            throw voz::EVOZException(1, "the power is off");
        }
        ++FChanges;
        TName& name = Track(Path);
        if (c.Kind == voz::TVOZFileChange::Create) {
            FFiles.emplace_back();
            name.Current = int(FFiles.size()) - 1;
            return;
        }
        if (c.Kind == voz::TVOZFileChange::SyncFolder) {
            const std::string folder = FolderOf(Path);
            for (auto& [path, entry] : FNames)
                if (FolderOf(path) == folder) entry.Durable = entry.Current;
            return;
        }
        if (c.Kind == voz::TVOZFileChange::Remove) {
            name.Current = -1;
            return;
        }
        if (c.Kind == voz::TVOZFileChange::Rename) {
            const int file = name.Current;
            TName& target = Track(rtl::UTF16ToUTF8(*c.NewName));
            target.Current = file;
            FNames[Path].Current = -1;
            return;
        }
        if (name.Current < 0) return;
        TFile& f = FFiles[size_t(name.Current)];
        switch (c.Kind) {
            case voz::TVOZFileChange::Write: {
                const auto* b = static_cast<const uint8_t*>(c.Bytes);
                f.Pending.push_back({c.Kind, c.Position, std::vector<uint8_t>(b, b + c.Count)});
                break;
            }
            case voz::TVOZFileChange::SetSize: f.Pending.push_back({c.Kind, c.Position, {}}); break;
            case voz::TVOZFileChange::Sync:
                for (const TChange& p : f.Pending) {
                    if (p.Kind == voz::TVOZFileChange::SetSize) {
                        f.Durable.resize(size_t(p.Position));
                        continue;
                    }
                    if (f.Durable.size() < p.Position + p.Bytes.size()) f.Durable.resize(p.Position + p.Bytes.size());
                    std::copy(p.Bytes.begin(), p.Bytes.end(), f.Durable.begin() + long(p.Position));
                }
                f.Pending.clear();
                break;
            default: break;
        }
    }

    std::vector<TFile> FFiles;
    std::map<std::string, TName> FNames;
    int FChanges = 0;
    bool FDead = false;
};

}  // namespace voztest
