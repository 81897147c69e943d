// A small database shaped like the shipped one, for the data module's
// tests: the tables it opens at start with the columns the program reads,
// a settings row, cities, the calendar table's rows for a few days, the
// gadget's design rows and to-do rows of every kind. It is written into
// "<folder>/Database/LumbraxDB.VOZ" with the configured password, and the
// folder becomes the program's folder (KOVENAL_HOME) while the object
// lives; the configuration lives in a folder of its own (XDG_CONFIG_HOME),
// so the autostart entry lands there too.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "platform/ui/base/DatabaseSettings.h"
#include "platform/ui/base/Paths.h"

namespace app_test {

struct Column {
    const char* Name;
    db::TFieldType Type;
    int32_t Size = 0;
};

// One to-do row: title, WDate, WTime, TType, DayNum, MonthDay, TState, ManageIns.
struct ToDoRow {
    const char16_t* Title;
    const char16_t* WDate;
    const char16_t* WTime;
    int32_t TType, DayNum, MonthDay, TState, ManageIns;
};

class ProgramDatabase {
public:
    ProgramDatabase() : FHomePath(FHome.path()) {
        qputenv(ui::kProgramFolderVariable, FHomePath.toUtf8());
        qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
        QDir(FHomePath).mkpath(QStringLiteral("Database"));
    }
    ~ProgramDatabase() {
        qunsetenv(ui::kProgramFolderVariable);
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString Home() const { return FHomePath; }
    // The program's folder becomes the folder Name inside the private one
    // (before Write): a user's folder may be named in any script.
    void UseFolder(const QString& Name) {
        QDir(FHome.path()).rmdir(QStringLiteral("Database"));
        FHomePath = FHome.path() + u'/' + Name;
        QDir(FHomePath).mkpath(QStringLiteral("Database"));
        qputenv(ui::kProgramFolderVariable, FHomePath.toUtf8());
    }
    // The private folder that holds the program's folder.
    QString Outer() const { return FHome.path(); }
    QString Config() const { return FConfig.path(); }
    std::string File() const { return ui::ProgramPath(QString::fromLatin1(ui::kDatabaseFile)).toStdString(); }

    // Settings of the row (before Write).
    int32_t CityID = 1, StartUp = 0, InsSetup = 1;
    QString Version = QStringLiteral("1.2");
    std::vector<ToDoRow> ToDos;

    void Write() {
        voz::TVOZDatabase maker;
        maker.SetDatabaseName("ProgramDatabaseMaker");
        maker.SetDatabaseFileName(File());
        maker.SetPasswordText(ui::DatabasePassword());
        maker.SetSilentMode(true);
        maker.CreateDatabase();
        maker.Open();
        Table(maker, "tbProperty",
              {{"CityID", db::ftInteger}, {"CountryID", db::ftInteger}, {"TownID", db::ftInteger},
               {"Lat", db::ftFloat}, {"Long", db::ftFloat}, {"StartUp", db::ftInteger},
               {"InsSetup", db::ftInteger}, {"Version", db::ftWideString, 20}, {"Azan", db::ftInteger},
               {"AzanToDo", db::ftInteger}, {"AzanPlay", db::ftInteger}, {"AzanToDoTime", db::ftInteger},
               {"AzanFile", db::ftWideString, 250}},
              {{CityID, 1, 1, 35.6961, 51.4231, StartUp, InsSetup, Version, 1, 1, 1, 10, QString()}});
        Table(maker, "tbCity",
              {{"CityID", db::ftInteger}, {"CityName", db::ftWideString, 50}, {"TownID", db::ftInteger},
               {"Latitude", db::ftFloat}, {"Longitude", db::ftFloat}},
              {{1, QStringLiteral("تهران"), 1, 35.6961, 51.4231}, {2, QStringLiteral("مشهد"), 2, 36.2972, 59.6067}});
        Table(maker, "tbGroup", {{"GroupID", db::ftInteger}, {"GTitle", db::ftWideString, 50}},
              {{1, QStringLiteral("خانواده")}});
        Table(maker, "tbSchedule",
              {{"SID", db::ftInteger}, {"STitle", db::ftWideString, 50}, {"SDay", db::ftInteger}}, {});
        Table(maker, "tbAccount",
              {{"ATitle", db::ftWideString, 50}, {"UserName", db::ftWideString, 50},
               {"Password", db::ftWideString, 50}},
              {});
        Table(maker, "tbPic", {{"PicID", db::ftInteger}, {"Pic", db::ftBlob}}, {{1, QByteArray()}});
        Table(maker, "tbMain",
              {{"Year", db::ftInteger}, {"Month", db::ftInteger}, {"Day", db::ftInteger}, {"GYear", db::ftInteger},
               {"GMonth", db::ftInteger}, {"GDay", db::ftInteger}},
              {{1402, 1, 1, 1444, 8, 28}, {1402, 1, 5, 1444, 9, 2}, {1402, 1, 6, 1444, 9, 3}});
        Table(maker, "tbGajetDesign",
              {{"ID", db::ftInteger}, {"PHeight", db::ftInteger}, {"PWidth", db::ftInteger}, {"PLeft", db::ftInteger},
               {"PUp", db::ftInteger}, {"FontName", db::ftWideString, 50}, {"FontSize", db::ftInteger},
               {"FontColor", db::ftWideString, 30}},
              {{1, 158, 258, 40, 100, QStringLiteral("تقویم Toravelin"), 0, QString()},
               {5, 58, 100, 150, 6, QStringLiteral("B Yekan"), 30, QStringLiteral("clWhite")},
               {13, 1, 1, 1, 1, QString(), 0, QString()}});
        std::vector<std::vector<QVariant>> todos;
        for (const ToDoRow& r : ToDos)
            todos.push_back({QString::fromUtf16(r.Title), QStringLiteral("1402/01/05"), QStringLiteral("12:00"),
                             QString::fromUtf16(r.WDate), QString::fromUtf16(r.WTime), r.TType, r.DayNum, r.MonthDay,
                             r.TState, r.ManageIns, 0, QString()});
        Table(maker, "tbToDo",
              {{"TTitle", db::ftWideString, 100}, {"TDate", db::ftWideString, 10}, {"TTime", db::ftWideString, 5},
               {"WDate", db::ftWideString, 10}, {"WTime", db::ftWideString, 5}, {"TType", db::ftInteger},
               {"DayNum", db::ftInteger}, {"MonthDay", db::ftInteger}, {"TState", db::ftInteger},
               {"ManageIns", db::ftInteger}, {"DoPlay", db::ftInteger}, {"PlayFile", db::ftWideString, 250}},
              todos);
        maker.Close();
    }

private:
    static void Table(voz::TVOZDatabase& Db, const char* Name, std::initializer_list<Column> Columns,
                      const std::vector<std::vector<QVariant>>& Rows) {
        voz::TVOZTable t;
        t.SetDatabaseName(Db.DatabaseName());
        t.SetTableName(Name);
        for (const Column& c : Columns) t.FieldDefs().Add(c.Name, c.Type, c.Size, false);
        t.CreateTable();
        t.Open();
        for (const std::vector<QVariant>& row : Rows) {
            t.Append();
            size_t i = 0;
            for (const Column& c : Columns) {
                const QVariant& v = row.at(i++);
                db::TField& f = t.FieldByName(c.Name);
                switch (c.Type) {
                case db::ftInteger: f.SetAsInteger(v.toInt()); break;
                case db::ftFloat: f.SetAsFloat(v.toDouble()); break;
                case db::ftBlob: {
                    const QByteArray b = v.toByteArray();
                    if (!b.isEmpty()) f.SetAsBytes(std::vector<uint8_t>(b.begin(), b.end()));
                    break;
                }
                default: {
                    const QString s = v.toString();
                    if (!s.isNull()) f.SetAsWideString(s.toStdU16String());
                }
                }
            }
            t.Post();
        }
        t.Close();
    }

    QTemporaryDir FHome;
    QTemporaryDir FConfig;
    QString FHomePath;
};

}  // namespace app_test
