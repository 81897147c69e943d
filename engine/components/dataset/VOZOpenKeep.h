// What a data set made at its last open and may use again at the next:
// the definitions it made of its cursor's columns, and its key buffers.
//
// An open converts the cursor's columns into three lists of definitions
// (the engine's copy, the advanced and the framework's ones, and a copy of
// the advanced ones to restructure from) and needs six key buffers; a
// prepared query run again, or a table component opened again, describes
// the same columns every time, so converting and allocating anew at every
// open would repeat the same work. The keep remembers what the last
// conversion was made from (the cursor's visible columns, its constraints
// and the object ids of all its columns) and what it made; at the next
// open the lists are used again when the cursor describes exactly the
// same, each list checked against what was made and copied again only
// where a caller changed it. Anything else (another statement, a table
// altered, a parameter that gives a column another type) converts afresh.
//
// What a caller sees stays as a conversion at every open would leave it:
// a close still empties the engine's and the advanced lists (they are set
// aside here, the lists themselves stay the data set's), the framework's
// definitions and the restructure copy keep what they held, and an open
// gives every list the contents a conversion gives it.
//
// The cursor's own lists are never changed in place, only replaced: the
// keep holds those it last found to match, and an open whose cursor shows
// the very same objects (a prepared query run again over its kept result
// table) matches without comparing; the engine's copy is then left due on
// the visible list, as a conversion leaves it, and made only if asked for
// (or by the keep, at an open that compares it).
//
// Each list a caller may change between opens (the advanced ones, the
// restructure copy, the framework's) is compared with what was made only
// when its change counter moved since it was last found to hold it; a list
// set aside at a close, and taken back at the next open, keeps what it was
// found to hold while neither its counter nor that of the list it waited
// in moved. Debug builds compare the contents too.
//
// Key buffers set aside at a close are taken again by an open whose cursor
// asks for buffers of the same size; each is initialised again as a new
// one is.
//
// Record buffers (the ring of the records shown and its scratch buffer)
// let go of when the ring shrinks wait here too, up to a few, under the
// size their block has (read from the block itself): an open that asks for
// buffers of that size takes them, zero-filled as a new block is; one of
// another size frees them all first. At a close the whole ring waits so,
// as one list under the one size all its blocks have, and the next open
// takes it back whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "platform/db/FieldDefs.h"

namespace voz {

class TVOZCursor;

class TVOZOpenKeep {
public:
    static constexpr size_t KeyBufferCount = 6;
    using TKeyBuffers = std::array<TVOZMemBlock, KeyBufferCount>;

    TVOZOpenKeep() = default;
    ~TVOZOpenKeep();
    TVOZOpenKeep(const TVOZOpenKeep&) = delete;
    TVOZOpenKeep& operator=(const TVOZOpenKeep&) = delete;

    // ---- definitions
    // Right after the cursor described its columns: when they are what the
    // kept conversion was made from, the lists get what it made (taken back
    // from aside, or copied where a caller changed them) and the answer is
    // true; false leaves the conversion to the caller. The engine's list is
    // given with the visible list its copy is due on (none: it holds the
    // copy): where the cursor shows the very lists the keep was last found
    // to match, the copy is due on the cursor's visible list again, as a
    // conversion leaves it; else the copy is made where due and compared.
    bool Restore(const TVOZCursor& Cursor, TVOZFieldDefs& VOZFieldDefs,
                 std::shared_ptr<const TVOZFieldDefs>& VOZFieldDefsDue, TVOZAdvFieldDefs& AdvFieldDefs,
                 TVOZAdvFieldDefs& RestructureFieldDefs, db::TFieldDefs& FieldDefs);
    // Before a conversion: nothing is kept until it has succeeded.
    void Forget() noexcept;
    // Whether a conversion is kept for the next open.
    bool Valid() const noexcept { return FValid; }
    // After a conversion of the cursor's columns into these lists. The
    // first conversion of a data set is only counted: most data sets of a
    // short-lived program are opened once and would never take back what
    // copying them here costs; from the second on, opens are expected to
    // repeat and the conversion is kept.
    void Remember(const TVOZCursor& Cursor, const TVOZAdvFieldDefs& AdvFieldDefs, const db::TFieldDefs& FieldDefs);
    // At a close: the engine's and the advanced lists' definitions go
    // aside, the lists are left empty.
    void SetAside(TVOZFieldDefs& VOZFieldDefs, TVOZAdvFieldDefs& AdvFieldDefs) noexcept;

    // ---- key buffers
    // The buffers set aside (those the last open made) when they have Size
    // bytes (true), else none.
    bool TakeKeyBuffers(TKeyBuffers& Buffers, int32_t Size) noexcept;
    // The data set's buffers now have Size bytes (taken or allocated).
    void NoteKeyBufferSize(int32_t Size) noexcept { FInUseSize = Size; }
    // The buffers in use go aside with the size noted; Buffers is left
    // empty.
    void SetKeyBuffersAside(TKeyBuffers& Buffers) noexcept;

    // ---- record buffers
    static constexpr size_t MostRecordBuffersAside = 16;
    // A record buffer of Size bytes set aside before, zero-filled; nullptr
    // when none of that size waits (those of another size are freed).
    uint8_t* TakeRecordBuffer(int32_t Size) noexcept;
    // Buffer, a block of the engine's allocator that nothing refers to any
    // more, waits for a later take instead of being freed (freed when
    // MostRecordBuffersAside wait already, or when it is of another size
    // than those waiting, which are freed then).
    void SetRecordBufferAside(uint8_t* Buffer) noexcept;

    // ---- the ring of record buffers
    // At a close: Buffers, blocks of the engine's allocator that nothing
    // refers to any more, wait as one list and Buffers is left empty
    // (true); false, and nothing taken, unless all have one size.
    bool SetRingAside(std::vector<uint8_t*>& Buffers) noexcept;
    // At an open, into the empty Buffers: up to Count buffers of the ring
    // set aside when its blocks have Size bytes, zero-filled as new blocks
    // are (a ring of another size is freed).
    void TakeRing(std::vector<uint8_t*>& Buffers, int32_t Count, int32_t Size) noexcept;
    // A block of Size bytes joined the ring (made or taken one by one):
    // while every block since the ring was last empty has one size, the
    // ring goes aside under it without asking each block (see FRingMade).
    void NoteRingBlock(int64_t Size) noexcept {
        if (FRingMade == -1) FRingMade = Size;
        else if (FRingMade != Size) FRingMade = -2;
    }

private:
    void FreeRing() noexcept;

    // Where a list was last found to hold what the keep made: which list,
    // and its change counter then.
    struct TSeen {
        const void* List = nullptr;
        uint64_t At = 0;
        template <class TList>
        bool Holds(const TList& L) const noexcept { return List == &L && At == L.ChangeCount(); }
        template <class TList>
        void Note(const TList& L) noexcept { List = &L; At = L.ChangeCount(); }
        void Forget() noexcept { List = nullptr; }
    };

    void ForgetSeen() noexcept;
    // Whether the cursor shows the lists the keep last found to be what the
    // conversion was made from: the cursor's lists are never changed in
    // place, only replaced, and the keep holds them, so the same objects
    // hold the same definitions.
    bool SameSources(const TVOZCursor& Cursor) const noexcept;
    // The cursor's lists are what the conversion was made from.
    void NoteSources(const TVOZCursor& Cursor);

    bool FValid = false;
    int32_t FConversions = 0;
    // What the conversion was made from (the visible columns are checked
    // against the engine's list, their copy).
    TVOZConstraintDefs FConstraints;
    std::vector<int32_t> FAllObjectIDs;
    // The cursor's lists last found to be what it was made from (none when
    // not known), held so that they stay those objects.
    std::shared_ptr<const TVOZFieldDefs> FVisibleFrom, FAllFrom;
    std::shared_ptr<const TVOZConstraintDefs> FConstraintsFrom;
#ifndef NDEBUG
    // A copy of FVisibleFrom as it was found, to check it never changed.
    TVOZFieldDefs FVisibleFromCopy;
#endif
    // What it made.
    TVOZAdvFieldDefs FAdvMade;
    db::TFieldDefs FMade;
    // The lists' definitions while the data set is closed.
    TVOZFieldDefs FAsideVOZ;
    TVOZAdvFieldDefs FAsideAdv;
    TSeen FAdvSeen, FRestructureSeen, FFrameworkSeen, FAsideAdvSeen;
    TKeyBuffers FKeyBuffers;
    int32_t FKeyBufferSize = -1;
    int32_t FInUseSize = -1;
    // Blocks of FRecordBufferSize bytes each.
    std::vector<TVOZMemBlock> FRecordBuffers;
    int64_t FRecordBufferSize = -1;
    // The ring set aside at the last close, blocks of FRingSize bytes each
    // (owned here: freed by FreeRing), in the framework's list type so
    // that it changes hands whole.
    std::vector<uint8_t*> FRing;
    int64_t FRingSize = -1;
    // The size of every block the data set's ring got since it was last
    // empty (TakeRing starts it again): -1 none yet, -2 blocks of more
    // than one size (each is asked its size then).
    int64_t FRingMade = -1;
};

}  // namespace voz
