// The keep of table components between statements.
#include "engine/sql/stmt/VOZKeptTables.h"

#include <atomic>
#include <cassert>
#include <typeinfo>

#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

// Another process may commit to the table's file: in multi-user mode, and
// where this process got the file read-only (single-user, another process
// holds it).
bool OthersMayCommit(const TVOZTable& Table) {
    const TVOZDatabase* database = Table.Database();
    return database && (database->MultiUser() || database->ReadOnly());
}

}  // namespace

namespace {

uint64_t NewKeepSerial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

TVOZKeptTables::TVOZKeptTables() : FSerial(NewKeepSerial()) {}

TVOZKeptTables::~TVOZKeptTables() {
    // Each table closes in its destructor; none may stop the others.
    FEntries.clear();
}

TVOZKeptTables* TVOZKeptTables::Of(TVOZDatabase& Database, bool Make) {
    // The class is final: its exact type is the only one to look for, which
    // is cheaper to ask than a cast through the class tree at every
    // statement.
    TVOZDatabaseKept* held = Database.Kept();
    auto* kept = held && typeid(*held) == typeid(TVOZKeptTables) ? static_cast<TVOZKeptTables*>(held) : nullptr;
    if (!kept && Make) {
        auto made = std::make_unique<TVOZKeptTables>();
        kept = made.get();
        Database.SetKept(std::move(made));
    }
    return kept;
}

TVOZKeptTable* TVOZKeptTables::Find(const std::string& Key) {
    const auto found = FEntries.find(Key);
    return found == FEntries.end() ? nullptr : &found->second;
}

TVOZKeptTable* TVOZKeptTables::Find(const std::string& Key, TVOZKeptEntryNote& Note) {
    if (Note.Entry && Note.Keep == FSerial && Note.Removals == FRemovals) {
        assert(Note.Entry == Find(Key) && "a noted kept entry is not the one of its key");
        return Note.Entry;
    }
    TVOZKeptTable* found = Find(Key);
    Note = TVOZKeptEntryNote{FSerial, FRemovals, found};
    return found;
}

TVOZKeptTable& TVOZKeptTables::Slot(const std::string& Key) { return FEntries[Key]; }

std::unique_ptr<TVOZTable> TVOZKeptTables::Remove(const std::string& Key) {
    const auto found = FEntries.find(Key);
    if (found == FEntries.end()) return nullptr;
    std::unique_ptr<TVOZTable> table = std::move(found->second.Table);
    FEntries.erase(found);
    ++FRemovals;
    return table;
}

void TVOZKeptTables::Drop(const std::string& Key) noexcept {
    std::unique_ptr<TVOZTable> table = Remove(Key);
    if (!table) return;
    try {
        table->Close();
    } catch (...) {
    }
}

bool TVOZKeptTables::Current(TVOZKeptTable& Entry) {
    assert(Entry.Open());
    // Between statements nothing reads through a kept table: a setting
    // changed on its cursor meanwhile would reach the next reader.
    const bool asOpened = Entry.Table->Handle()->IsAsOpened();
    assert(asOpened && "a kept table's cursor changed while it was kept");
    return asOpened && StillCurrent(Entry);
}

bool TVOZKeptTables::StillCurrent(TVOZKeptTable& Entry) {
    assert(Entry.Open());
    TVOZCursor& cursor = *Entry.Table->Handle();
    const uint64_t definitions = cursor.TableDefinitionsStamp();
    assert(definitions == Entry.DefinitionsStamp &&
           "a kept table's definitions changed without its release (TVOZCursor::ReleaseKept)");
    if (definitions != Entry.DefinitionsStamp) return false;
    if (!OthersMayCommit(*Entry.Table)) return true;
    int32_t now = 0;
    try {
        return Entry.CommitState && cursor.ReadFileCommitState(now) && now == *Entry.CommitState;
    } catch (...) {
        return false;
    }
}

void TVOZKeptTables::NoteUse(TVOZKeptTable& Entry, bool Locked) {
    assert(Entry.Open());
    TVOZCursor& cursor = *Entry.Table->Handle();
    Entry.DefinitionsStamp = cursor.TableDefinitionsStamp();
    Entry.CommitState.reset();
    if (!Locked || !OthersMayCommit(*Entry.Table)) return;
    int32_t now = 0;
    try {
        if (cursor.ReadFileCommitState(now)) Entry.CommitState = now;
    } catch (...) {
    }
}

uint64_t TVOZKeptTables::NewOpenStamp() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace voz
