// The room a key search of a table builds its one condition in, kept with
// the table data: a FindKey or a look-up by key would otherwise make a
// condition object and an array slot on the heap for every search and free
// both when it is over, which costs more than choosing the scan.
//
// Nothing in the room is an answer kept between searches: every take writes
// the condition afresh from the caller's key condition, so there is no
// stamp to compare. What is kept is room (the condition object and the
// array's capacity). It is used under the table data's lock only, by one
// search at a time: a search the first one leads to on the same thread (a
// component's record filter that searches the same table) finds the room
// taken and builds its conditions on the heap as before.
#pragma once

#include <cassert>
#include <memory>

#include "engine/storage/btree/VOZScanConditions.h"

namespace voz {

class TVOZKeySearchRoom {
public:
    // The room's array with one condition over the key buffer Key lends
    // (not a copy of it), as a key search's conditions are prepared; given
    // back when the hold ends, whatever way the search ends. Held() is
    // false when another search on this thread holds the room.
    class THold {
    public:
        THold(TVOZKeySearchRoom& Room, const TVOZScanSearchCondition& Key) : FRoom(Room.FBusy ? nullptr : &Room) {
            if (!FRoom) return;
            assert(Room.FConditions.Items.empty() && "the room's array was not given back empty");
            FRoom->Fill(Key);
            FRoom->FBusy = true;
        }
        ~THold() {
            if (FRoom) FRoom->GiveBack();
        }
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

        bool Held() const { return FRoom != nullptr; }
        TVOZScanSearchConditionArray& Conditions() const {
            assert(FRoom);
            return FRoom->FConditions;
        }

    private:
        TVOZKeySearchRoom* FRoom;
    };

private:
    void Fill(const TVOZScanSearchCondition& Key) {
        assert(!Key.Expression && Key.ParentExpressions.empty() && "a key condition holds no expression");
        // Made once, and again only when a search left it changed (see
        // GiveBack); the array keeps its capacity, so no take allocates.
        if (!FSpare) FSpare = std::make_unique<TVOZScanSearchCondition>(true);
        TVOZScanSearchCondition& c = *FSpare;
        c.Expression = nullptr;
        c.Condition = Key.Condition;
        c.KeyRecordBuffer = Key.KeyRecordBuffer;
        c.KeyRecordBufferSize = Key.KeyRecordBufferSize;
        c.KeyFieldCount = Key.KeyFieldCount;
        c.IndexID = Key.IndexID;
        c.CreatedFromExpression = Key.CreatedFromExpression;
        c.PartialCompare = Key.PartialCompare;
        c.ThreeValuedLogic = Key.ThreeValuedLogic;
        c.ParentExpressions.clear();
        c.ParentExpressionNodes.clear();
        FConditions.Items.push_back(std::move(FSpare));
    }
    void GiveBack() {
        auto& items = FConditions.Items;
        // The condition comes back as it went out unless the search
        // replaced or changed what it is (an owned key buffer): then it is
        // freed with the array's items and made anew at the next take.
        if (items.size() == 1 && items[0] && items[0]->ExternalKeyRecordBuffer() && !items[0]->Expression)
            FSpare = std::move(items[0]);
        items.clear();
        FBusy = false;
    }

    TVOZScanSearchConditionArray FConditions;
    std::unique_ptr<TVOZScanSearchCondition> FSpare;
    bool FBusy = false;
};

}  // namespace voz
