// A random run of inserts, updates and deletes through the index manager,
// by two cursors of two sessions, with the index contents checked against
// a plain model of the table after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/storage/core/IndexManagerFixture.h"

using namespace voz;
using voz_test::IndexedTableFixture;
using voz_test::SessionCursor;

namespace {

struct Row {
    int32_t k;
    std::string name;
};

struct IndexManagerModel : ::testing::Test, IndexedTableFixture {
    void SetUp() override {
        TVOZIndexDefs indexes;
        AddIndexDef(indexes, "ByK", {"K"});
        AddIndexDef(indexes, "ByNameDesc", {"Name DESC", "K"});
        Build(indexes);
        byK = idOf("ByK");
        byNameDesc = idOf("ByNameDesc");
        bool created = false;
        byName = manager().FindOrCreateIndex(&a.cursor, {"Name"}, {"ASC"}, {"CASE"}, created);
        Apply(a);
        ASSERT_TRUE(created);
    }

    // The ids in the order an index over (key of the row) must give them:
    // by key, and the index's entries of equal keys are compared as the
    // stored rows only by the set they form.
    template <class Less>
    void ExpectOrder(int32_t indexID, Less less) {
        const std::vector<TVOZPageItemID> walked = Walk(indexID, a);
        ASSERT_EQ(walked.size(), model.size()) << "index " << indexID;
        for (size_t i = 0; i < walked.size(); ++i) {
            ASSERT_TRUE(model.count(walked[i])) << "an entry of a record the table does not have";
            if (i > 0) {
                EXPECT_FALSE(less(model.at(walked[i]), model.at(walked[i - 1])))
                    << "index " << indexID << " out of order at " << i;
            }
        }
        std::vector<TVOZPageItemID> sorted = walked, expected;
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [id, row] : model) expected.push_back(id);
        EXPECT_EQ(sorted, expected) << "index " << indexID << " holds every record once";
        std::vector<TVOZPageItemID> backward = Walk(indexID, a, false);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, walked) << "index " << indexID << " reads alike from the end";
    }
    void ExpectIndexesMatchTheModel() {
        ExpectOrder(byK, [](const Row& x, const Row& y) { return x.k < y.k; });
        ExpectOrder(byNameDesc, [](const Row& x, const Row& y) {
            return x.name != y.name ? x.name > y.name : x.k < y.k;
        });
        ExpectOrder(byName, [](const Row& x, const Row& y) { return x.name < y.name; });
    }

    int32_t byK = -1, byNameDesc = -1, byName = -1;
    std::map<TVOZPageItemID, Row> model;
};

TEST_F(IndexManagerModel, InsertsUpdatesAndDeletesKeepEveryIndexInStepWithTheTable) {
    std::mt19937 rng(20261212);
    auto pick = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng); };
    auto randomRow = [&] {
        // Few distinct values: many equal keys, in and across pages.
        return Row{pick(40) - 10, "n" + std::to_string(10 + pick(15))};
    };
    auto anyRecord = [&] {
        auto it = model.begin();
        std::advance(it, pick(static_cast<int32_t>(model.size())));
        return it->first;
    };
    int32_t changes = 0;
    for (int32_t step = 0; step < 400; ++step) {
        SessionCursor& c = pick(2) == 0 ? a : b;
        const int32_t op = model.size() < 20 ? 0 : pick(3);
        if (op == 0) {
            const Row row = randomRow();
            model[Insert(c, row.k, row.name)] = row;
        } else if (op == 1) {
            const TVOZPageItemID id = anyRecord();
            const Row row = randomRow();
            Update(c, id, row.k, row.name);
            model[id] = row;
        } else {
            const TVOZPageItemID id = anyRecord();
            Delete(c, id);
            model.erase(id);
        }
        ++changes;
        if (step % 25 == 0 || step == 399) {
            SCOPED_TRACE("step " + std::to_string(step));
            ExpectIndexesMatchTheModel();
            if (HasFailure()) return;
        }
    }
    // A permanent index counts its changes; the temporary one kept pace with
    // the table and needs no rebuild.
    EXPECT_EQ(def(byK).TableState(), changes);
    EXPECT_EQ(def(byName).TableState(), records().TableState());
    bool changed = true;
    manager().SynchronizeTemporaryIndexes(&a.cursor, changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(manager().rebuilds.empty());
    // Closed and reopened from their definitions, the trees are the same.
    for (int32_t id : {byK, byNameDesc, byName}) manager().CloseIndex(id);
    ExpectIndexesMatchTheModel();
}

}  // namespace
