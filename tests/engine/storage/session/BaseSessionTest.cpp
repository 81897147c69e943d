// The engine session's own part: its settings at creation and its named
// objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/storage/core/CoreFakes.h"

using namespace voz;
using voz_test::FakeSession;

namespace {

std::unique_ptr<TVOZSessionNamedObject> Named(const std::string& name) {
    return std::make_unique<TVOZSessionNamedObject>(name);
}

std::unique_ptr<TVOZSessionNamedObject> Sequence(int32_t id, int64_t value) {
    return std::make_unique<TVOZSessionNamedObjectSequenceValue>(id, value);
}

int64_t ValueOf(TVOZSessionNamedObject* object) {
    auto* sequence = dynamic_cast<TVOZSessionNamedObjectSequenceValue*>(object);
    return sequence ? sequence->Value() : -999;
}

TEST(BaseSession, StartsUnconnectedOutsideATransaction) {
    FakeSession s;
    EXPECT_EQ(s.SessionID(), -1);
    EXPECT_FALSE(s.InTransaction());
    EXPECT_EQ(s.NamedObjectCount(), 0);
}

TEST(BaseSession, NamedObjectsHaveIdOrName) {
    TVOZSessionNamedObject byName(std::string(300, 'q'));
    EXPECT_EQ(byName.ObjectID(), -1);
    EXPECT_EQ(byName.Name(), std::string(255, 'q'));
    TVOZSessionNamedObject byId(17);
    EXPECT_EQ(byId.ObjectID(), 17);
    EXPECT_EQ(byId.Name(), "");
}

TEST(BaseSession, SetObjectReplacesTheObjectOfTheSameId) {
    FakeSession s;
    s.SetObject(Sequence(5, 100));
    s.SetObject(Sequence(6, 200));
    s.SetObject(Sequence(5, 101));
    ASSERT_EQ(s.NamedObjectCount(), 2);
    // The replaced object went; the new one is appended.
    EXPECT_EQ(s.NamedObject(0)->ObjectID(), 6);
    EXPECT_EQ(s.NamedObject(1)->ObjectID(), 5);
    EXPECT_EQ(ValueOf(s.GetObjectByID(5)), 101);
    EXPECT_EQ(ValueOf(s.GetObjectByID(6)), 200);
    EXPECT_EQ(s.GetObjectByID(7), nullptr);
}

TEST(BaseSession, SetObjectWithoutIdReplacesTheSameNameIgnoringCase) {
    FakeSession s;
    s.SetObject(Named("Counter"));
    s.SetObject(Sequence(-1, 0));  // id -1 and an empty name: a name of its own
    s.SetObject(Named("COUNTER"));
    ASSERT_EQ(s.NamedObjectCount(), 2);
    EXPECT_EQ(s.NamedObject(1)->Name(), "COUNTER");
    EXPECT_EQ(s.GetObjectByName("counter"), s.NamedObject(1));
    EXPECT_EQ(s.GetObjectByName("Other"), nullptr);
}

TEST(BaseSession, LookUpsByNameTakeTheFirstMatch) {
    FakeSession s;
    // Objects keyed by id may share a name (sequence values have none):
    // all of them stay, and a look-up by name finds the first.
    s.SetObject(Sequence(1, 10));
    s.SetObject(Sequence(2, 20));
    ASSERT_EQ(s.NamedObjectCount(), 2);
    EXPECT_EQ(s.GetObjectByName(""), s.NamedObject(0));
}

TEST(BaseSession, DeleteObjectRemovesTheFirstOfThatId) {
    FakeSession s;
    s.SetObject(Sequence(1, 10));
    s.SetObject(Sequence(2, 20));
    s.DeleteObject(1);
    ASSERT_EQ(s.NamedObjectCount(), 1);
    EXPECT_EQ(s.GetObjectByID(1), nullptr);
    s.DeleteObject(9);  // nothing there: nothing happens
    EXPECT_EQ(s.NamedObjectCount(), 1);
}

}  // namespace
