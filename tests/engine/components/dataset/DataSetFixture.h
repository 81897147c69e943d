// Tables of the "MEMORY" database for the data set's tests: made through
// the engine's own session and cursor, read and changed through table
// components, dropped again at the end so that the process-wide database
// is as it was for the next test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZLocalEngine.h"

namespace voz_dataset_test {

using namespace voz;

struct ColumnDef {
    std::string Name;
    TVOZAdvancedFieldType Type;
    int32_t Size = 0;
    std::string Default = {};  // a constant default text; empty for none
};

class MemoryTable {
public:
    // PrimaryKey names the column of a unique primary index PK, or none.
    MemoryTable(std::string Name, const std::vector<ColumnDef>& Columns, const std::string& PrimaryKey = "")
        : FName(std::move(Name)) {
        FSession.SetDatabaseName("MEMORY");
        FSession.SetConnected(true);
        TVOZFieldDefs fields;
        TVOZIndexDefs indexes;
        TVOZConstraintDefs constraints;
        for (const ColumnDef& c : Columns) {
            TVOZFieldDef* f = fields.AddCreated();
            f->SetName(c.Name);
            f->SetFieldDefDataType(c.Type, c.Size);
            if (!c.Default.empty()) {
                f->DefaultValue().Clear(bftVarchar);
                f->DefaultValue().SetDataAsAnsiString(c.Default);
            }
            f->RecalcInternalSizes();
        }
        if (!PrimaryKey.empty()) {
            TVOZIndexDef* pk = indexes.AddCreated();
            pk->SetName("PK");
            pk->AssignByNames({PrimaryKey}, {"ASC"}, {"CASE"});
            pk->SetUnique(true);
            pk->SetPrimary(true);
            TVOZConstraintDefPrimary* constraint = constraints.AddPK();
            constraint->SetName("PK");
            constraint->SetIndexName("PK");
            constraint->Columns.push_back({PrimaryKey, 0});
        }
        TVOZLocalCursor c;
        c.SetSession(&FSession);
        c.SetTableName(FName);
        c.CreateTable(fields, indexes, constraints, true);
    }
    ~MemoryTable() {
        TVOZLocalCursor c;
        c.SetSession(&FSession);
        c.SetTableName(FName);
        c.DeleteTable();
    }
    MemoryTable(const MemoryTable&) = delete;
    MemoryTable& operator=(const MemoryTable&) = delete;

    const std::string& Name() const { return FName; }
    // A table component on it, not yet open.
    std::unique_ptr<TVOZTable> Component(const std::string& IndexName = "") const {
        auto t = std::make_unique<TVOZTable>();
        t->SetDatabaseName("MEMORY");
        t->SetTableName(FName);
        if (!IndexName.empty()) t->SetIndexName(IndexName);
        return t;
    }

private:
    std::string FName;
    TVOZLocalSession FSession;
};

// The engine error that f raises; a test failure when it raises none.
template <class F>
EVOZEngineError EngineErrorOf(F&& f) {
    try {
        f();
    } catch (const EVOZEngineError& e) {
        return e;
    }
    ADD_FAILURE() << "no EVOZEngineError";
    return EVOZEngineError(0, "");
}

}  // namespace voz_dataset_test
