// A record index over a table kept in memory, its pages in memory.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBaseEngine.h"
#include "platform/rtl/Endian.h"
#include "tests/engine/storage/btree/BTreeFixture.h"

namespace voz_btree_test {

// The index manager's part: the page manager and the table.
struct IndexHost : TVOZIndexHost {
    IndexHost(TVOZPageManager& pm, RecordTable& table) : pm(pm), table(table) {}
    TVOZPageManager* GetPageManager(const TVOZIndex&) override { return &pm; }
    TVOZKeyRecordSource* GetKeyRecordSource() override { return &table; }
    TVOZPageManager& pm;
    RecordTable& table;
};

// Numbers bitmap bits by the index positions of one record index.
struct IndexBitmapTable : TVOZRecordBitmapTable {
    explicit IndexBitmapTable(TVOZIndex& index) : index(index) {}
    int32_t GetRecordManagerTableState() override { return 0; }
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& Id) override { return Id.PageNo; }
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t No) override { return {static_cast<int32_t>(No), 0}; }
    int64_t GetBitmapRecNoByIndexPosition(int32_t, const TVOZKeyPath& Pos) override {
        return Pos.GetBitmapRecNoByIndexPosition(index.GetMaxEntriesPerPage());
    }
    void GetIndexPositionByBitmapRecNo(int32_t, TVOZKeyPath& Pos, int64_t No) override {
        Pos.FillItemsByBitmapRecNo(No, index.GetMaxEntriesPerPage());
    }
    TVOZIndex& index;
};

// A table of records (K, S), both signed 32-bit, and an index over K (or
// over K and S) with object id 7. Record i added gets the id (i + 1, 0).
struct IndexFixture {
    explicit IndexFixture(const std::vector<int32_t>& keys = {}, bool unique = false, uint16_t pageSize = 4096,
                          bool twoColumns = false)
        : pm(pageSize), host(pm, table) {
        table.Add("K", bftSignedInt32);
        table.Add("S", bftSignedInt32);
        def = twoColumns ? MakeIndex({{"K"}, {"S"}}) : MakeIndex({{"K"}});
        def->SetObjectID(7);
        def->SetUnique(unique);
        index = std::make_unique<TVOZBTreeRecordIndex>(&host);
        index->CreateIndex(Session, *def, nullptr);
        for (int32_t k : keys) Add(k);
    }
    Bytes Record(int32_t k, int32_t s = 0) const {
        Bytes r = table.NewRecord();
        table.SetInt(r, 0, k);
        table.SetInt(r, 1, s);
        return r;
    }
    TVOZPageItemID Add(int32_t k, int32_t s = 0) {
        const TVOZPageItemID id{static_cast<int32_t>(table.Records.size()) + 1, 0};
        table.Records[id] = Record(k, s);
        index->InsertRecord(Session, table.Records[id].data(), id);
        return id;
    }
    int32_t KeyOf(const TVOZPageItemID& id) const { return rtl::LoadI32(table.Records.at(id).data() + KeyOffset()); }
    int32_t KeyOffset() const { return table.Defs.GetDef(0)->MemoryOffset(); }
    TVOZPageItemID Id(int32_t n) const { return {n, 0}; }

    MemoryPageManager pm;
    RecordTable table;
    IndexHost host;
    std::unique_ptr<TVOZIndexDef> def;
    std::unique_ptr<TVOZBTreeRecordIndex> index;
};

}  // namespace voz_btree_test
