// The order the result row sorter compares the keys of small results by:
// for every key layout it serves, two full keys, and the two records they
// are made from, compare exactly as the index key reference compares them (collation of every Windows-1256
// character, case rule, NULLs, DESC, texts that fill their column, bytes
// after a text's end, extreme numbers), and the layouts it does not serve
// are told.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/sql/plan/VOZResultKeyOrder.h"
#include "engine/storage/VOZBTree.h"
#include "engine/storage/defs/VOZDefinitions.h"

namespace {

using namespace voz;
using Bytes = std::vector<uint8_t>;

// The fields a key is made of, as a table's key source gives them.
class TFields final : public TVOZKeyRecordSource {
public:
    bool HasFieldManager() const override { return true; }
    const TVOZFieldDefs* GetFieldDefs() const override { return &Defs; }
    int32_t GetMemoryRecordBufferSize() const override { return Defs.GetMemoryRecordBufferSize(); }
    void GetRecordBuffer(int32_t, TVOZNavigationInfo& Info) override { Info.GetRecordResult = grrError; }

    void Add(const std::string& Name, TVOZBaseFieldType Type, int32_t Size = 0) {
        TVOZFieldDef* f = Defs.AddCreated();
        f->SetName(Name);
        f->SetFieldDefDataType(Type, Size);
        Defs.RecalcFieldOffsets();
    }

    TVOZFieldDefs Defs;
};

struct TColumn {
    std::string Field;
    bool Descending = false;
    bool CaseInsensitive = false;
};

void AssignKey(TVOZRecordKeyRef& Key, TFields& Fields, const std::vector<TColumn>& Columns) {
    TVOZIndexDef def;
    def.SetColumnCount(static_cast<int32_t>(Columns.size()));
    for (size_t i = 0; i < Columns.size(); ++i) {
        TVOZIndexColumn* c = def.GetIndexColumn(static_cast<int32_t>(i));
        c->SetFieldName(std::u16string(Columns[i].Field.begin(), Columns[i].Field.end()));
        c->SetDescending(Columns[i].Descending);
        c->SetCaseInsensitive(Columns[i].CaseInsensitive);
        c->SetMaxIndexedSize(1000);
    }
    Key.Assign(def, &Fields);
}

// A record of random values: NULL now and then, texts of any non-zero
// character (a few letters of both cases often, so that equal and
// case-equal texts meet), up to and at their column's size, whole numbers
// near zero and at their ends.
Bytes RandomRecord(const TVOZFieldDefs& Defs, std::mt19937& Random) {
    Bytes record(static_cast<size_t>(Defs.GetMemoryRecordBufferSize()), 0);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(Random() % n); };
    for (int32_t no = 0; no < Defs.Count(); ++no) {
        const TVOZFieldDef* f = Defs.GetDef(no);
        uint8_t* value = record.data() + f->MemoryOffset();
        const auto size = static_cast<size_t>(f->MemoryDataSize());
        if (pick(8) == 0) {
            SetNullFlag(true, no, record.data());
            // A NULL field's bytes are whatever was there.
            for (size_t i = 0; i < size; ++i) value[i] = static_cast<uint8_t>(Random());
            continue;
        }
        switch (f->BaseFieldType()) {
            case bftSignedInt32: case bftDate: case bftTime: {
                const int32_t ends[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
                const int32_t v = pick(3) == 0 ? ends[pick(7)] : static_cast<int32_t>(pick(7)) - 3;
                std::memcpy(value, &v, 4);
                break;
            }
            case bftSignedInt64: {
                const int64_t ends[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX - 1, INT64_MAX,
                                        int64_t{1} << 32, -(int64_t{1} << 32)};
                const int64_t v = pick(3) == 0 ? ends[pick(9)] : static_cast<int64_t>(pick(7)) - 3;
                std::memcpy(value, &v, 8);
                break;
            }
            default: {
                // Texts: a column's bytes up to its size, a zero after a
                // shorter one and garbage after that.
                const size_t length = pick(4) == 0 ? size : pick(static_cast<uint32_t>(size + 1));
                const char letters[] = "aAbB\xc7\xc8\xe1";
                for (size_t i = 0; i < size; ++i) value[i] = static_cast<uint8_t>(Random());
                for (size_t i = 0; i < length; ++i)
                    value[i] = pick(2) == 0 ? static_cast<uint8_t>(letters[pick(7)]) : static_cast<uint8_t>(1 + pick(255));
                if (length < size) value[length] = 0;
                break;
            }
        }
    }
    return record;
}

TEST(ResultKeyOrder, KeysCompareAsTheKeyReferenceComparesThem) {
    TFields fields;
    fields.Add("T", bftVarchar, 6);
    fields.Add("C", bftChar, 3);
    fields.Add("B", bftBytes, 4);
    fields.Add("I", bftSignedInt32);
    fields.Add("L", bftSignedInt64);
    fields.Add("D", bftDate);
    const std::vector<std::vector<TColumn>> layouts = {
        {{"T"}},
        {{"T", true}},
        {{"T", false, true}},
        {{"T", true, true}},
        {{"C"}, {"T", true}},
        {{"T"}, {"I", true}},
        {{"I"}, {"T"}},
        {{"L", true}, {"D"}},
        {{"B"}, {"C", false, true}, {"L"}},
        {{"D", true}, {"I"}, {"T", true, true}, {"C", true}},
    };
    std::mt19937 random(20261216);
    for (size_t l = 0; l < layouts.size(); ++l) {
        SCOPED_TRACE(l);
        TVOZRecordKeyRef key;
        AssignKey(key, fields, layouts[l]);
        ASSERT_TRUE(TVOZResultKeyOrder::Fits(key));
        const TVOZResultKeyOrder order(key);
        constexpr size_t kRecords = 200;
        std::vector<Bytes> records(kRecords), full(kRecords);
        for (size_t r = 0; r < kRecords; ++r) {
            records[r] = RandomRecord(fields.Defs, random);
            // Keys of exactly their size, so that a read past one is caught.
            full[r].assign(static_cast<size_t>(key.FullKeySize()), 0);
            key.MakeFullKeyFromRecordBuffer(records[r].data(), full[r].data());
        }
        int equal = 0;
        for (size_t a = 0; a < kRecords; ++a)
            for (size_t b = 0; b < kRecords; ++b) {
                const int32_t expected = key.CompareFullKeys(full[a].data(), full[b].data());
                ASSERT_EQ(order.Compare(full[a].data(), full[b].data()), expected) << a << " " << b;
                // The records the keys are made from, compared in place.
                ASSERT_EQ(order.CompareRecords(records[a].data(), records[b].data()), expected) << a << " " << b;
                equal += a != b && expected == 0;
            }
        // Equal keys are met too, in a layout of one part.
        if (layouts[l].size() == 1) {
            EXPECT_GT(equal, 0);
        }
    }
}

TEST(ResultKeyOrder, KeysOfOtherPartsAreLeftToTheKeyReference) {
    TFields fields;
    fields.Add("T", bftVarchar, 6);
    fields.Add("W", bftWideVarchar, 6);
    fields.Add("F", bftDouble);
    fields.Add("S", bftSignedInt16);
    fields.Add("I", bftSignedInt32);
    const struct {
        std::vector<TColumn> Columns;
        bool Fits;
    } cases[] = {
        {{{"T"}, {"I"}}, true},
        {{{"W"}}, false},
        {{{"I"}, {"F"}}, false},
        {{{"S"}}, false},
    };
    for (const auto& c : cases) {
        TVOZRecordKeyRef key;
        AssignKey(key, fields, c.Columns);
        EXPECT_EQ(TVOZResultKeyOrder::Fits(key), c.Fits) << c.Columns.back().Field;
    }
    // A key reference set to compare the first part alone.
    TVOZRecordKeyRef key;
    AssignKey(key, fields, {{"T"}, {"I"}});
    key.SetCompareFieldCount(1);
    EXPECT_FALSE(TVOZResultKeyOrder::Fits(key));
}

}  // namespace
