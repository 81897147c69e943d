// A program folder of its own (KOVENAL_HOME) with an engine database in
// it, for the windows that edit the program's tables: a test creates the
// tables it needs with a few rows and opens them as the data module does.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "platform/ui/base/Paths.h"

namespace apptest {

struct TColumn {
    const char* Name;
    db::TFieldType Type;
    int32_t Size = 0;
};

class TEngineTables {
public:
    TEngineTables() {
        qputenv(ui::kProgramFolderVariable, FHome.path().toUtf8());
        QDir(FHome.path()).mkpath(QStringLiteral("Database"));
        FDb.SetDatabaseName(FName);
        FDb.SetDatabaseFileName(QDir(FHome.path()).filePath(QStringLiteral("Database/LumbraxDB.VOZ")).toStdString());
        FDb.SetSilentMode(true);
        FDb.CreateDatabase();
        FDb.Open();
    }
    ~TEngineTables() {
        FOpen.clear();
        FDb.Close();
        qunsetenv(ui::kProgramFolderVariable);
    }

    QString Home() const { return FHome.path(); }
    voz::TVOZDatabase& Database() { return FDb; }

    // Creates a table and appends rows (values in column order; a null
    // QVariant leaves the field NULL; an AutoInc column takes no value).
    void Create(const char* Name, std::initializer_list<TColumn> Columns,
                const std::vector<std::vector<QVariant>>& Rows = {}) {
        voz::TVOZTable t;
        t.SetDatabaseName(FName);
        t.SetTableName(Name);
        for (const TColumn& c : Columns) t.FieldDefs().Add(c.Name, c.Type, c.Size, false);
        t.CreateTable();
        t.Open();
        for (const std::vector<QVariant>& row : Rows) {
            t.Append();
            size_t i = 0;
            for (const TColumn& c : Columns) {
                if (c.Type == db::ftAutoInc) continue;
                const QVariant& v = row.at(i++);
                if (v.isNull()) continue;
                db::TField& f = t.FieldByName(c.Name);
                if (c.Type == db::ftInteger) f.SetAsInteger(v.toInt());
                else if (c.Type == db::ftFloat) f.SetAsFloat(v.toDouble());
                else f.SetAsWideString(v.toString().toStdU16String());
            }
            t.Post();
        }
        t.Close();
    }

    // Opens a table component on the database (kept until the end).
    voz::TVOZTable& Open(const char* Name) {
        auto t = std::make_unique<voz::TVOZTable>();
        t->SetDatabaseName(FName);
        t->SetTableName(Name);
        t->Open();
        FOpen.push_back(std::move(t));
        return *FOpen.back();
    }

private:
    std::string FName = "EngineTablesTest";
    QTemporaryDir FHome;
    voz::TVOZDatabase FDb;
    std::vector<std::unique_ptr<voz::TVOZTable>> FOpen;
};

}  // namespace apptest
