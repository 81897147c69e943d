// Tables made the way the components make them, on a real database file:
// a local session on a plain file in a private folder, tables created
// through the local cursor from advanced definitions (converted as the
// table component converts them, so primary and unique indexes come with
// their constraints), and an open cursor with its record buffers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZLocalEngine.h"
#include "tests/engine/storage/TempDir.h"

namespace voz_components_test {

using namespace voz;

// Creates Name from advanced definitions through a cursor of Session; the
// indexes need the framework's field list to resolve their columns.
inline void CreateTableFromAdvDefs(TVOZLocalSession& Session, const std::string& Name, const TVOZAdvFieldDefs& Fields,
                                   const TVOZAdvIndexDefs& Indexes) {
    db::TFieldDefs frameworkFields;
    ConvertAdvFieldDefsToFieldDefs(Fields, frameworkFields);
    TVOZIndexDefs indexes;
    ConvertAdvIndexDefsToVOZIndexDefs(Indexes, indexes, frameworkFields);
    TVOZFieldDefs fields;
    TVOZConstraintDefs constraints;
    ConvertAdvFieldDefsToVOZFieldDefs(Fields, fields, indexes, constraints, false);
    TVOZLocalCursor c;
    c.SetSession(&Session);
    c.SetTableName(Name);
    c.CreateTable(fields, indexes, constraints, false);
}

class EngineDatabase {
public:
    EngineDatabase() {
        FSession = NewSession();
        FSession->CreateDatabase();
        FSession->SetConnected(true);
    }
    ~EngineDatabase() { FSession->SetConnected(false); }

    TVOZLocalSession& Session() { return *FSession; }

    void CreateTable(const std::string& Name, const TVOZAdvFieldDefs& Fields, const TVOZAdvIndexDefs& Indexes) {
        CreateTableFromAdvDefs(*FSession, Name, Fields, Indexes);
    }

private:
    std::unique_ptr<TVOZLocalSession> NewSession() {
        auto s = std::make_unique<TVOZLocalSession>();
        s->SetDatabaseName("DB");
        s->SetDatabaseFileName(FDir.Path("components.vdb"));
        s->SetPageSize(4096);
        s->SetMaxSessionCount(16);
        return s;
    }

    voztest::TempFolder FDir;
    std::unique_ptr<TVOZLocalSession> FSession;
};

// An open table with its current and edit record buffers.
class OpenTable {
public:
    OpenTable(TVOZLocalSession& Session, const std::string& Name)
        : FCurrent(nullptr, &FreeBuffer), FEdit(nullptr, &FreeBuffer) {
        C.SetSession(&Session);
        C.SetTableName(Name);
        C.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        C.InternalInitFieldDefs();
        FCurrent.reset(C.AllocateRecordBuffer());
        FEdit.reset(C.AllocateRecordBuffer());
        C.SetCurrentRecordBuffer(FCurrent.get());
        C.SetEditRecordBuffer(FEdit.get());
        C.InternalFirst();
    }
    ~OpenTable() { C.CloseTable(); }

    // Inserts a record of integers (NULL for a missing value) and returns
    // the cursor's result code.
    int32_t InsertInts(std::initializer_list<int32_t> Values) {
        C.InternalInsert();
        C.InternalInitRecord(FCurrent.get(), true);
        int32_t field = 0;
        for (int32_t v : Values) {
            TVOZVariant value;
            value.SetDataAsSignedInt32(v);
            C.SetFieldValue(value, field++, false, nullptr);
        }
        C.InternalPost(true);
        const int32_t code = C.ErrorCode();
        if (code != 0) C.InternalCancel(true);
        return code;
    }

    // The integer values of the first Fields fields of every record the
    // cursor shows, from the first on (-1 for NULL).
    std::vector<std::vector<int32_t>> Rows(int32_t Fields = 2) {
        std::vector<std::vector<int32_t>> rows;
        C.InternalFirst();
        while (C.GetRecordBuffer(grmNext) == grrOK) rows.push_back(Current(Fields));
        return rows;
    }
    // The integer values of the record in the current buffer.
    std::vector<int32_t> Current(int32_t Fields = 2) {
        std::vector<int32_t> row;
        for (int32_t f = 0; f < Fields; ++f) {
            TVOZVariant v;
            C.GetFieldValue(v, f, false);
            row.push_back(v.IsNull() ? -1 : v.AsInteger());
        }
        return row;
    }

    TVOZLocalCursor C;

private:
    static void FreeBuffer(uint8_t* p) {
        if (p) MemoryManager().FreeMem(p);
    }
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> FCurrent, FEdit;
};

}  // namespace voz_components_test
