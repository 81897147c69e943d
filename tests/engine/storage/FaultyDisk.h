// A disk for the page manager's files that fails the steps a test chooses,
// as a failing or a full disk does: the page manager's fault hook offers it
// every read, write, size change and flush of the database file and its
// journal before the step is taken, and it answers an errno value for the
// chosen ones. The file's own handling of a failed step then runs as for a
// real failure.
//
// The steps are counted from Start. A fault at step N either fails that
// step and every repetition of it that follows at once (a file tries a
// failed step again; a sector that cannot be written stays so while it is
// asked), or every step from N on (a disk that has gone away). Room plays
// a full disk: a write past a file's end, or a growth, that would make the
// files together larger than Room bytes fails with ENOSPC.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/disk/VOZDatabaseFile.h"
#include "platform/rtl/UTF.h"

namespace voztest {

class FaultyDisk {
public:
    enum class TLasting { Once, FromThenOn };

    struct TStep {
        std::string File;
        voz::TVOZFileCall::TKind Kind;
        int64_t Position;
        int64_t Count;
        bool operator==(const TStep&) const = default;
    };

    // Counting from now, healthy.
    void Start() {
        Steps.clear();
        Failed = 0;
        FailAt = -1;
        FRepeating = false;
    }
    void Arm(int Step, int Error, TLasting Lasting) {
        FailAt = Step;
        FError = Error;
        FLasting = Lasting;
        FRepeating = false;
    }
    // Healthy again; the count goes on.
    void Clear() {
        FailAt = -1;
        FRepeating = false;
    }

    voz::TVOZFileFault Hook() {
        return [this](const std::u16string& Name, const voz::TVOZFileCall& Call) { return Ask(Name, Call); };
    }

    // Every step offered since Start, a repeated one once for each time.
    std::vector<TStep> Steps;
    // Steps that were failed.
    int Failed = 0;
    int FailAt = -1;
    // A full disk: bytes the files may take together; -1 for no limit.
    int64_t Room = -1;

private:
    int Ask(const std::u16string& Name, const voz::TVOZFileCall& Call) {
        const TStep step{rtl::UTF16ToUTF8(Name), Call.Kind, Call.Position, Call.Count};
        const int no = static_cast<int>(Steps.size());
        const bool repeat = !Steps.empty() && Steps.back() == step;
        Steps.push_back(step);
        FFiles[step.File] = true;
        int error = 0;
        if (FailAt >= 0 && (no == FailAt || (FLasting == TLasting::FromThenOn && no > FailAt) ||
                            (FRepeating && repeat))) {
            error = FError;
        }
        FRepeating = error != 0 && FLasting == TLasting::Once;
        if (error == 0 && Room >= 0) error = FullDisk(step);
        if (error != 0) ++Failed;
        return error;
    }

    int FullDisk(const TStep& Step) {
        if (Step.Kind != voz::TVOZFileCall::Write && Step.Kind != voz::TVOZFileCall::SetSize) return 0;
        const int64_t end = Step.Kind == voz::TVOZFileCall::Write ? Step.Position + Step.Count : Step.Position;
        std::error_code ec;
        const int64_t size = static_cast<int64_t>(std::filesystem::file_size(Step.File, ec));
        if (ec || end <= size) return 0;
        int64_t total = end - size;
        for (const auto& [file, seen] : FFiles) {
            const auto bytes = std::filesystem::file_size(file, ec);
            if (!ec) total += static_cast<int64_t>(bytes);
        }
        return total > Room ? ENOSPC : 0;
    }

    int FError = EIO;
    TLasting FLasting = TLasting::Once;
    bool FRepeating = false;
    std::map<std::string, bool> FFiles;
};

}  // namespace voztest
