// Records inserted aside (TVOZDataSet::InsertUnobserved, the SQL engine's INSERT
// into a table no one watches) must be stored, refused and dropped exactly
// as Insert, the same field sets and Post or Cancel store, refuse and drop
// them: the same columns' defaults and autoincrement values, the same cut
// texts, the same errors of the fields, of the required fields and of the
// keys. Each case below runs on two tables of one definition, one through
// Insert and one aside, and the rows and messages are compared. Only a
// watched data set may see a difference, so such a data set is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "platform/db/DataSource.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

// ID Integer (primary key), AI autoincrement, SM Smallint, BIG Largeint
// (unique), S String 6 (required), N Integer with the default 7, D Date,
// F Double, W Word.
void CreateTable(TVOZTable& T) {
    TVOZAdvFieldDefs& f = T.AdvFieldDefs();
    f.Add("ID", aftInteger, 0, true);
    f.Add("AI", aftAutoInc);
    f.Add("SM", aftSmallint);
    f.Add("BIG", aftLargeint);
    f.Add("S", aftString, 6, true);
    f.Add("N", aftInteger).DefaultValue().SetAsAnsiString("7");
    f.Add("D", aftDate);
    f.Add("F", aftDouble);
    f.Add("W", aftWord);
    T.AdvIndexDefs().Add("PK", "ID", db::ixPrimary);
    T.AdvIndexDefs().Add("UQ_BIG", "BIG", db::ixUnique);
    T.CreateTable();
}

// Every row in the table's order, each field as its text ("-" for NULL).
std::vector<std::string> RowTexts(TVOZTable& T) {
    std::vector<std::string> rows;
    for (T.First(); !T.Eof(); T.Next()) {
        std::string row;
        for (int32_t i = 0; i < T.FieldCount(); ++i)
            row += (T.Fields()[i].IsNull() ? std::string("-") : T.Fields()[i].AsString()) + "|";
        rows.push_back(row);
    }
    return rows;
}

using TSet = std::function<void(TVOZTable&)>;

class InsertUnobserved : public ::testing::Test {
protected:
    void SetUp() override {
        db = NewPlain(dir.Path("a.voz"));
        for (const char* name : {"PLAIN", "ASIDE"}) {
            auto t = TableOn("D", name);
            CreateTable(*t);
            t->Open();
            tables.push_back(std::move(t));
        }
    }
    void TearDown() override {
        tables.clear();
        if (db) db->Close();
    }
    static std::unique_ptr<TVOZDatabase> NewPlain(const std::string& Path) {
        auto d = std::make_unique<TVOZDatabase>();
        d->SetDatabaseName("D");
        d->SetDatabaseFileName(Path);
        d->SetSilentMode(true);
        d->CreateDatabase();
        d->Open();
        return d;
    }

    // One record through Insert or aside, its field sets, then Post, or
    // Cancel when a step raised: "ok" or the message.
    static std::string Run(TVOZTable& T, bool Aside, const TSet& Set) {
        if (Aside) {
            if (!T.InsertUnobservedPossible()) return "aside refused";
            T.InsertUnobserved();
        } else {
            T.Insert();
        }
        try {
            Set(T);
            T.Post();
        } catch (const rtl::Exception& e) {
            T.Cancel();
            return e.what();
        }
        return "ok";
    }

    voztest::TempFolder dir;
    std::unique_ptr<TVOZDatabase> db;
    std::vector<std::unique_ptr<TVOZTable>> tables;
};

TEST_F(InsertUnobserved, StoresRefusesAndDropsAsInsertAndPost) {
    const auto full = [](int32_t Id, int64_t Big, const char* S) {
        return [=](TVOZTable& T) {
            T.FieldByName("ID").SetAsInteger(Id);
            T.FieldByName("BIG").SetAsLargeInt(Big);
            T.FieldByName("S").SetAsString(S);
        };
    };
    const std::vector<std::pair<const char*, TSet>> cases = {
        {"every kind of value",
         [&](TVOZTable& T) {
             full(1, 10, "one")(T);
             T.FieldByName("SM").SetAsInteger(-300);
             T.FieldByName("D").SetAsDateTime(45000.75);
             T.FieldByName("F").SetAsFloat(2.5);
             T.FieldByName("W").SetAsInteger(65535);
         }},
        {"defaults and NULLs left", full(2, 20, "two")},
        {"a default cleared", [&](TVOZTable& T) {
             full(3, 30, "three")(T);
             T.FieldByName("N").Clear();
         }},
        {"a text cut to its column", full(4, 40, "a text too long")},
        {"an empty text", full(5, 50, "")},
        {"a value read back while inserting", [&](TVOZTable& T) {
             full(6, 60, "six")(T);
             T.FieldByName("N").SetAsInteger(T.FieldByName("ID").AsInteger() * 100);
             T.FieldByName("S").SetAsString("s" + T.FieldByName("BIG").AsString());
         }},
        {"numbers given as texts", [&](TVOZTable& T) {
             T.FieldByName("ID").SetAsString("7");
             T.FieldByName("BIG").SetAsString("-70");
             T.FieldByName("S").SetAsString("seven");
         }},
        {"a set then cleared", [&](TVOZTable& T) {
             full(8, 80, "eight")(T);
             T.FieldByName("SM").SetAsInteger(5);
             T.FieldByName("SM").Clear();
         }},
        {"out of the field's range", [&](TVOZTable& T) {
             full(9, 90, "nine")(T);
             T.FieldByName("SM").SetAsInteger(40000);
         }},
        {"not a number", [&](TVOZTable& T) { T.FieldByName("ID").SetAsString("x1"); }},
        {"a required field left NULL", [&](TVOZTable& T) {
             T.FieldByName("ID").SetAsInteger(10);
             T.FieldByName("BIG").SetAsLargeInt(100);
         }},
        {"a required text emptied", [&](TVOZTable& T) {
             full(11, 110, "x")(T);
             T.FieldByName("S").Clear();
         }},
        {"a repeated primary key", full(1, 120, "dup")},
        {"a repeated unique key", full(13, 10, "dup")},
        {"the key NULL", [&](TVOZTable& T) {
             T.FieldByName("BIG").SetAsLargeInt(140);
             T.FieldByName("S").SetAsString("nokey");
         }},
        {"after the refusals", full(15, 150, "last")},
    };
    for (const auto& [name, set] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run(*tables[1], true, set), Run(*tables[0], false, set));
    }
    // Each table stands where the last Post or Cancel left it once the
    // aside one has read its buffers again; both read the same rows.
    tables[1]->CatchUpUnobserved();
    for (int32_t i = 0; i < tables[0]->FieldCount(); ++i)
        EXPECT_EQ(tables[1]->Fields()[i].AsString(), tables[0]->Fields()[i].AsString()) << i;
    const std::vector<std::string> plain = RowTexts(*tables[0]);
    EXPECT_EQ(plain.size(), 8u);
    EXPECT_EQ(RowTexts(*tables[1]), plain);
    // Read afresh by another component as well.
    auto again = TableOn("D", "ASIDE");
    again->Open();
    EXPECT_EQ(RowTexts(*again), plain);
}

// A whole number's bytes handed straight to a row inserted aside store
// what the field's setter stores; where the setter has more to do (no row
// aside, a field read-only, with a handler or of another data set) nothing
// is taken, and the setter then refuses or stores as ever.
TEST_F(InsertUnobserved, NumbersTakenStraightStoreWhatTheSetterStores) {
    TVOZTable& plain = *tables[0];
    TVOZTable& aside = *tables[1];
    const auto whole = [](TVOZTable& T, const char* Name) -> db::TIntegerField& {
        return dynamic_cast<db::TIntegerField&>(T.FieldByName(Name));
    };
    struct TRow {
        int64_t Id, Sm, Big, W;
    };
    const std::vector<TRow> rows = {{1, -300, INT64_C(5000000000), 65535},
                                    {INT32_MAX, INT16_MIN, INT64_MIN, 0},
                                    {INT32_MIN, INT16_MAX, INT64_MAX, 1}};
    for (const TRow& row : rows) {
        const std::vector<std::pair<const char*, int64_t>> values = {
            {"ID", row.Id}, {"SM", row.Sm}, {"BIG", row.Big}, {"W", row.W}};
        plain.Insert();
        aside.InsertUnobserved();
        for (const auto& [name, value] : values) {
            SCOPED_TRACE(name);
            whole(plain, name).SetAsLargeInt(value);
            uint8_t native[8] = {};
            ASSERT_TRUE(whole(aside, name).NativeOf(value, native));
            EXPECT_TRUE(aside.SetAsideFieldData(aside.FieldByName(name), native));
        }
        for (TVOZTable* t : {&plain, &aside}) {
            t->FieldByName("S").SetAsString("r");
            t->Post();
        }
    }
    aside.CatchUpUnobserved();
    EXPECT_EQ(RowTexts(aside), RowTexts(plain));

    uint8_t native[8] = {};
    EXPECT_FALSE(whole(aside, "SM").NativeOf(40000, native));
    EXPECT_FALSE(whole(aside, "W").NativeOf(-1, native));
    ASSERT_TRUE(whole(aside, "N").NativeOf(99, native));
    EXPECT_FALSE(aside.SetAsideFieldData(aside.FieldByName("N"), native)) << "no row aside";
    aside.InsertUnobserved();
    const std::vector<std::pair<const char*, std::function<void(bool)>>> refusals = {
        {"read-only", [&](bool On) { aside.FieldByName("N").SetReadOnly(On); }},
        {"a handler", [&](bool On) {
             aside.FieldByName("N").OnValidate = On ? std::function<void(db::TField&)>([](db::TField&) {}) : nullptr;
         }},
    };
    for (const auto& [name, refuse] : refusals) {
        SCOPED_TRACE(name);
        refuse(true);
        EXPECT_FALSE(aside.SetAsideFieldData(aside.FieldByName("N"), native));
        refuse(false);
    }
    EXPECT_FALSE(aside.SetAsideFieldData(plain.FieldByName("N"), native)) << "another data set's field";
    // Nothing refused reached the record: N keeps its default.
    EXPECT_EQ(aside.FieldByName("N").AsInteger(), 7);
    aside.Cancel();
}

// A text's bytes handed straight to a row inserted aside store what the
// field's setter stores: the text cut to the field's size, and nothing of a
// longer text before it left behind a shorter one in the same room.
TEST_F(InsertUnobserved, TextTakenStraightStoresWhatTheSetterStores) {
    TVOZTable& plain = *tables[0];
    TVOZTable& aside = *tables[1];
    auto& text = dynamic_cast<db::TStringField&>(aside.FieldByName("S"));
    std::vector<char> room(static_cast<size_t>(text.DataSize()), 'x');
    const std::vector<std::string> texts = {"abcdefgh", "r", "", "abcdef", "\xD9\x85z"};
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        const auto key = [&](TVOZTable& T) {
            T.FieldByName("ID").SetAsInteger(static_cast<int32_t>(i));
            T.FieldByName("BIG").SetAsInteger(static_cast<int32_t>(i));
        };
        const std::string stored = Run(plain, false, [&](TVOZTable& T) {
            T.FieldByName("S").SetAsString(texts[i]);
            key(T);
        });
        EXPECT_EQ(Run(aside, true,
                      [&](TVOZTable& T) {
                          text.NativeOf(texts[i], room.data());
                          EXPECT_TRUE(T.SetAsideFieldData(text, room.data()));
                          key(T);
                      }),
                  stored);
    }
    aside.CatchUpUnobserved();
    EXPECT_EQ(RowTexts(aside), RowTexts(plain));
    ASSERT_TRUE(aside.Locate("ID", db::Variant(0), {}));
    EXPECT_EQ(aside.FieldByName("S").AsString(), "abcdef");
}

TEST_F(InsertUnobserved, TheDataSetMovesOnAsAfterPostEvenBeforeItCatchesUp) {
    TVOZTable& t = *tables[1];
    for (int32_t id : {5, 1, 3}) {
        t.InsertUnobserved();
        t.FieldByName("ID").SetAsInteger(id);
        t.FieldByName("BIG").SetAsLargeInt(id);
        t.FieldByName("S").SetAsString("r" + std::to_string(id));
        t.Post();
        EXPECT_EQ(t.State(), db::dsBrowse);
    }
    // Navigation without a catch-up finds the cursor where the data set
    // stands, not where the last insert left it.
    t.First();
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 5);
    t.Next();
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(t.RecordCount(), 3);
    // A record dropped and one being inserted when the table closes are
    // not stored.
    t.InsertUnobserved();
    t.FieldByName("ID").SetAsInteger(9);
    t.Cancel();
    t.InsertUnobserved();
    t.FieldByName("ID").SetAsInteger(10);
    t.FieldByName("BIG").SetAsLargeInt(10);
    t.FieldByName("S").SetAsString("open");
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(RowTexts(t).size(), 3u);
}

// The buffers left behind by records stored unobserved are read again at
// the next check for browse mode (a move, an edit, a search) without being
// asked; a field read before any such step would show the record the data
// set stood on before the inserts, and a debug build stops it.
TEST_F(InsertUnobserved, BuffersAreReadAgainBeforeAnyoneUsesThem) {
    TVOZTable& t = *tables[1];
    const auto insert = [&](int32_t Id) {
        t.InsertUnobserved();
        t.FieldByName("ID").SetAsInteger(Id);
        t.FieldByName("BIG").SetAsLargeInt(Id);
        t.FieldByName("S").SetAsString("r" + std::to_string(Id));
        t.Post();
    };
    insert(2);
    t.First();
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
    insert(1);
    // An edit checks for browse mode first: it edits the record the
    // buffers now hold, the one the cursor stands on.
    t.Edit();
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 1);
    t.Cancel();
    insert(3);
#ifndef NDEBUG
    EXPECT_DEATH((void)t.FieldByName("ID").AsInteger(), "FAsideResyncDue");
#endif
    t.CatchUpUnobserved();
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 3);
}

TEST_F(InsertUnobserved, OnlyADataSetNoOneWatches) {
    TVOZTable& t = *tables[1];
    EXPECT_TRUE(t.InsertUnobservedPossible());
    const db::TDataSetNotifyEvent notify = [](db::TDataSet&) {};
    const auto event = [&](db::TDataSetNotifyEvent& E) {
        return [&](bool On) { E = On ? notify : db::TDataSetNotifyEvent(); };
    };
    const auto fieldEvent = [&](std::function<void(db::TField&)>& E) {
        return [&](bool On) { E = On ? std::function<void(db::TField&)>([](db::TField&) {}) : nullptr; };
    };
    db::TDataSource source;
    auto master = TableOn("D", "PLAIN", "PK");
    master->Open();
    db::TDataSource masterSource;
    masterSource.SetDataSet(master.get());
    const std::vector<std::pair<const char*, std::function<void(bool)>>> watchers = {
        {"BeforeInsert", event(t.BeforeInsert)},
        {"AfterInsert", event(t.AfterInsert)},
        {"OnNewRecord", event(t.OnNewRecord)},
        {"BeforePost", event(t.BeforePost)},
        {"AfterPost", event(t.AfterPost)},
        {"BeforeCancel", event(t.BeforeCancel)},
        {"AfterScroll", event(t.AfterScroll)},
        {"OnPostError",
         [&](bool On) {
             t.OnPostError = On ? db::TDataSetErrorEvent([](db::TDataSet&, db::EDatabaseError&, db::TDataAction&) {})
                                : nullptr;
         }},
        {"a data source", [&](bool On) { source.SetDataSet(On ? &t : nullptr); }},
        {"a field's OnValidate", fieldEvent(t.FieldByName("S").OnValidate)},
        {"a field's OnChange", fieldEvent(t.FieldByName("N").OnChange)},
        {"editing", [&](bool On) {
             if (On) {
                 t.Insert();
             } else {
                 t.Cancel();
             }
         }},
        {"closed", [&](bool On) { t.SetActive(!On); }},
        {"read-only", [&](bool On) {
             t.Close();
             t.SetReadOnly(On);
             t.Open();
         }},
        {"a detail of a master", [&](bool On) {
             t.Close();
             t.SetIndexName("PK");
             t.SetMasterSource(On ? &masterSource : nullptr);
             t.SetMasterFields(On ? "ID" : "");
             t.Open();
         }},
    };
    for (const auto& [name, watch] : watchers) {
        SCOPED_TRACE(name);
        watch(true);
        EXPECT_FALSE(t.InsertUnobservedPossible());
        watch(false);
        EXPECT_TRUE(t.InsertUnobservedPossible());
    }
    // Calculated and BLOB fields.
    auto calc = TableOn("D", "ASIDE");
    calc->FieldDefs().Update();
    for (int32_t i = 0; i < calc->FieldDefs().Count(); ++i) {
        auto f = db::CreateField(calc->FieldDefs()[i].DataType(), calc->FieldDefs()[i].Size());
        f->SetFieldName(calc->FieldDefs()[i].Name());
        calc->AddField(std::move(f));
    }
    auto twice = std::make_unique<db::TIntegerField>();
    twice->SetFieldName("TWICE");
    twice->SetFieldKind(db::fkCalculated);
    calc->AddField(std::move(twice));
    calc->Open();
    EXPECT_FALSE(calc->InsertUnobservedPossible());
    auto blob = TableOn("D", "B");
    blob->AdvFieldDefs().Add("ID", aftInteger);
    blob->AdvFieldDefs().Add("P", aftBlob);
    blob->CreateTable();
    blob->Open();
    EXPECT_FALSE(blob->InsertUnobservedPossible());
}

}  // namespace
}  // namespace voz_table_test
