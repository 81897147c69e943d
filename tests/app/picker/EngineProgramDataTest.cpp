// The windows' data on our own engine (the query component and the picture
// table on the in-memory database), against the same rows in SQLite.
#include <gtest/gtest.h>

#include <memory>

#include "app/picker/QueryProgramData.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/query/VOZQuery.h"
#include "tests/app/support/ProgramFolder.h"
#include "tests/app/support/SqliteProgramData.h"

namespace {

const char16_t* const kTables =
    u"CREATE TABLE tbMain (Year INTEGER, Month INTEGER, Day INTEGER, GYear INTEGER, GMonth INTEGER, GDay INTEGER);"
    u"CREATE INDEX tbMainDate ON tbMain (Year, Month, Day);"
    u"CREATE TABLE tbEvent (EID INTEGER, ETitle WIDESTRING(255), EDesc WIDEMEMO, FileN INTEGER, Holiday INTEGER,"
    u" Day INTEGER, Month INTEGER, CType WIDESTRING(1), EState WIDESTRING(10));"
    u"CREATE TABLE tbPrEvent (EventID INTEGER, EDate WIDESTRING(10), ETitle WIDESTRING(255), EDesc WIDEMEMO, Day INTEGER);"
    u"CREATE TABLE tbMainDesign (ID INTEGER, PHeight INTEGER, PWidth INTEGER, PLeft INTEGER, PUp INTEGER,"
    u" FontSize INTEGER, FontName WIDESTRING(50), FontColor WIDESTRING(30));"
    u"CREATE TABLE tbPic (PicID INTEGER, Pic BLOB);"
    u"CREATE TABLE tbQuran (QID INTEGER, Subject WIDESTRING(255), AText WIDEMEMO, ATrans WIDEMEMO, ANum INTEGER,"
    u" SName WIDESTRING(50), Tafsir WIDEMEMO)";

// The engine's data: the query component on the in-memory database.
class EngineData final : public app::TQueryProgramData {
public:
    EngineData(voz::TVOZQuery& Defult, voz::TVOZQuery& Event, voz::TVOZTable& Pic, const app::TTodayDates& Today)
        : TQueryProgramData(Defult, Event, Pic), FToday(Today) {}
    app::TTodayDates Today() const override { return FToday; }
    double Latitude() const override { return 35.7; }
    double Longitude() const override { return 51.4; }

private:
    app::TTodayDates FToday;
};

class EngineProgramData : public testing::Test {
protected:
    void SetUp() override {
        for (auto* set : {static_cast<voz::TVOZDataSet*>(&Defult), static_cast<voz::TVOZDataSet*>(&Event),
                          static_cast<voz::TVOZDataSet*>(&Pic), static_cast<voz::TVOZDataSet*>(&Script)})
            set->SetDatabaseName("MEMORY");
        Pic.SetTableName("tbPic");
        Exec(kTables);
        Sqlite.SetToday(1403, 1, 1);
    }
    void TearDown() override {
        Defult.Close();
        Event.Close();
        Pic.Close();
        Exec(u"DROP TABLE tbMain; DROP TABLE tbEvent; DROP TABLE tbPrEvent; DROP TABLE tbMainDesign; DROP TABLE tbPic;"
             u"DROP TABLE tbQuran");
    }
    void Exec(const std::u16string& Sql) {
        Script.SQL().SetText(Sql);
        Script.ExecSQL();
    }
    // The same row into both databases.
    void Insert(const QString& Table, const QVariantList& Values) {
        Sqlite.Insert(Table, Values);
        QStringList texts;
        for (const QVariant& v : Values) {
            if (v.isNull()) texts << "NULL";
            else if (v.typeId() == QMetaType::Int) texts << QString::number(v.toInt());
            else texts << app::QuotedStr(v.toString());
        }
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Table, texts.join(", ")).toStdU16String());
    }
    void InsertPicture(int32_t ID, const QByteArray& Png) {
        Sqlite.Insert("tbPic", {ID, Png});
        Pic.Open();
        Pic.Append();
        Pic.FieldByName("PicID").SetAsInteger(ID);
        Pic.FieldByName("Pic").SetAsBytes(std::vector<uint8_t>(Png.begin(), Png.end()));
        Pic.Post();
    }

    apptest::TProgramFolder Folder;
    voz::TVOZQuery Defult, Event, Script;
    voz::TVOZTable Pic;
    apptest::TSqliteProgramData Sqlite;
    EngineData Engine{Defult, Event, Pic, Sqlite.FToday};
};

TEST_F(EngineProgramData, Pictures) {
    const QByteArray png = apptest::TProgramFolder::Png(QSize(4, 4), Qt::blue);
    InsertPicture(6, png);
    Pic.Open();
    Pic.Append();
    Pic.FieldByName("PicID").SetAsInteger(7);
    Pic.Post();
    EXPECT_EQ(Engine.Picture(6), png);
    EXPECT_EQ(Engine.Picture(7), QByteArray());
    EXPECT_EQ(Engine.Picture(8), std::nullopt);
}

}  // namespace
