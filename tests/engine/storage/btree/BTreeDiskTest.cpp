// A tree in a database file: its pages written, read back after the file
// is opened again, and all returned to the free space when it is freed.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/storage/VOZDiskEngine.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/btree/BTreeFixture.h"

using namespace voz_btree_test;

namespace {

TEST(BTreeDisk, ATreeSurvivesReopeningAndGivesAllItsPagesBack) {
    voztest::TempFolder dir;
    const std::u16string path = dir.WidePath("tree.voz");
    // A fixed seed makes the keys and the deletion order the same on every run.
    std::mt19937 rng(99);
    // Page keys with many duplicates; references compare as unsigned bytes.
    std::multiset<std::pair<int32_t, Bytes>> model;
    std::vector<std::pair<int32_t, Bytes>> live;
    int32_t rootNo = -1, lastUsedBefore = -1;
    TVOZPageKeyRef key;

    // The forward walk must match the model's order (key, then reference bytes), and the backward
    // walk its reverse, so the level links are checked in both directions.
    const auto expectEqualToModel = [&](Tree& tree) {
        ASSERT_NO_THROW(tree.Check());
        std::vector<Bytes> expected;
        for (const auto& e : model) expected.push_back(e.second);
        ASSERT_EQ(tree.Walk(true), expected);
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(tree.Walk(false), expected);
    };
    {
        TVOZDiskPageManager pm;
        pm.CreateAndOpenDatabase(path, {}, 512, 8);
        // Taken before the tree takes any page, so the last check proves that every tree page was
        // given back.
        lastUsedBefore = pm.FreeSpaceManager()->LastUsedPageNo();
        Tree tree(pm, key);
        rootNo = tree.rootNo;
        // Keys fall in -100..599, so many repeat. The reference is the counter i, which makes each
        // key-reference pair unique.
        for (uint16_t i = 0; i < 3000; ++i) {
            const int32_t k = static_cast<int32_t>(rng() % 700) - 100;
            Bytes ref(2);
            rtl::StoreU16(ref.data(), i);
            tree.Insert(IntKey(k).data(), ref.data());
            model.emplace(k, ref);
            live.emplace_back(k, ref);
            if (i % 500 == 499) pm.ApplyChanges(Session);
        }
        pm.ApplyChanges(Session);
        expectEqualToModel(tree);
        EXPECT_GE(tree.Depth(), 3);
    }
    TVOZDiskPageManager pm;
    bool readOnly = false, repair = false, multiUser = false;
    // A repair flag of false means the first session left the file in a consistent state.
    pm.OpenDatabase(path, {}, readOnly, repair, false, multiUser);
    EXPECT_FALSE(repair);
    Tree tree(pm, key, rootNo);
    expectEqualToModel(tree);
    std::shuffle(live.begin(), live.end(), rng);
    // Deletes the first 60% of the shuffled entries, which is 1800. Erasing through find removes
    // only one copy from the multiset.
    for (size_t i = 0; i < live.size() * 6 / 10; ++i) {
        ASSERT_TRUE(tree.Delete(IntKey(live[i].first).data(), live[i].second.data()));
        model.erase(model.find(live[i]));
        if (i % 500 == 499) pm.ApplyChanges(Session);
    }
    pm.ApplyChanges(Session);
    expectEqualToModel(tree);
    tree.WithRoot([&](TVOZBTreePage& r) {
        r.FreeAllPages(Session, false);
        return 0;
    });
    pm.ApplyChanges(Session);
    // The last used page is back to its value before the tree existed, so freeing gave back every
    // page the tree took.
    EXPECT_EQ(pm.FreeSpaceManager()->LastUsedPageNo(), lastUsedBefore);
}

}  // namespace
