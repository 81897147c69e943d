// Helpers shared by the files of the disk page manager and its free-space
// manager; not part of the unit's interface (included by .cpp files only).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/disk/VOZDiskPageManager.h"
#include "engine/storage/format/VOZFreeSpaceMapLayout.h"
#include "engine/storage/format/VOZPageHeader.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace diskdetail {

// 30508: the file's own numbers do not describe it.
[[noreturn]] inline void RaiseDamaged(const std::string& Why) { throw EVOZException::Fmt(err::E30508,
                                                                                         rtl::UTF8Text{Why}); }

inline int32_t ToPageNumber(int64_t Value, const char* What) {
    if (Value < 0 || Value > INT32_MAX)
        RaiseDamaged(rtl::Format("%s %d is outside the page numbers of a database", What, Value));
    return static_cast<int32_t>(Value);
}

// The largest page count an EAM page can cover must be a page number.
inline bool MapGeometryFits(uint16_t PageSize, uint16_t PageCountInExtent) {
    if (PageSize < MinPageSize || PageCountInExtent < 1) return false;
    const int64_t data = PageSize - diskpage::HeaderSize;
    return data * fsmpage::EamExtentsPerByte * PageCountInExtent <= INT32_MAX;
}

// A DatabaseId or CommitId: random, never 0 (0 is "none").
inline uint64_t DrawId() {
    for (;;)
        if (const uint64_t id = rtl::CurrentRandom().Next(); id != 0) return id;
}

// Runs its action on every way out of a scope. A failure of the action is
// swallowed: it must not replace an error already on its way.
template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action a) : FAction(std::move(a)) {}
    ~ScopeExit() {
        try {
            FAction();
        } catch (...) {
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action FAction;
};

// Every file access of the page manager is bracketed, so that in a form
// designer the file is open only while it is used.
inline auto DesignTimeBracket(TVOZDiskPageManager* Manager) {
    Manager->OpenFileForDesignTime();
    return ScopeExit([Manager] { Manager->CloseFileForDesignTime(); });
}

// Releases a counted header lock on every way out.
inline auto HeaderLockHolder(TVOZDiskPageManager* Manager) {
    return ScopeExit([Manager] { Manager->UnlockDBHeader(); });
}

}  // namespace diskdetail
}  // namespace voz
