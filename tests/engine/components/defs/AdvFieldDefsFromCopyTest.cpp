// The advanced definitions a data set reads from its copy of the cursor's
// visible columns: the copy does not carry the cursor's field numbers, so
// NOT NULL and CHECK must still find their columns (by object id), on
// every column and not only the first.
#include <gtest/gtest.h>

#include "engine/components/defs/VOZAdvDefs.h"

namespace {

using namespace voz;

TEST(AdvFieldDefsFromCopy, RequiredAndLimitsReachEveryColumn) {
    TVOZFieldDefs all;
    for (int32_t i = 0; i < 3; ++i) {
        TVOZFieldDef* f = all.AddCreated();
        f->SetName(std::string(1, static_cast<char>('A' + i)));
        f->SetObjectID(10 + i);
        f->SetFieldDefDataType(aftInteger, 0);
        f->SetFieldNoReference(i);
    }
    TVOZFieldDefs visible;
    visible.Assign(all);  // what the data set keeps
    for (int32_t i = 0; i < 3; ++i) visible.GetDef(i)->SetFieldNoReference(0);

    TVOZConstraintDefs constraints;
    constraints.AddNotNull()->SetColumnObjectID(11);
    TVOZConstraintDefCheck* check = constraints.AddCheck();
    check->SetColumnObjectID(12);
    check->MinValue().SetAsInteger(1);

    TVOZAdvFieldDefs adv;
    ConvertVOZFieldDefsToAdvFieldDefs(visible, all, constraints, adv);
    ASSERT_EQ(adv.Count(), 3);
    EXPECT_FALSE(adv[0].Required());
    EXPECT_TRUE(adv[1].Required());
    EXPECT_FALSE(adv[2].Required());
    EXPECT_TRUE(adv[0].MinValue().IsNull());
    EXPECT_EQ(adv[2].MinValue().AsInteger(), 1);
}

}  // namespace
