// A query or table component opened again and again shows, after every
// open, the definitions and fields a component opened for the first time
// shows: whatever ran before (another value, a value of another type, a
// table altered between the opens), whatever the caller changed in the
// lists or on the fields the component made, and with fields of the
// caller's own. A close empties what it always emptied.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/CodePage.h"
#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {
namespace {

std::string ValueText(const TVOZVariant& V) {
    return V.IsNull() ? std::string("null") : std::to_string(V.DataType()) + ":" + std::to_string(V.DataSize());
}

// Everything a caller reads of the definitions and fields of a data set.
// The object ids of a query's columns are those of the result table it
// happens to read: they are checked against its cursor's instead.
std::string Describe(TVOZDataSet& D, bool Ids = true) {
    const auto id = [Ids](int32_t ID) { return Ids ? std::to_string(ID) : std::string("-"); };
    std::string s = "defs";
    for (int32_t i = 0; i < D.FieldDefs().Count(); ++i) {
        const db::TFieldDef& d = D.FieldDefs()[i];
        s += " " + d.Name() + "/" + std::to_string(d.DataType()) + "/" + std::to_string(d.Size()) + "/" +
             std::to_string(d.Precision()) + "/" + std::to_string(d.Attributes()) + "/" +
             std::to_string(d.InternalCalcField()) + "/" + std::to_string(d.FieldNo());
    }
    s += "\nfields";
    for (int32_t i = 0; i < D.FieldCount(); ++i) {
        const db::TField& f = D.Fields()[i];
        s += " " + f.FieldName() + "/" + std::to_string(f.DataType()) + "/" + std::to_string(f.Size()) + "/" +
             std::to_string(f.FieldKind()) + "/" + std::to_string(f.FieldNo()) + "/" + std::to_string(f.Required()) +
             std::to_string(f.ReadOnly()) + std::to_string(f.Visible()) + "/" + f.DisplayName() + "/" +
             std::to_string(f.OnChange != nullptr) + std::to_string(f.OnValidate != nullptr) + "/" +
             std::to_string(f.DataSet() == &D);
    }
    const auto adv = [&id](const TVOZAdvFieldDefs& Defs) {
        std::string a;
        for (int32_t i = 0; i < Defs.Count(); ++i) {
            const TVOZAdvFieldDef& d = Defs[i];
            a += " " + d.Name() + "/" + id(d.ObjectID()) + "/" + std::to_string(d.DataType()) + "/" +
                 std::to_string(d.Size()) + "/" + std::to_string(d.Required()) + "/" + ValueText(d.DefaultValue()) +
                 "/" + ValueText(d.MinValue()) + "/" + ValueText(d.MaxValue()) + "/" +
                 std::to_string(d.AutoincIncrement()) + "/" + std::to_string(d.BLOBCompressionAlgorithm()) + "/" +
                 std::to_string(d.BLOBBlockSize());
        }
        return a;
    };
    s += "\nadvanced" + adv(D.AdvFieldDefs());
    if (auto* table = dynamic_cast<TVOZTable*>(&D)) s += "\nrestructure" + adv(table->RestructureFieldDefs());
    s += "\nengine";
    for (int32_t i = 0; i < D.VOZFieldDefs().Count(); ++i) {
        const TVOZFieldDef& d = *D.VOZFieldDefs().GetDef(i);
        s += " " + d.Name() + "/" + id(d.ObjectID()) + "/" + std::to_string(d.AdvancedFieldType()) + "/" +
             std::to_string(d.FieldSize()) + "/" + std::to_string(d.MemoryOffset()) + "/" +
             std::to_string(d.FieldNoReference()) + "/" + ValueText(d.DefaultValue());
    }
    return s;
}

class FieldsAcrossOpensTest : public QueryTest {
protected:
    // The description of a query made for this one open, or its error.
    std::string Fresh(const std::u16string& Text, const std::function<void(TVOZQuery&)>& Params) {
        TVOZQuery fresh;
        fresh.SetDatabaseName("D");
        fresh.SQL().SetText(Text);
        Params(fresh);
        return OpenAndDescribe(fresh);
    }

    static std::string OpenAndDescribe(TVOZDataSet& D) {
        try {
            D.Open();
        } catch (const rtl::Exception& e) {
            return std::string("error: ") + e.what();
        }
        const bool query = dynamic_cast<TVOZQuery*>(&D) != nullptr;
        if (query) {
            const TVOZFieldDefs& visible = *D.Handle()->VisibleFieldDefs();
            EXPECT_EQ(D.VOZFieldDefs().Count(), visible.Count());
            EXPECT_EQ(D.AdvFieldDefs().Count(), visible.Count());
            for (int32_t i = 0; i < visible.Count() && i < D.VOZFieldDefs().Count() && i < D.AdvFieldDefs().Count(); ++i) {
                EXPECT_EQ(D.VOZFieldDefs().GetDef(i)->ObjectID(), visible.GetDef(i)->ObjectID());
                EXPECT_EQ(D.AdvFieldDefs()[i].ObjectID(), visible.GetDef(i)->ObjectID());
            }
        }
        return Describe(D, !query);
    }

    // A closed data set has no fields, no advanced and no engine
    // definitions, and keeps its framework definitions.
    static void ExpectClosedAsAlways(TVOZDataSet& D, const std::string& Open) {
        const std::string defs = Open.substr(0, Open.find('\n'));
        D.Close();
        EXPECT_EQ(D.FieldCount(), 0);
        EXPECT_EQ(D.AdvFieldDefs().Count(), 0);
        EXPECT_EQ(D.VOZFieldDefs().Count(), 0);
        EXPECT_EQ(Describe(D).substr(0, Describe(D).find('\n')), defs);
    }
};

using TParams = std::function<void(TVOZQuery&)>;

TParams Int(int32_t V) {
    return [V](TVOZQuery& Q) { Q.Params().Items(0).SetAsInteger(V); };
}

TEST_F(FieldsAcrossOpensTest, APreparedQueryShowsAtEveryOpenWhatAFreshOneShows) {
    const TParams none = [](TVOZQuery&) {};
    const TParams text = [](TVOZQuery& Q) { Q.Params().Items(0).SetAsString("seven"); };
    const TParams real = [](TVOZQuery& Q) { Q.Params().Items(0).SetAsFloat(7.5); };
    const TParams wide = [](TVOZQuery& Q) { Q.Params().Items(0).SetAsWideString(u"\u0633\u0644\u0627\u0645"); };
    const TParams null = [](TVOZQuery& Q) {
        Q.Params().Items(0).SetDataType(db::ftInteger);
        Q.Params().Items(0).Clear();
    };
    struct TRun {
        std::function<void()> Before;  // between the last run and this one
        TParams Params;
    };
    const auto nothing = [] {};
    struct TCase {
        const char16_t* Text;
        std::vector<TRun> Runs;
    };
    const std::vector<TCase> cases = {
        {u"SELECT ID, NAME FROM T WHERE ID = :P", {{nothing, Int(1)}, {nothing, Int(2)}, {nothing, Int(99)}}},
        // The parameter gives the column its type.
        {u"SELECT :P AS X, ID FROM T WHERE ID = 1",
         {{nothing, Int(7)}, {nothing, Int(8)}, {nothing, text}, {nothing, real}, {nothing, wide}, {nothing, null},
          {nothing, Int(9)}}},
        // The table changes its columns between the opens.
        {u"SELECT * FROM T WHERE ID < :P",
         {{nothing, Int(3)},
          {[this] { Exec(u"ALTER TABLE T ADD (EXTRA INTEGER)"); }, Int(3)},
          {nothing, Int(4)},
          {[this] { Exec(u"ALTER TABLE T MODIFY (EXTRA VARCHAR(8))"); }, Int(3)},
          {[this] { Exec(u"ALTER TABLE T MODIFY (EXTRA VARCHAR(9) DEFAULT 'd')"); }, Int(3)},
          {[this] { Exec(u"ALTER TABLE T RENAME COLUMN EXTRA TO OTHER"); }, Int(3)},
          {[this] { Exec(u"ALTER TABLE T DROP COLUMN OTHER"); }, Int(3)},
          {nothing, Int(2)}}},
        {u"SELECT COUNT(*) AS N, MAX(NAME) AS M FROM T", {{nothing, none}, {nothing, none}, {nothing, none}}},
    };
    for (const TCase& c : cases) {
        TVOZQuery& q = NewQuery(c.Text, false);
        q.Prepare();
        int32_t run = 0;
        for (const TRun& r : c.Runs) {
            SCOPED_TRACE(rtl::WideToCp1256(c.Text) + " run " + std::to_string(++run));
            r.Before();
            r.Params(q);
            const std::string shown = OpenAndDescribe(q);
            EXPECT_EQ(shown, Fresh(c.Text, r.Params));
            ExpectClosedAsAlways(q, shown);
        }
        // Another text in the same component.
        q.SQL().SetText(u"SELECT V, ID FROM T WHERE ID = 2");
        const std::string shown = OpenAndDescribe(q);
        EXPECT_EQ(shown, Fresh(u"SELECT V, ID FROM T WHERE ID = 2", none));
        ExpectClosedAsAlways(q, shown);
    }
}

TEST_F(FieldsAcrossOpensTest, ATableUndoesAtItsNextOpenWhatTheCallerChangedInItsListsAndOnItsOwnFields) {
    std::unique_ptr<TVOZTable> t = TableComponent("T");
    t->SetIndexName("PK_T");
    const std::string first = OpenAndDescribe(*t);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a field's label, visibility, flags and events",
         [&] {
             db::TField& name = t->FieldByName("NAME");
             name.SetDisplayLabel("Name");
             name.SetVisible(false);
             name.SetReadOnly(true);
             name.SetRequired(true);
             name.OnChange = [](db::TField&) { ADD_FAILURE() << "an event of the last open"; };
             name.OnValidate = name.OnChange;
         }},
        {"the advanced definitions", [&] { t->AdvFieldDefs()[1].SetSize(99); }},
        {"the advanced definitions emptied", [&] { t->AdvFieldDefs().Clear(); }},
        {"the restructure definitions", [&] { t->RestructureFieldDefs().Add("MORE", aftInteger); }},
        {"a restructure default", [&] { t->RestructureFieldDefs()[2].DefaultValue().SetDataAsDouble(2); }},
        {"the engine definitions", [&] { t->VOZFieldDefs().GetDef(0)->SetName("OTHER"); }},
        {"the framework definitions", [&] { t->FieldDefs()[1].SetSize(7); }},
        // Every other kind of change, to a list or to one of its definitions.
        {"an advanced definition deleted", [&] { t->AdvFieldDefs().DeleteFieldDef("NAME"); }},
        {"an advanced definition replaced", [&] { t->AdvFieldDefs().SetItems(0, std::make_unique<TVOZAdvFieldDef>()); }},
        {"an advanced definition given another's", [&] { t->AdvFieldDefs()[0].Assign(t->AdvFieldDefs()[2]); }},
        {"the advanced definitions given another list's",
         [&] {
             TVOZAdvFieldDefs other;
             other.Add("X", aftInteger);
             t->AdvFieldDefs().Assign(other);
         }},
        {"the advanced definitions traded",
         [&] {
             TVOZAdvFieldDefs other;
             other.Add("X", aftInteger);
             t->AdvFieldDefs().SwapItems(other);
         }},
        {"an advanced name, type and bounds",
         [&] {
             TVOZAdvFieldDef& d = t->AdvFieldDefs()[2];
             d.SetName("W");
             d.SetDataType(aftInteger);
             d.MinValue().SetDataAsDouble(0);
             d.SetBLOBBlockSize(512);
         }},
        {"a restructure minimum", [&] { t->RestructureFieldDefs()[2].MinValue().SetDataAsDouble(1); }},
        {"a restructure definition deleted", [&] { t->RestructureFieldDefs().DeleteFieldDef("V"); }},
        {"a framework name", [&] { t->FieldDefs()[1].SetName("OTHER"); }},
        {"a framework type, precision and attributes",
         [&] {
             t->FieldDefs()[2].SetDataType(db::ftInteger);
             t->FieldDefs()[2].SetPrecision(4);
             t->FieldDefs()[2].SetAttributes(db::faReadonly);
         }},
        {"a framework definition required and calculated",
         [&] {
             t->FieldDefs()[1].SetRequired(true);
             t->FieldDefs()[1].SetInternalCalcField(true);
         }},
        {"a framework definition deleted", [&] { t->FieldDefs().Delete(0); }},
        {"a framework definition added", [&] { t->FieldDefs().Add("MORE", db::ftInteger); }},
        {"the framework definitions emptied and one added",
         [&] {
             t->FieldDefs().Clear();
             t->FieldDefs().Add("X", db::ftInteger);
         }},
        {"the framework definitions given another list's",
         [&] {
             db::TFieldDefs other;
             other.Add("X", db::ftString, 4);
             t->FieldDefs().Assign(other);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        t->Close();
        EXPECT_EQ(OpenAndDescribe(*t), first);
        // Changed while closed.
        change();
        t->Close();
        t->AdvFieldDefs().Add("LEFT", aftInteger);
        t->FieldDefs()[0].SetSize(3);
        EXPECT_EQ(OpenAndDescribe(*t), first);
        // Key buffers and fields work as after a first open.
        ASSERT_TRUE(t->FindKey({rtl::Variant(3)}));
        EXPECT_EQ(t->FieldByName("NAME").AsString(), "three");
        t->Edit();
        t->FieldByName("NAME").SetAsString("three");
        t->Post();
        t->SetRange({rtl::Variant(2)}, {rtl::Variant(3)});
        EXPECT_EQ(Rows(*t), (std::vector<std::string>{"2|two|2.5", "3|three|NULL"}));
        t->CancelRange();
    }
    // Definitions held across the close and changed while the data set is
    // closed: the advanced ones wait aside for the next open, the
    // restructure and framework ones stay in their lists.
    TVOZAdvFieldDef& advanced = t->AdvFieldDefs()[1];
    TVOZAdvFieldDef& restructure = t->RestructureFieldDefs()[1];
    t->Close();
    advanced.SetSize(99);
    EXPECT_EQ(OpenAndDescribe(*t), first);
    t->Close();
    restructure.SetRequired(true);
    EXPECT_EQ(OpenAndDescribe(*t), first);
    t->Close();
    t->FieldDefs()[1].SetSize(9);
    EXPECT_EQ(OpenAndDescribe(*t), first);
}

TEST_F(FieldsAcrossOpensTest, ATableShowsItsColumnsAsTheyAreAtEachOpen) {
    std::unique_ptr<TVOZTable> t = TableComponent("T");
    t->SetIndexName("PK_T");
    const std::vector<const char16_t*> alterations = {
        u"ALTER TABLE T ADD (EXTRA VARCHAR(200))",   // longer records and keys
        u"ALTER TABLE T MODIFY (EXTRA VARCHAR(3))",  // shorter
        u"UPDATE T SET EXTRA = '12'",
        u"ALTER TABLE T MODIFY (EXTRA INTEGER NOT NULL)",
        u"ALTER TABLE T MODIFY (EXTRA INTEGER)",
        u"ALTER TABLE T ADD (LOW INTEGER DEFAULT 5)",
        u"ALTER TABLE T RENAME COLUMN LOW TO HIGH",
        u"ALTER TABLE T DROP (EXTRA, HIGH)",
    };
    for (const char16_t* alteration : alterations) {
        SCOPED_TRACE(rtl::WideToCp1256(alteration));
        OpenAndDescribe(*t);
        t->Close();
        Exec(alteration);
        std::unique_ptr<TVOZTable> fresh = TableComponent("T");
        fresh->SetIndexName("PK_T");
        const std::string shown = OpenAndDescribe(*t);
        EXPECT_EQ(shown, OpenAndDescribe(*fresh));
        ASSERT_TRUE(t->FindKey({rtl::Variant(4)}));
        EXPECT_EQ(t->FieldByName("V").AsFloat(), 4.5);
        ExpectClosedAsAlways(*t, shown);
    }
}

TEST_F(FieldsAcrossOpensTest, FieldsOfTheCallersOwnStayTheSameObjectsAndMeetTheTableAsItIs) {
    std::unique_ptr<TVOZTable> t = TableComponent("T");
    t->SetIndexName("PK_T");
    auto id = db::CreateField(db::ftInteger);
    id->SetFieldName("ID");
    id->SetDisplayLabel("Number");
    auto v = db::CreateField(db::ftFloat);
    v->SetFieldName("V");
    auto twice = db::CreateField(db::ftFloat);
    twice->SetFieldName("TWICE");
    twice->SetFieldKind(db::fkCalculated);
    db::TField& idField = t->AddField(std::move(id));
    db::TField& vField = t->AddField(std::move(v));
    db::TField& twiceField = t->AddField(std::move(twice));
    t->OnCalcFields = [&](db::TDataSet&) { twiceField.SetAsFloat(vField.AsFloat() * 2); };
    for (int32_t open = 0; open < 3; ++open) {
        SCOPED_TRACE(open);
        t->Open();
        ASSERT_EQ(t->FieldCount(), 3);
        EXPECT_EQ(&t->FieldByName("ID"), &idField);
        EXPECT_EQ(&t->FieldByName("TWICE"), &twiceField);
        EXPECT_EQ(idField.DisplayName(), "Number");
        ASSERT_TRUE(t->FindKey({rtl::Variant(2)}));
        EXPECT_EQ(twiceField.AsFloat(), 5.0);
        EXPECT_EQ(t->FieldDefs().Count(), 3);
        t->Close();
        EXPECT_EQ(t->FieldCount(), 3);
    }
    // A column of a persistent field that changed its type is refused as a
    // first open refuses it.
    Exec(u"ALTER TABLE T MODIFY (V INTEGER)");
    const std::string shown = OpenAndDescribe(*t);
    EXPECT_NE(shown.find("error:"), std::string::npos) << shown;
    std::unique_ptr<TVOZTable> fresh = TableComponent("T");
    auto freshV = db::CreateField(db::ftFloat);
    freshV->SetFieldName("V");
    fresh->AddField(std::move(freshV));
    EXPECT_EQ(shown, OpenAndDescribe(*fresh));
}

}  // namespace
}  // namespace voz_query_test

namespace voz_query_test {
namespace {

// The engine's copy of the columns is made only when asked for: a prepared
// query opened again and again without anyone looking at it, then looked
// at, shows what a fresh query shows, whether the table's columns changed
// meanwhile (its cursor then shows other lists) or the caller changed the
// copy the last time it looked.
TEST_F(FieldsAcrossOpensTest, AnEngineCopyLeftUnaskedForShowsAtTheNextLookWhatAFreshQueryShows) {
    const std::u16string text = u"SELECT * FROM T WHERE ID < :P";
    struct TStep {
        const char* Name;
        std::function<void(TVOZQuery&)> Between;  // after the last open, before the next
    };
    const std::vector<TStep> steps = {
        {"nothing", [](TVOZQuery&) {}},
        {"the copy changed while open", [](TVOZQuery& Q) { Q.VOZFieldDefs().GetDef(0)->SetName("OTHER"); }},
        {"a column added", [this](TVOZQuery&) { Exec(u"ALTER TABLE T ADD (EXTRA INTEGER)"); }},
        {"nothing again", [](TVOZQuery&) {}},
        {"a column retyped", [this](TVOZQuery&) { Exec(u"ALTER TABLE T MODIFY (EXTRA VARCHAR(8))"); }},
        {"the copy emptied while open", [](TVOZQuery& Q) { Q.VOZFieldDefs().Clear(); }},
        {"a column dropped", [this](TVOZQuery&) { Exec(u"ALTER TABLE T DROP COLUMN EXTRA"); }},
    };
    TVOZQuery& q = NewQuery(text, false);
    q.Prepare();
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        // Opens nobody looks at, enough for the data set to keep its lists.
        for (int32_t run = 0; run < 3; ++run) {
            Int(3)(q);
            q.Open();
            EXPECT_FALSE(q.IsEmpty());
            q.Close();
        }
        Int(3)(q);
        q.Open();
        step.Between(q);
        q.Close();
        Int(3)(q);
        const std::string shown = OpenAndDescribe(q);
        EXPECT_EQ(shown, Fresh(text, Int(3)));
        ExpectClosedAsAlways(q, shown);
    }
}

}  // namespace
}  // namespace voz_query_test
