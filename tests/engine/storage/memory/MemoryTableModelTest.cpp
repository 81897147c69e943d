// A random run of 10,000 inserts, updates and deletes of a memory table
// with two indexes (a name index, then a unique one on ID, which refuses
// duplicate keys when the entry goes in, after the record was stored),
// checked against a plain model of the table throughout: record counts
// after every change, and at short intervals the live slots, both indexes
// read forward and backward and checked as trees, and the BLOB blocks
// kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/storage/memory/MemoryTableFixture.h"

using namespace voz;
using namespace voz_memory_test;

namespace {

// The values one live slot is expected to hold: a photoSize of 0 stands for a NULL PHOTO, and
// photoSize with seed regenerates the exact bytes through Photo, so the model never stores BLOB
// contents itself.
struct ModelRow {
    int32_t id = 0;
    std::string name;
    int32_t photoSize = 0;
    uint8_t seed = 0;
};

// The model maps each live slot to its row; std::map keeps the slots ascending, which is the
// physical order Slots() reports, so the two vectors compare directly.
class MemoryTableModel : public MemoryTableTest {
protected:
    // True when another live row already has this ID, i.e. when the unique PK_T index must refuse
    // the change. Inserts pass -1, which matches no slot; an update passes its own slot so keeping
    // its ID is not a clash.
    bool IdTaken(int32_t id, int32_t exceptSlot) const {
        for (const auto& [slot, row] : model)
            if (row.id == id && slot != exceptSlot) return true;
        return false;
    }

    void ExpectTableMatchesModel(int step) {
        SCOPED_TRACE("after step " + std::to_string(step));
        // Drops the record buffer's cached BLOB value first, so a value read or written through
        // the buffer is not counted as an extra block below.
        table->ClearBlobsCacheInRecordBuffer(record.data());
        std::vector<int32_t> slots;
        int32_t photos = 0;
        for (const auto& [slot, row] : model) {
            slots.push_back(slot);
            if (row.photoSize > 0) ++photos;
        }
        // ASSERT rather than EXPECT: with the wrong slots, every index comparison below would fail
        // too and bury the first cause.
        ASSERT_EQ(Slots(), slots);
        EXPECT_EQ(table->Blobs().Count(), photos) << "one block per stored value, none left over";

        std::vector<int32_t> ids;
        std::vector<std::string> names;
        for (const auto& [slot, row] : model) {
            ids.push_back(row.id);
            names.push_back(row.name);
        }
        // Sorted model keys are what a forward walk must yield. Names are sorted as plain byte
        // strings, so "n10" comes before "n2", and BY_NAME is expected to order them the same way.
        std::sort(ids.begin(), ids.end());
        std::sort(names.begin(), names.end());
        for (const char* index : {"PK_T", "BY_NAME"}) {
            auto* tree = dynamic_cast<TVOZBTreeRecordIndex*>(table->IndexManager()->OpenIndex(IndexID(index)));
            ASSERT_NE(tree, nullptr);
            EXPECT_NO_THROW(tree->CheckIntegrity(session.SessionID())) << index << " is a sound tree";
            const std::vector<Row> forward = WalkIndex(IndexID(index));
            std::vector<Row> backward = WalkIndex(IndexID(index), false);
            // Reversed, the backward walk must match the forward one element by element, IDs
            // included, so even rows sharing a name must come back in the same order from both
            // ends.
            std::reverse(backward.begin(), backward.end());
            ASSERT_EQ(forward.size(), model.size()) << index;
            ASSERT_EQ(backward.size(), model.size()) << index;
            for (size_t i = 0; i < forward.size(); ++i) {
                EXPECT_EQ(forward[i].id, backward[i].id) << index << " reads alike from both ends";
                if (std::string(index) == "PK_T")
                    EXPECT_EQ(forward[i].id, ids[i]) << index << " at " << i;
                else
                    EXPECT_EQ(forward[i].name, names[i]) << index << " at " << i;
            }
        }
    }

    std::map<int32_t, ModelRow> model;
};

TEST_F(MemoryTableModel, TenThousandRandomChangesKeepRecordsIndexesAndBLOBsInStepWithTheModel) {
    CreateTable(/*allocBy=*/64);
    // A fixed seed makes every run repeat the same 10,000 changes, so a failing step number can be
    // reproduced.
    std::mt19937 rng(20261213);
    // Uniform in 0..n-1; n must be at least 1, which holds for randomSlot because the model is
    // never empty when an update or delete is chosen.
    auto pick = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng); };
    auto randomSlot = [&] {
        auto it = model.begin();
        std::advance(it, pick(static_cast<int32_t>(model.size())));
        return it->first;
    };
    int32_t refused = 0;
    for (int step = 0; step < 10000; ++step) {
        const int32_t what = pick(100);
        // IDs come from only 300 values, so once the table holds many rows, duplicate IDs are
        // common and refusals occur. About one row in ten gets a PHOTO of 50 to 349 bytes.
        ModelRow row{pick(300), "n" + std::to_string(pick(40)), pick(10) == 0 ? 50 + pick(300) : 0,
                     static_cast<uint8_t>(pick(250))};
        // About 45 in 100 steps insert, 30 update and 25 delete; an empty model always inserts.
        if (model.empty() || what < 45) {
            const bool fits = !IdTaken(row.id, -1);
            bool inserted = false;
            const int32_t code = CodeOf([&] { inserted = Insert(row.id, row.name, row.photoSize, row.seed); });
            if (fits) {
                ASSERT_EQ(code, 0) << "step " << step;
                ASSERT_TRUE(inserted);
                model[cursor->CurrentRecordID.PageNo] = row;
            } else {
                ASSERT_EQ(code, 30320) << "step " << step << ": a duplicate ID is refused";
                ++refused;
            }
        } else if (what < 75) {
            const int32_t slot = randomSlot();
            ReadSlot(slot);
            // Half the updates keep the slot's ID, so they pass the unique check against the row
            // itself.
            if (pick(2) == 0) row.id = model[slot].id;
            SetRow(row.id, row.name);
            if (row.photoSize > 0) {
                WritePhoto(Photo(row.photoSize, row.seed));
            } else if (pick(3) == 0) {
                WritePhoto({});
            } else {
                // PHOTO left untouched keeps the stored value, so the model carries over its old
                // size and seed.
                row.photoSize = model[slot].photoSize;
                row.seed = model[slot].seed;
            }
            const bool fits = !IdTaken(row.id, slot);
            bool updated = false;
            const int32_t code = CodeOf([&] { updated = table->UpdateRecord(cursor.get()); });
            if (fits) {
                ASSERT_EQ(code, 0) << "step " << step;
                ASSERT_TRUE(updated);
                model[slot] = row;
            } else {
                // A refused update leaves the model as it was; the periodic checks then show that
                // the record, its entries and its BLOB were put back.
                ASSERT_EQ(code, 30320) << "step " << step << ": a duplicate ID is refused";
                ++refused;
            }
        } else {
            const int32_t slot = randomSlot();
            ASSERT_TRUE(DeleteSlot(slot)) << "step " << step;
            model.erase(slot);
        }
        ASSERT_EQ(table->InternalGetRecordCount(cursor.get()), static_cast<int64_t>(model.size())) << "step " << step;
        // A full check every 25 steps (24, 49, …) and after the last step, 9999.
        if (step % 25 == 24 || step == 9999) {
            ExpectTableMatchesModel(step);
            // An ASSERT failing inside the helper only returns from the helper, so the test itself
            // has to stop here.
            if (HasFatalFailure()) return;
        }
    }
    // More than 500 refusals shows that the ID range really produced duplicates during the run.
    EXPECT_GT(refused, 500) << "the run exercised refused changes";
    // Every stored value reads back as it was written.
    for (const auto& [slot, row] : model) {
        if (row.photoSize == 0) continue;
        ReadSlot(slot);
        ASSERT_EQ(PhotoInBuffer(), Photo(row.photoSize, row.seed)) << "slot " << slot;
    }
}

}  // namespace
