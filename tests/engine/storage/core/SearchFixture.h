// A table for the record search's tests: records kept in slots in memory
// (a free slot stays free, as the memory engine keeps them), real B-tree
// record indexes over pages in memory, a cursor, and a filter expression
// made of comparison conjuncts that offers them as index scan conditions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBaseEngine.h"
#include "tests/engine/storage/core/CoreFakes.h"

namespace voz_search_test {

using namespace voz;
using voz_test::CallLog;
using voz_test::FakeCursor;
using voz_test::FakeDatabaseData;
using voz_test::FakeSession;
using Bytes = std::vector<uint8_t>;
using Value = std::optional<int32_t>;
// An empty Value stands for a NULL field: Record sets the field's null flag for it, and Field and
// Read return it whenever that flag is set.
constexpr Value Null = std::nullopt;

// Records in slots 1, 2, ...; the id of slot s is (s, 0). Every read is
// counted.
class SlotRecordManager : public TVOZBaseRecordManager {
public:
    // Clearing the vector means the next AddRecord starts again at slot 1; the table state is
    // bumped here as it is for every other change below.
    void Empty(int32_t) override {
        slots.clear();
        FRecordCount = 0;
        IncTableState();
    }
    bool AddRecord(int32_t, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) override {
        // Slots are numbered from 1 and never removed from the vector, so a deleted slot is never
        // handed out again: after three adds and a delete of slot 2, the next add still gets slot
        // 4.
        const int32_t slot = static_cast<int32_t>(slots.size()) + 1;
        // Copies exactly FRecordBufferSize bytes, so the caller's buffer must hold a whole record
        // of the table's layout.
        slots.emplace_back(Bytes(RecordBuffer, RecordBuffer + FRecordBufferSize));
        RecordID = {slot, 0};
        ++FRecordCount;
        IncTableState();
        return true;
    }
    bool UpdateRecord(int32_t, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override {
        // PageNo is the 1-based slot number; at() throws std::out_of_range for a slot never handed
        // out, including PageNo 0, whose index wraps to the largest size_t.
        auto& slot = slots.at(static_cast<size_t>(RecordID.PageNo) - 1);
        // A deleted slot refuses the change and answers false.
        if (!slot) return false;
        slot->assign(RecordBuffer, RecordBuffer + FRecordBufferSize);
        IncTableState();
        return true;
    }
    bool DeleteRecord(int32_t, TVOZPageItemID& RecordID) override {
        auto& slot = slots.at(static_cast<size_t>(RecordID.PageNo) - 1);
        if (!slot) return false;
        // reset keeps the slot's place, so later slots keep their numbers while FRecordCount
        // counts only live ones.
        slot.reset();
        --FRecordCount;
        IncTableState();
        return true;
    }
    void GetRecordBuffer(int32_t, TVOZNavigationInfo& Info) override {
        // Counted before any early return, so EOF, BOF and error answers count as reads too.
        ++reads;
        int32_t s = -1;
        const int32_t n = static_cast<int32_t>(slots.size());
        auto live = [&](int32_t x) { return x >= 1 && x <= n && slots[static_cast<size_t>(x) - 1].has_value(); };
        // With no live record every mode answers EOF, even a backward read or a read of the
        // current record, before the position is looked at.
        if (FRecordCount == 0) {
            Info.GetRecordResult = grrEOF;
            return;
        }
        if (Info.GetRecordMode == grmCurrent) {
            // Reading the current record fails when the cursor sits before the first or after the
            // last record, or on a deleted slot.
            if (Info.FirstPosition || Info.LastPosition || !live(Info.RecordID.PageNo)) {
                Info.GetRecordResult = grrError;
                return;
            }
            s = Info.RecordID.PageNo;
        } else if (Info.GetRecordMode == grmNext) {
            if (Info.LastPosition) {
                Info.GetRecordResult = grrEOF;
                return;
            }
            // From before the first record a forward read starts at slot 1, otherwise after the
            // current slot, then skips deleted ones: with slots 2 and 3 deleted, a read from (1,
            // 0) lands on slot 4.
            s = Info.FirstPosition ? 1 : Info.RecordID.PageNo + 1;
            while (s <= n && !live(s)) ++s;
            // Past the end the cursor is moved after the last record, so another forward read
            // answers EOF at once and a backward read starts from the last slot.
            if (s > n) {
                Info.GetRecordResult = grrEOF;
                Info.FirstPosition = false;
                Info.LastPosition = true;
                return;
            }
        } else {
            // Any mode other than grmCurrent and grmNext reads backward; before the first record
            // there is nothing behind, and the position stays as it was.
            if (Info.FirstPosition) {
                Info.GetRecordResult = grrBOF;
                return;
            }
            // From after the last record a backward read starts at the highest slot, otherwise at
            // the one before the current.
            s = Info.LastPosition ? n : Info.RecordID.PageNo - 1;
            while (s >= 1 && !live(s)) --s;
            if (s < 1) {
                Info.GetRecordResult = grrBOF;
                Info.FirstPosition = true;
                Info.LastPosition = false;
                return;
            }
        }
        // A found record is copied whole, becomes the position, and clears both end flags.
        const Bytes& r = *slots[static_cast<size_t>(s) - 1];
        std::memcpy(Info.RecordBuffer, r.data(), r.size());
        Info.RecordID = {s, 0};
        Info.FirstPosition = Info.LastPosition = false;
        Info.GetRecordResult = grrOK;
    }
    int32_t CompareRecordID(const TVOZPageItemID& A, const TVOZPageItemID& B) override {
        // Orders by slot alone; every id made here has item number 0.
        return A.PageNo < B.PageNo ? -1 : A.PageNo > B.PageNo ? 1 : 0;
    }
    int64_t GetApproximateRecNo(int32_t, const TVOZPageItemID& RecordID) override {
        // Counts live slots up to and including the id's slot: with slots 1 and 3 live, (3, 0)
        // gives 2 and (2, 0) gives 1; an id past the last slot gives the live count.
        int64_t no = 0;
        for (int32_t s = 1; s <= RecordID.PageNo && s <= static_cast<int32_t>(slots.size()); ++s)
            if (slots[static_cast<size_t>(s) - 1]) ++no;
        return no;
    }

    // One entry per slot ever added, in slot order; an empty entry is a deleted record.
    std::vector<std::optional<Bytes>> slots;
    // Number of GetRecordBuffer calls, whatever they answered.
    int64_t reads = 0;
};

// The table: the base class's search over the managers above. Bits of a
// bitmap by record are slot numbers.
class SearchTable : public TVOZTableData {
public:
    explicit SearchTable(TVOZDatabaseData* Database) : TVOZTableData(Database) {}
    // The fixture builds the managers itself and hands them over through Install.
    void CreateRecordManager() override {}
    void CreateTable(TVOZCursor*, TVOZFieldDefs&, TVOZIndexDefs&, TVOZConstraintDefs&) override {}
    // One more bit than there are slots, so slot numbers 1 to n can serve as bit numbers directly:
    // three slots give four bits, bit 0 unused.
    int64_t GetBitmapRecordCount(int32_t) override { return static_cast<int64_t>(Records().slots.size()) + 1; }
    // Bit number and slot number are the same in both directions; the item number is dropped.
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) override { return RecordID.PageNo; }
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t RecordNo) override {
        return {static_cast<int32_t>(RecordNo), 0};
    }
    void WriteBLOBFieldToRecordBuffer(TVOZCursor*, int32_t, TVOZStream*) override {}
    TVOZStream* InternalCreateBlobStream(TVOZCursor*, bool, int32_t, TVOZBLOBOpenMode) override { return nullptr; }
    void GetDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
    void SetDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&, uint8_t*&) override {}
    void FreeDirectBlobData(TVOZCursor*, int32_t, uint8_t*, TVOZPartialTemporaryBLOBDescriptor&,
                            uint8_t*&) override {}
    // Record writes through the table answer false; tests change records with SearchFixture's
    // Insert, Delete and Update.
    bool InsertRecord(TVOZCursor*&) override { return false; }
    bool DeleteRecord(TVOZCursor*) override { return false; }
    bool UpdateRecord(TVOZCursor*) override { return false; }
    // Counts live slots only, since the increment runs only when a slot is live, and moves to the
    // RecNo-th one; a RecNo of 0 or beyond the live count leaves the cursor where it was.
    void InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) override {
        int64_t no = 0;
        for (size_t s = 0; s < Records().slots.size(); ++s)
            if (Records().slots[s] && ++no == RecNo) Cursor->CurrentRecordID = {static_cast<int32_t>(s) + 1, 0};
    }
    int64_t InternalGetRecNo(TVOZCursor* Cursor) override {
        // The inverse of InternalSetRecNo: a deleted current slot gives the number of live slots
        // before it.
        return Records().GetApproximateRecNo(0, Cursor->CurrentRecordID);
    }
    int64_t InternalGetRecordCount(TVOZCursor*) override { return Records().RecordCount(); }
    // The memory engine's way: only the live slots.
    bool ShowAllRecordsInBitmap(int32_t, TVOZRecordBitmap& RecordBitmap) override {
        // Counted on every call, also when the shortcut is off.
        ++showAllCalls;
        // With the shortcut off it answers false and shows nothing in the bitmap.
        if (!liveSlotsShortcut) return false;
        // One bit per live slot; deleted slots stay hidden.
        for (size_t s = 0; s < Records().slots.size(); ++s)
            if (Records().slots[s]) RecordBitmap.ShowRecord(TVOZPageItemID{static_cast<int32_t>(s) + 1, 0});
        return true;
    }

    // Takes the managers given (nil keeps the one there).
    void Install(std::unique_ptr<TVOZBaseFieldManager> Fields, std::unique_ptr<TVOZBaseIndexManager> Indexes,
                 std::unique_ptr<TVOZBaseRecordManager> Records) {
        // A null argument keeps the manager already there, so fields and records can go in first
        // and indexes after.
        if (Fields) FFieldManager = std::move(Fields);
        if (Indexes) FIndexManager = std::move(Indexes);
        if (Records) FRecordManager = std::move(Records);
    }
    // Valid only while the record manager is a SlotRecordManager, as SearchFixture installs it.
    SlotRecordManager& Records() const { return static_cast<SlotRecordManager&>(*FRecordManager); }

    // Tests turn this off to make ShowAllRecordsInBitmap decline.
    bool liveSlotsShortcut = true;
    int showAllCalls = 0;
};

// One comparison conjunct: Field op Constant. Three-valued, it is false
// on a NULL; two-valued, NULL sorts lowest and equals NULL.
struct Conjunct : TVOZExpressionNode {
    Conjunct(int32_t FieldNo, TVOZSearchCondition Op, Value Constant, bool ThreeValued)
        : fieldNo(FieldNo), op(Op), constant(Constant), threeValued(ThreeValued) {}
    // A constant of Null compares the field with NULL; the fields are read by the filter that owns
    // the conjunct.
    int32_t fieldNo;
    TVOZSearchCondition op;
    Value constant;
    bool threeValued;
};

// An AND of conjuncts over the cursor's record layout (Int32 fields).
class ConjunctFilter : public TVOZExpression {
public:
    // Only a reference is kept, so the field definitions must outlive the filter.
    explicit ConjunctFilter(const TVOZFieldDefs& Defs) : defs(Defs) {}
    Conjunct* Add(int32_t FieldNo, TVOZSearchCondition Op, Value Constant, bool ThreeValued = true) {
        // owned keeps every conjunct alive for the filter's lifetime; present lists those still
        // tested, so a removed one can come back through AddNode.
        owned.push_back(std::make_unique<Conjunct>(FieldNo, Op, Constant, ThreeValued));
        present.push_back(owned.back().get());
        return owned.back().get();
    }
    bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
    TVOZVariant* GetValue(bool) override { return nullptr; }
    bool GetResult() override {
        // An AND over present conjuncts; with none present every record passes.
        ++evaluations;
        for (const Conjunct* c : present)
            if (!Holds(*c, Read(c->fieldNo))) return false;
        return true;
    }
    // Empty once every conjunct has been removed, though owned still holds them.
    bool IsEmpty() const override { return present.empty(); }
    // Read uses this buffer, so it must be assigned before GetResult.
    void AssignCursorBuffer(const uint8_t* Buffer, bool) override { buffer = Buffer; }
    void CreateIndexScanConditions(const TVOZIndexDefs& IndexDefs, TVOZScanSearchConditionArray& ScanConditions,
                                   int32_t) override {
        // For each present conjunct and each index whose first column is the conjunct's field, one
        // single-field condition: on Keys, K < 5 gives one condition on KU and one on KL, and none
        // on LI.
        ++made;
        for (Conjunct* c : present) {
            for (int32_t i = 0; i < IndexDefs.GetCount(); ++i) {
                const auto* index = dynamic_cast<const TVOZIndexDef*>(IndexDefs.GetDef(i));
                if (!index || index->GetColumnCount() == 0) continue;
                const TVOZIndexColumn* column = index->GetIndexColumn(0);
                const std::string& name = defs.GetDef(c->fieldNo)->Name();
                // Field names are widened byte by byte to compare with the column's UTF-16 name.
                if (column->FieldName() != std::u16string(name.begin(), name.end())) continue;
                TVOZScanSearchCondition condition;
                // A descending first column flips the operator: K < 5 becomes scGreater; equality
                // is unchanged.
                condition.Condition = Mirrored(c->op, column->Descending());
                Fill(condition, *c);
                condition.IndexID = index->ObjectID();
                condition.KeyFieldCount = 1;
                condition.CreatedFromExpression = true;
                condition.ThreeValuedLogic = c->threeValued;
                // These back links let RemoveExtractedNodes find which conjunct of which filter a
                // chosen condition came from.
                condition.ParentExpressions.push_back(this);
                condition.ParentExpressionNodes.push_back(c);
                ScanConditions.AddCondition(condition);
            }
        }
    }
    void RemoveExtractedNodes(const TVOZScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                              int32_t ScanEndConditionNo) override {
        // Only the chosen start and end conditions count; a negative or out-of-range number is
        // skipped.
        for (int32_t no : {ScanConditionNo, ScanEndConditionNo}) {
            if (no < 0 || no >= ScanConditions.Count()) continue;
            const TVOZScanSearchCondition& c = *ScanConditions.Items[static_cast<size_t>(no)];
            for (size_t j = 0; j < c.ParentExpressions.size(); ++j)
                if (c.ParentExpressions[j] == this) std::erase(present, c.ParentExpressionNodes[j]);
        }
    }
    // Assumes the node is a Conjunct; it is appended, so the order of present can differ from the
    // order of Add.
    void AddNode(TVOZExpressionNode* Node) override { present.push_back(static_cast<Conjunct*>(Node)); }
    // Keyed, the filter says what its conditions are made of: its conjuncts
    // in order with their fields and operators, and their constants unless
    // keyValues is off (a filter that leaves out what it should).
    bool AppendScanConditionsKey(std::vector<uint8_t>& Key) override {
        // Unkeyed, the filter gives no key at all.
        if (!keyed) return false;
        // Appends the raw bytes of a value, in its own size.
        const auto put = [&Key](const auto& v) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
            Key.insert(Key.end(), bytes, bytes + sizeof v);
        };
        // The filter's and each conjunct's addresses go in, so two filters with equal conjuncts
        // still give different keys.
        put(this);
        put(present.size());
        for (const Conjunct* c : present) {
            put(c);
            put(c->fieldNo);
            put(c->op);
            put(c->threeValued);
            // A NULL constant is written as INT32_MIN plus a false flag, so it differs from a real
            // INT32_MIN; with keyValues off a changed constant leaves the key unchanged.
            if (keyValues) put(c->constant ? *c->constant : INT32_MIN), put(c->constant.has_value());
        }
        return true;
    }
    // The key compared where it stands, when comparesInPlace: written
    // aside and compared here, as a filter that can tell without writing
    // would answer.
    bool ScanConditionsKeyPartsAre(const uint8_t*& Shape, const uint8_t* ShapeEnd, const uint8_t*&,
                                   const uint8_t*) override {
        // Without comparesInPlace the caller must compare the key itself.
        if (!comparesInPlace) return false;
        std::vector<uint8_t> key;
        // Builds the key afresh; a remainder shorter than it or any byte differing answers false
        // with Shape unmoved.
        if (!AppendScanConditionsKey(key) || static_cast<size_t>(ShapeEnd - Shape) < key.size() ||
            !std::equal(key.begin(), key.end(), Shape))
            return false;
        // On a match Shape moves past these bytes, so the caller can go on with the next part.
        Shape += key.size();
        return true;
    }

    static TVOZSearchCondition Mirrored(TVOZSearchCondition op, bool descending) {
        if (!descending) return op;
        switch (op) {
            case scLower: return scGreater;
            case scGreater: return scLower;
            case scLowerEqual: return scGreaterEqual;
            case scGreaterEqual: return scLowerEqual;
            default: return op;
        }
    }

    const TVOZFieldDefs& defs;
    std::vector<std::unique_ptr<Conjunct>> owned;
    std::vector<Conjunct*> present;
    const uint8_t* buffer = nullptr;
    int evaluations = 0;
    int made = 0;  // calls of CreateIndexScanConditions
    // All on by default; tests turn them off one at a time.
    bool keyed = true, keyValues = true, comparesInPlace = true;

private:
    Value Read(int32_t FieldNo) const {
        // The null flag is tested before the value; memcpy reads the field whatever its alignment.
        if (CheckNullFlag(FieldNo, buffer)) return Null;
        int32_t v;
        std::memcpy(&v, buffer + defs.GetDef(FieldNo)->MemoryOffset(), sizeof v);
        return v;
    }
    void Fill(TVOZScanSearchCondition& Condition, const Conjunct& C) const {
        // A whole memory record with every field flagged NULL, then only the conjunct's field set
        // when its constant is not NULL.
        const int32_t size = defs.GetMemoryRecordBufferSize();
        uint8_t* key = Condition.AllocKeyRecordBuffer(size);
        std::memset(key, 0, static_cast<size_t>(size));
        for (int32_t i = 0; i < defs.GetCount(); ++i) SetNullFlag(true, i, key);
        if (C.constant) {
            std::memcpy(key + defs.GetDef(C.fieldNo)->MemoryOffset(), &*C.constant, sizeof(int32_t));
            SetNullFlag(false, C.fieldNo, key);
        }
    }
    static bool Holds(const Conjunct& c, const Value& v) {
        // Three-valued, a NULL on either side fails every operator.
        if (c.threeValued && (!v || !c.constant)) return false;
        // NULL lowest, two NULLs equal.
        const int cmp = !v ? (c.constant ? -1 : 0) : !c.constant ? 1 : (*v < *c.constant ? -1 : *v > *c.constant);
        switch (c.op) {
            case scEqual: return cmp == 0;
            case scLower: return cmp < 0;
            case scGreater: return cmp > 0;
            case scLowerEqual: return cmp <= 0;
            case scGreaterEqual: return cmp >= 0;
            // An operator other than the five comparisons never holds.
            default: return false;
        }
    }
};

struct IndexSpec {
    std::string Name;
    std::vector<std::pair<std::string, bool>> Columns;  // field, descending
    bool Unique = false;
};

// A table of Int32 fields, its indexes (the table's own index manager) and a
// cursor open on it in physical order.
struct SearchFixture {
    // Builds in order: the cursor's fields and layout, the table with field and record managers,
    // then the index manager and each index, then opens the table with the cursor before the first
    // record.
    SearchFixture(const std::vector<std::string>& Fields, const std::vector<IndexSpec>& Indexes)
        : pages(4096), database(log) {
        session.SetSessionID(1);
        cursor.SetSession(&session);
        for (const std::string& f : Fields) cursor.AddField(f, aftInteger);
        cursor.Layout();
        table = std::make_unique<SearchTable>(&database);
        table->SetPageManager(&pages);
        auto fields = std::make_unique<TVOZBaseFieldManager>(table.get());
        // The table's field definitions are copied from the cursor's, so both agree on offsets and
        // buffer size.
        fields->FieldDefs().Assign(*cursor.FieldDefs());
        fields->FieldDefs().RecalcFieldOffsets();
        auto records = std::make_unique<SlotRecordManager>();
        // The record manager copies records of exactly the field layout's memory size.
        records->SetRecordBufferSize(fields->FieldDefs().GetMemoryRecordBufferSize());
        table->Install(std::move(fields), nullptr, std::move(records));
        auto indexes = std::make_unique<TVOZBaseIndexManager>(table.get(), nullptr);
        // Kept as a reference because the owning pointer is moved into the table on the next line.
        TVOZBaseIndexManager& manager = *indexes;
        table->Install(nullptr, std::move(indexes), nullptr);
        for (const IndexSpec& spec : Indexes) {
            TVOZIndexDef def;
            def.SetName(spec.Name);
            def.SetUnique(spec.Unique);
            def.SetColumnCount(static_cast<int32_t>(spec.Columns.size()));
            for (size_t i = 0; i < spec.Columns.size(); ++i) {
                TVOZIndexColumn* c = def.GetIndexColumn(static_cast<int32_t>(i));
                const std::string& n = spec.Columns[i].first;
                c->SetFieldName(std::u16string(n.begin(), n.end()));
                c->SetDescending(spec.Columns[i].second);
                c->SetMaxIndexedSize(1000);
            }
            // Index ids in the order given; Keys relies on ids[0], ids[1] and ids[2] being KU, LI
            // and KL.
            ids.push_back(manager.CreateIndex(nullptr, def));
        }
        pages.ApplyChanges(SYSTEM_SESSION_ID);
        table->OpenTable(&cursor);
        // The cursor reads into this buffer, which Current reads from.
        current = cursor.AllocateRecordBuffer();
        cursor.SetCurrentRecordBuffer(current);
        cursor.FirstPosition = true;
    }
    ~SearchFixture() {
        // The table is closed before the buffer is detached and freed.
        table->CloseTable(&cursor);
        cursor.SetCurrentRecordBuffer(nullptr);
        cursor.FreeRecordBuffer(current);
    }

    TVOZBaseIndexManager& Indexes() const { return *table->IndexManager(); }
    SlotRecordManager& Records() const { return table->Records(); }
    const TVOZFieldDefs& Defs() const { return *cursor.FieldDefs(); }

    Bytes Record(const std::vector<Value>& Values) const {
        // Zero-filled; each present Value is written as 4 bytes at its field's offset, a Null one
        // only sets the flag.
        Bytes r(static_cast<size_t>(Records().RecordBufferSize()), 0);
        for (size_t i = 0; i < Values.size(); ++i) {
            if (!Values[i]) {
                SetNullFlag(true, static_cast<int32_t>(i), r.data());
                continue;
            }
            std::memcpy(r.data() + Defs().GetDef(static_cast<int32_t>(i))->MemoryOffset(), &*Values[i], 4);
        }
        return r;
    }
    TVOZPageItemID Insert(const std::vector<Value>& Values) {
        const Bytes r = Record(Values);
        TVOZPageItemID id;
        // The record manager goes first to hand out the id that every index then stores.
        Records().AddRecord(1, r.data(), id);
        for (int32_t i : ids) Indexes().OpenIndex(i)->InsertRecord(1, r.data(), id);
        return id;
    }
    void Delete(const TVOZPageItemID& Id) {
        // The old record is copied first, since the indexes need its key values to find their
        // entries before the slot is emptied.
        const Bytes r = *Records().slots.at(static_cast<size_t>(Id.PageNo) - 1);
        for (int32_t i : ids) Indexes().OpenIndex(i)->DeleteRecord(1, r.data(), Id);
        TVOZPageItemID id = Id;
        Records().DeleteRecord(1, id);
    }
    void Update(const TVOZPageItemID& Id, const std::vector<Value>& Values) {
        // The indexes get the old and new records, each updated with the flag true then false,
        // before the slot is overwritten.
        const Bytes old = *Records().slots.at(static_cast<size_t>(Id.PageNo) - 1);
        const Bytes r = Record(Values);
        for (int32_t i : ids) {
            Indexes().OpenIndex(i)->UpdateRecord(1, old.data(), r.data(), Id, true);
            Indexes().OpenIndex(i)->UpdateRecord(1, old.data(), r.data(), Id, false);
        }
        Records().UpdateRecord(1, r.data(), Id);
    }
    Value Field(const uint8_t* Buffer, int32_t FieldNo) const {
        if (CheckNullFlag(FieldNo, Buffer)) return Null;
        int32_t v;
        std::memcpy(&v, Buffer + Defs().GetDef(FieldNo)->MemoryOffset(), 4);
        return v;
    }
    // Reads from the buffer the cursor fills on each GetRecordBuffer.
    Value Current(int32_t FieldNo) const { return Field(current, FieldNo); }

    void SetIndex(const std::string& Name) {
        cursor.SetIndexName(Name);
        // Changing the index also turns off the cursor's record bitmap.
        cursor.DisableRecordBitmap();
    }
    // The cursor's index definitions are the table's.
    void ShareIndexDefs() { cursor.OwnIndexDefs().Assign(Indexes().IndexDefs()); }
    ConjunctFilter& Filter() {
        // Made on the first call and returned by later ones; the cast assumes the filter was set
        // here.
        if (!cursor.FilterExpression()) cursor.SetFilterExpression(std::make_unique<ConjunctFilter>(Defs()));
        cursor.DisableRecordBitmap();
        return static_cast<ConjunctFilter&>(*cursor.FilterExpression());
    }
    void First() {
        cursor.FirstPosition = true;
        cursor.LastPosition = false;
    }
    void Last() {
        cursor.FirstPosition = false;
        cursor.LastPosition = true;
    }
    // Field FieldNo of every record of the view, read forward from the
    // start (or backward from the end).
    std::vector<Value> ReadAll(int32_t FieldNo, bool Forward = true) {
        Forward ? First() : Last();
        std::vector<Value> values;
        // The cap of 100000 ends a read that would otherwise never stop answering grrOK.
        while (values.size() < 100000 && table->GetRecordBuffer(&cursor, Forward ? grmNext : grmPrior) == grrOK)
            values.push_back(Current(FieldNo));
        return values;
    }

    // Members are built top to bottom and destroyed in reverse, so log exists before database is
    // built from it, and the table goes before the cursor, session, database and pages.
    CallLog log;
    voztest::MemoryPages pages;
    FakeDatabaseData database;
    FakeSession session;
    FakeCursor cursor;
    std::unique_ptr<SearchTable> table;
    std::vector<int32_t> ids;  // of the indexes, in the order given
    // Allocated by the cursor in the constructor and freed in the destructor.
    uint8_t* current = nullptr;
};

}  // namespace voz_search_test
