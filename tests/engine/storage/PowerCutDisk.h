// A disk for the page manager's files that records what they are asked to
// store and plays a power cut: the manager's file observer tells it every
// write, size change and flush of the database file and its journal (and
// the journal's creation, the removal of its name and its folder's flush)
// before they are made.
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
        FChanges = 0;
        FDead = false;
        for (const std::string& p : Paths) Track(p);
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
        for (const auto& [path, f] : FFiles) {
            std::vector<const TChange*> kept;
            for (size_t i = 0; i < f.Pending.size(); ++i) {
                const bool last = i + 1 == f.Pending.size();
                if (Keep == TKeep::Everything || Keep == TKeep::TornLast ||
                    (Keep == TKeep::EveryOther && i % 2 == 1) || (Keep == TKeep::EveryOther && last && i == 0) ||
                    (Keep == TKeep::SizesLost && f.Pending[i].Kind != voz::TVOZFileChange::SetSize))
                    kept.push_back(&f.Pending[i]);
            }
            // A file made but not yet entered durably in its folder is gone
            // unless the operating system got to write everything; a file
            // whose name was removed comes back unless its folder was synced
            // or everything was written.
            const bool exists = Keep == TKeep::Everything ? f.Exists : f.DurableExists;
            std::error_code ec;
            if (!exists) {
                std::filesystem::remove(path, ec);
                continue;
            }
            std::vector<uint8_t> image = f.Durable;
            for (size_t i = 0; i < kept.size(); ++i) {
                const TChange& c = *kept[i];
                if (c.Kind == voz::TVOZFileChange::SetSize) {
                    image.resize(size_t(c.Position));
                    continue;
                }
                size_t count = c.Bytes.size();
                if (Keep == TKeep::TornLast && kept[i] == LastWrite(f)) count = count / 2 / 512 * 512;
                if (image.size() < size_t(c.Position) + count) image.resize(size_t(c.Position) + count);
                std::copy(c.Bytes.begin(), c.Bytes.begin() + long(count), image.begin() + long(c.Position));
            }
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
    struct TFile {
        bool Exists = false;
        bool DurableExists = false;
        std::vector<uint8_t> Durable;
        std::vector<TChange> Pending;
    };

    static const TChange* LastWrite(const TFile& f) {
        for (size_t i = f.Pending.size(); i-- > 0;)
            if (f.Pending[i].Kind == voz::TVOZFileChange::Write) return &f.Pending[i];
        return nullptr;
    }

    TFile& Track(const std::string& Path) {
        auto [it, fresh] = FFiles.try_emplace(Path);
        if (fresh && std::filesystem::exists(Path)) {
            std::ifstream in(Path, std::ios::binary);
            it->second.Durable.assign(std::istreambuf_iterator<char>(in), {});
            it->second.Exists = it->second.DurableExists = true;
        }
        return it->second;
    }

    void Record(const std::string& Path, const voz::TVOZFileChange& c) {
        if (FDead || FChanges == CutAt) {
            FDead = true;
            throw voz::EVOZException(1, "the power is off");
        }
        ++FChanges;
        TFile& f = Track(Path);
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
            case voz::TVOZFileChange::Create:
                f.Exists = true;
                f.DurableExists = false;
                f.Durable.clear();
                f.Pending.clear();
                break;
            case voz::TVOZFileChange::SyncFolder: f.DurableExists = f.Exists; break;
            case voz::TVOZFileChange::Remove: f.Exists = false; break;
        }
    }

    std::map<std::string, TFile> FFiles;
    int FChanges = 0;
    bool FDead = false;
};

}  // namespace voztest
