// Writes a session's commit makes before anything else.
//
// A table's counters change with every record. Stored at every change of a
// transaction they would cost a page write per record that only the last
// one needs, so inside a transaction the table keeps them in memory and
// registers here; the commit of the session (TVOZDiskPageManager::
// ApplyChanges, the one way a session's pages reach the file) calls every
// registered writer first, so the counters go into the same all-or-nothing
// commit as the records they count, and no caller of a commit has to
// remember them. A roll-back (CancelChanges) drops what was kept.
//
// A registration carries a stamp; the writer compares it at every use of
// what it kept (Holds), so kept bytes that a commit or roll-back has
// already settled can never pass for the truth.
#pragma once

#include <cstdint>
#include <vector>

namespace voz {

class TVOZCommitWrite {
public:
    // Puts what is kept for the session into the session's pages. A
    // failure fails the commit before the commit writes anything; the
    // registration then stays for the next try.
    virtual void WriteAtCommit(int32_t SessionID) = 0;
    // The session's changes are dropped: so is what was kept for it.
    virtual void DropAtCancel(int32_t SessionID) noexcept = 0;

protected:
    ~TVOZCommitWrite() = default;
};

class TVOZCommitWrites {
public:
    TVOZCommitWrites() = default;
    TVOZCommitWrites(const TVOZCommitWrites&) = delete;
    TVOZCommitWrites& operator=(const TVOZCommitWrites&) = delete;
    // What is still kept is dropped (DropAtCancel), as the manager drops
    // the changes no session committed.
    ~TVOZCommitWrites();

    // Writer keeps something for the session's commit; the stamp of the
    // registration (never 0). One registration per session and writer.
    uint64_t Keep(int32_t SessionID, TVOZCommitWrite* Writer);
    // Whether that registration still stands.
    bool Holds(int32_t SessionID, const TVOZCommitWrite* Writer, uint64_t Stamp) const;
    // The writer settled it itself (or goes away): the registration ends.
    void Forget(int32_t SessionID, const TVOZCommitWrite* Writer);
    // The commit: every writer of the session writes, each registration
    // ending once its write succeeded.
    void WriteAll(int32_t SessionID);
    // The roll-back: every writer of the session drops what it kept.
    void DropAll(int32_t SessionID) noexcept;
    bool Empty() const { return FEntries.empty(); }

private:
    struct Entry {
        int32_t SessionID;
        TVOZCommitWrite* Writer;
        uint64_t Stamp;
    };
    std::vector<Entry> FEntries;
    uint64_t FLastStamp = 0;
};

}  // namespace voz
