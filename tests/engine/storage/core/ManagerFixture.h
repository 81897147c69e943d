// A table whose field and constraint managers are the real ones, over the
// core's fake table, with an index manager whose indexes answer the
// uniqueness questions from a list of taken keys and a record manager that
// only counts records.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/storage/core/CoreFakes.h"
#include "tests/engine/storage/core/FieldDefsFixture.h"

namespace voz_test {

// What the test says of one index's keys, and what it was asked.
struct KeyAnswers {
    std::function<bool(const uint8_t*)> Taken = [](const uint8_t*) { return false; };
    std::function<bool(const uint8_t*, const uint8_t*)> SameKey = [](const uint8_t*, const uint8_t*) { return false; };
    std::vector<std::string> asked;
};

// The real index manager, whose indexes answer the uniqueness questions
// from the answers kept for their id.
class KeyIndexManager : public TVOZBaseIndexManager {
public:
    explicit KeyIndexManager(TVOZTableData* TableData) : TVOZBaseIndexManager(TableData, TableData->PageManager()) {}
    std::map<int32_t, KeyAnswers> keyIndexes;

protected:
    std::unique_ptr<TVOZIndex> NewIndex() override;
};

// Refuses a key when Taken says the record's key is taken.
class KeyIndex : public TVOZBTreeRecordIndex {
public:
    explicit KeyIndex(KeyIndexManager& Manager) : TVOZBTreeRecordIndex(&Manager), manager(Manager) {}
    int32_t CompareRecordBuffersByIndex(const uint8_t*, const uint8_t*, int32_t) override { return 0; }
    bool CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) override {
        KeyAnswers& a = answers();
        a.asked.push_back("insert " + std::to_string(SessionID));
        return !a.Taken(RecordBuffer);
    }
    bool CanUpdateRecord(int32_t SessionID, const uint8_t* Old, const uint8_t* New) override {
        KeyAnswers& a = answers();
        a.asked.push_back("update " + std::to_string(SessionID));
        return a.SameKey(Old, New) || !a.Taken(New);
    }
    KeyAnswers& answers() { return manager.keyIndexes[IndexDef()->ObjectID()]; }
    KeyIndexManager& manager;
};

inline std::unique_ptr<TVOZIndex> KeyIndexManager::NewIndex() { return std::make_unique<KeyIndex>(*this); }

class CountingRecordManager : public TVOZBaseRecordManager {
public:
    void Empty(int32_t) override { FRecordCount = 0; }
    bool AddRecord(int32_t, const uint8_t*, TVOZPageItemID&) override { return false; }
    bool UpdateRecord(int32_t, const uint8_t*, const TVOZPageItemID&) override { return false; }
    bool DeleteRecord(int32_t, TVOZPageItemID&) override { return false; }
    void GetRecordBuffer(int32_t, TVOZNavigationInfo&) override {}
    int32_t CompareRecordID(const TVOZPageItemID&, const TVOZPageItemID&) override { return 0; }
    int64_t GetApproximateRecNo(int32_t, const TVOZPageItemID&) override { return -1; }
};

class ManagedTable : public FakeTableData {
public:
    using FakeTableData::FakeTableData;
    void CreateRecordManager() override { FRecordManager = std::make_unique<CountingRecordManager>(); }
    void CreateFieldManager(TVOZFieldDefs& FieldDefs) override {
        FFieldManager = std::make_unique<TVOZBaseFieldManager>(this);
        TVOZTableData::CreateFieldManager(FieldDefs);
    }
    void CreateIndexManager(TVOZIndexDefs& IndexDefs) override {
        FIndexManager = std::make_unique<KeyIndexManager>(this);
        TVOZTableData::CreateIndexManager(IndexDefs);
    }
    void CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) override {
        FConstraintManager = std::make_unique<TVOZBaseConstraintManager>(this);
        TVOZTableData::CreateConstraintManager(ConstraintDefs);
    }
    KeyIndexManager* keyIndexes() const { return static_cast<KeyIndexManager*>(FIndexManager.get()); }
};

// One table "T" of a fake database, its managers made from the definitions
// the test fills in (Build).
struct ManagedTableFixture {
    ManagedTableFixture() : table(&db, log) { table.SetTableName("T"); }

    // Lays the managers out from fields, indexes and constraints.
    void Build() {
        table.CreateRecordManager();
        table.CreateFieldManager(fields);
        table.CreateIndexManager(indexes);
        table.CreateConstraintManager(constraints);
        record.assign(static_cast<size_t>(table.FieldManager()->FieldDefs().GetMemoryRecordBufferSize()), 0);
        const int32_t n = table.FieldManager()->FieldDefs().GetCount();
        for (int32_t i = 0; i < n; ++i) SetNullFlag(true, i, record.data());
    }
    TVOZBaseFieldManager& fm() { return *table.FieldManager(); }
    TVOZBaseConstraintManager& cm() { return *table.ConstraintManager(); }
    const TVOZFieldDef& field(const std::string& name) { return *fm().FieldDefs().GetFieldDefByName(name); }
    int32_t fieldNo(const std::string& name) { return fm().FieldDefs().GetDefNumberByName(name); }
    template <class T>
    void Set(const std::string& name, T value) {
        SetFieldData(fieldNo(name), fm().FieldDefs(), &value, record.data());
    }
    void SetNull(const std::string& name) { SetFieldData(fieldNo(name), fm().FieldDefs(), nullptr, record.data()); }
    void SetRecordCount(int64_t n) { table.RecordManager()->SetRecordCount(n); }

    CallLog log;
    FakeDatabaseData db{log};
    ManagedTable table;
    FakeSession session;
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    std::vector<uint8_t> record;
};

}  // namespace voz_test
