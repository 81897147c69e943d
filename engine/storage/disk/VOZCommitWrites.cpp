#include "engine/storage/disk/VOZCommitWrites.h"

#include <algorithm>
#include <cassert>

namespace voz {

TVOZCommitWrites::~TVOZCommitWrites() {
    // A manager that goes drops the changes no session committed (a file
    // closed inside a transaction): what was kept for them goes too, and
    // no writer is left holding a registration with a manager that is gone.
    const std::vector<Entry> left = std::move(FEntries);
    FEntries.clear();
    for (const Entry& e : left) e.Writer->DropAtCancel(e.SessionID);
}

uint64_t TVOZCommitWrites::Keep(int32_t SessionID, TVOZCommitWrite* Writer) {
    assert(Writer);
    assert(std::none_of(FEntries.begin(), FEntries.end(),
                        [&](const Entry& e) { return e.SessionID == SessionID && e.Writer == Writer; }) &&
           "one registration per session and writer");
    FEntries.push_back(Entry{SessionID, Writer, ++FLastStamp});
    return FLastStamp;
}

bool TVOZCommitWrites::Holds(int32_t SessionID, const TVOZCommitWrite* Writer, uint64_t Stamp) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [&](const Entry& e) {
        return e.SessionID == SessionID && e.Writer == Writer && e.Stamp == Stamp;
    });
}

void TVOZCommitWrites::Forget(int32_t SessionID, const TVOZCommitWrite* Writer) {
    std::erase_if(FEntries, [&](const Entry& e) { return e.SessionID == SessionID && e.Writer == Writer; });
}

void TVOZCommitWrites::WriteAll(int32_t SessionID) {
    // A writer may register or forget others while it writes: the list is
    // searched afresh after every write.
    for (;;) {
        auto it = std::find_if(FEntries.begin(), FEntries.end(),
                               [&](const Entry& e) { return e.SessionID == SessionID; });
        if (it == FEntries.end()) return;
        const Entry entry = *it;
        entry.Writer->WriteAtCommit(SessionID);
        std::erase_if(FEntries, [&](const Entry& e) {
            return e.SessionID == SessionID && e.Writer == entry.Writer && e.Stamp == entry.Stamp;
        });
    }
}

void TVOZCommitWrites::DropAll(int32_t SessionID) noexcept {
    std::vector<Entry> dropped;
    for (const Entry& e : FEntries)
        if (e.SessionID == SessionID) dropped.push_back(e);
    std::erase_if(FEntries, [&](const Entry& e) { return e.SessionID == SessionID; });
    for (const Entry& e : dropped) e.Writer->DropAtCancel(SessionID);
}

}  // namespace voz
