// Execute and materialisation: an operator with children runs them, copies
// every row it produces into a temporary table of "TEMP" and frees them.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/sql/plan/VOZExactCast.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZResultRowSorter.h"
#include "engine/sql/plan/VOZResultRowWriter.h"
#include "engine/sql/plan/VOZResultTable.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/sql/plan/VOZAOTempTables.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/session/VOZBaseSession.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/temp/VOZComputedRecords.h"
#include "engine/storage/temp/VOZTemporaryAppendBatch.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace voz {

namespace {

bool HasBlobColumn(const TVOZCursor& Cursor);

// The answer Fact notes (1 or 0), asked of Ask when not noted yet (-1).
template <typename TAsk>
bool NotedFact(int8_t& Fact, const TAsk& Ask) {
    if (Fact < 0) Fact = Ask() ? 1 : 0;
    assert((Fact == 1) == Ask() && "a result table's noted answer differs from a fresh one");
    return Fact == 1;
}

}  // namespace

TVOZAO::TResultFacts& TVOZAO::ResultFactsFor(const TVOZCursor& Cursor) {
    const uint64_t stamp = Cursor.TableDefinitionsStamp();
    if (stamp == 0 || FResultFacts.DefinitionsStamp != stamp) FResultFacts = TResultFacts{stamp};
    return FResultFacts;
}

namespace {

// Whether the cursor shows exactly the fields FieldList under the names
// AliasList gives them (an empty alias: the field's own name), in that
// order, each field its own: a projection to them would change nothing.
bool ShowsAlready(const TVOZCursor& Cursor, const TVOZStringList& FieldList, const TVOZStringList& AliasList) {
    const TVOZFieldDefs* all = Cursor.FieldDefs();
    const TVOZFieldDefs* visible = Cursor.VisibleFieldDefs();
    if (!all || !visible || FieldList.size() != AliasList.size() ||
        visible->GetCount() != static_cast<int32_t>(FieldList.size()))
        return false;
    for (int32_t i = 0; i < visible->GetCount(); ++i) {
        const std::string& field = FieldList[static_cast<size_t>(i)];
        const std::string& alias = AliasList[static_cast<size_t>(i)];
        const TVOZFieldDef* shown = visible->GetDef(i);
        const int32_t ref = shown->FieldNoReference();
        if (ref < 0 || ref >= all->GetCount()) return false;
        // Asked at every run: the table's field the result shows is read
        // by its number rather than looked up by name. A list's names are
        // unique ignoring case (a second one is refused), so the field of
        // that name is the one at that number exactly when its name is it.
        const std::string& own = all->GetDef(ref)->Name();
        const bool named = rtl::Cp1256SameUpperCase(own, field);
        assert(named == (all->GetDefNumberByName(field) == ref) && "two fields of a list bear one name");
        if (!named) return false;
        if (shown->Name() != (alias.empty() ? own : alias)) return false;
    }
    return true;
}

}  // namespace

void TVOZAO::Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    FIsRootAO = IsRootAO;
    LParentQueryAO = ParentQueryAO;
    LParentCursor = ParentCursor;
    // An operator executed before (a set operation runs its inputs first,
    // then again to order them) holds its rows already and has freed the
    // children its filter read: the filter has nothing left to bind.
    const bool hasInputs = FLeftAO || FRightAO;
    if (!FIsAOTable && FFilterExpr && hasInputs) FFilterExpr->AssignAO(this, ParentQueryAO, ParentCursor);
    if (FLeftAO) FLeftAO->Execute(false, ParentQueryAO, ParentCursor);
    if (FRightAO) FRightAO->Execute(false, ParentQueryAO, ParentCursor);
    AfterChildrenExecuted();
    if (FTopRowCount > 0 && FResultIndexFieldsList && !FResultIndexFieldsList->empty() && FLeftAO)
        FLeftAO->OrderResultBy(*FResultIndexFieldsList, *FResultIndexAscDescFieldsList,
                               *FResultIndexCaseInsFieldsList);
    if (FLeftAO || FRightAO) DoMaterialize();
    // An operator without inputs still answers with a table, empty.
    MakeResultDataset();
    // The order's lists go with the run, but for the root of a kept plan,
    // whose park finds them as its next run would have them again
    // (TVOZKeptPlan::Park sets them back where they are not).
    if (FResultIndexFieldsList) InternalSetIndex(!FKeepInput);
    // A result filled through its cursor to the end may stay open for the
    // statement's next run.
    if (FResultKeepable && FResultDataset && FResultDataset->Handle()) {
        const TVOZCursor& cursor = *FResultDataset->Handle();
        FResultFilled = !NotedFact(ResultFactsFor(cursor).HasBlob, [&] { return HasBlobColumn(cursor); });
        FResultActiveIndex = FResultDataset->IndexName();
    }
}

void TVOZAO::OrderResultBy(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                           const TVOZStringList& CaseInsList) {
    if (!FResultDataset || !FResultDataset->Active()) throw EVOZException(err::E10308);
    bool created = false;
    const std::string name = FResultDataset->FindOrCreateIndex(FieldList, AscDescList, CaseInsList, created);
    // The index stays with a kept result table; a run of the same shape
    // finds it there again.
    if (created) FResultIndexNames.push_back(name);
    FResultDataset->SetIndexName(name);
}

void TVOZAO::DoMaterialize() {
    if (FIsMaterialized) return;
    // The lists stay with the operator for a kept plan's next run
    // (CreateTableForMaterialize).
    TVOZStringList& fields = FMaterializeFields;
    TVOZStringList& aliases = FMaterializeAliases;
    CreateTableForMaterialize(fields, aliases);
    FillTableForMaterialize(fields, aliases);
    FinalizeMaterialize(fields, aliases);
}

namespace {

// A result column as the result table is made with it from its link: an
// AUTOINC column of a select list without an order of its own counts no
// more, and a text column holds at least one character (a computed text of
// no known length, '' || '', still gets a column).
struct TVOZResultColumn {
    TVOZAdvancedFieldType Type = aftUnknown;
    int32_t Size = 0;
    uint8_t BLOBCompressionAlgorithm = 0;
    uint8_t BLOBCompressionMode = 0;
    // 0: the table's default.
    int32_t BLOBBlockSize = 0;
};

TVOZResultColumn ResultColumnOf(const TVOZFieldLink& Link, bool PlainAutoInc) {
    TVOZResultColumn column;
    column.Type = Link.FieldType;
    if (column.Type == aftAutoInc) column.Type = aftInteger;
    if (PlainAutoInc && column.Type >= aftAutoInc && column.Type <= aftAutoIncCardinal)
        column.Type = BaseFieldTypeToAdvancedFieldType(AdvancedFieldTypeToBaseFieldType(column.Type));
    const bool sized = IsStringFieldType(column.Type) || IsBytesFieldType(column.Type);
    column.Size = sized ? std::max(Link.FieldSize, 1) : Link.FieldSize;
    column.BLOBCompressionAlgorithm = Link.BLOBCompressionAlgorithm;
    column.BLOBCompressionMode = Link.BLOBCompressionMode;
    column.BLOBBlockSize = Link.BLOBBlockSize > 0 ? Link.BLOBBlockSize : 0;
    return column;
}

void AddAdvField(TVOZAdvFieldDefs& Defs, const TVOZFieldLink& Link, bool PlainAutoInc) {
    const TVOZResultColumn column = ResultColumnOf(Link, PlainAutoInc);
    TVOZAdvFieldDef& def = Defs.Add(Link.FieldName, column.Type, column.Size);
    def.SetBLOBCompressionAlgorithm(static_cast<TCompressionAlgorithm>(column.BLOBCompressionAlgorithm));
    def.SetBLOBCompressionMode(column.BLOBCompressionMode);
    if (column.BLOBBlockSize > 0) def.SetBLOBBlockSize(column.BLOBBlockSize);
}

// Whether any of the links Columns makes a BLOB column.
bool HasBlobResultColumn(const TVOZAO& AO, const std::vector<int32_t>& Columns, bool PlainAutoInc) {
    for (const int32_t no : Columns)
        if (IsBLOBFieldType(AdvancedFieldTypeToBaseFieldType(ResultColumnOf(AO.FieldLink(no), PlainAutoInc).Type)))
            return true;
    return false;
}

template <typename T>
void AppendBytes(std::string& Shape, T Value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &Value, sizeof(T));
    Shape.append(bytes, sizeof(T));
}

// A name with its length before it, so that no name runs into what
// follows it.
void AppendName(std::string& Shape, const std::string& Name) {
    AppendBytes(Shape, static_cast<uint32_t>(Name.size()));
    Shape += Name;
}

// What a kept result table must share with the one a run asks for: the
// session, whether temporary files may be made, and every column (the
// links Columns) as the table is made with it. Worked out from the links,
// so that no table is made to learn it; the numbers go in as their bytes.
// Written over Shape, whose room stays for the next run.
void WriteResultTableShape(std::string& Shape, const std::string& SessionName, bool DisableTempFiles,
                           const TVOZAO& AO, const std::vector<int32_t>& Columns, bool PlainAutoInc) {
    std::string& shape = Shape;
    shape.clear();
    shape.reserve(16 + SessionName.size() + Columns.size() * 32);
    AppendName(shape, SessionName);
    shape += DisableTempFiles ? '\x01' : '\x02';
    AppendBytes(shape, static_cast<uint32_t>(Columns.size()));
    for (const int32_t no : Columns) {
        const TVOZFieldLink& link = AO.FieldLink(no);
        const TVOZResultColumn column = ResultColumnOf(link, PlainAutoInc);
        AppendName(shape, link.FieldName);
        AppendBytes(shape, static_cast<int32_t>(column.Type));
        AppendBytes(shape, column.Size);
        AppendBytes(shape, column.BLOBCompressionAlgorithm);
        AppendBytes(shape, column.BLOBCompressionMode);
        AppendBytes(shape, column.BLOBBlockSize);
    }
}

}  // namespace

void TVOZAO::CreateTableForMaterialize(TVOZStringList& FieldList, TVOZStringList& AliasList) {
    // The links that become the table's columns, in its order.
    std::vector<int32_t>& columns = FResultColumns;
    const bool plainAutoInc = FResultFieldsOrder.ItemCount == 0;
    if (!plainAutoInc && !(FIsRootAO && FResultImmediate)) {
        FResultTableName.clear();
        FResultDatabaseName.clear();
    }
    // The columns and the names the result shows them under, from the
    // links in the select list's order.
    const auto listColumns = [&](TVOZStringList& Fields, TVOZStringList& Aliases, std::vector<int32_t>& Columns) {
        Fields.clear();
        Aliases.clear();
        Columns.clear();
        Fields.reserve(static_cast<size_t>(FieldCount()));
        Aliases.reserve(static_cast<size_t>(FieldCount()));
        Columns.reserve(static_cast<size_t>(FieldCount()));
        if (!plainAutoInc) {
            for (int32_t m = 0; m < FResultFieldsOrder.ItemCount; ++m) {
                const int32_t no = FResultFieldsOrder[m];
                if (FieldLink(no).IsHidden) HiddenFieldError(err::E10312, no);
                if (!FieldLink(no).DisplayName.empty()) {
                    Fields.push_back(FieldLink(no).FieldName);
                    Aliases.push_back(FieldLink(no).DisplayName);
                }
            }
            for (int32_t i = 0; i < FieldCount(); ++i)
                if (!FieldLink(i).IsHidden) Columns.push_back(i);
        } else {
            for (int32_t i = 0; i < FieldCount(); ++i) {
                if (FieldLink(i).IsHidden) continue;
                Fields.push_back(FieldLink(i).FieldName);
                Aliases.emplace_back();
                Columns.push_back(i);
            }
        }
    };
    // A parked plan's root has its links and their order set back as its
    // last run found them (FResultShapeStands): the lists that run made
    // stand, and are made afresh and compared in a debug build.
    if (!FResultShapeStands) listColumns(FieldList, AliasList, columns);
#ifndef NDEBUG
    else {
        TVOZStringList fields, aliases;
        std::vector<int32_t> fresh;
        listColumns(fields, aliases, fresh);
        assert(fields == FieldList && aliases == AliasList && fresh == columns &&
               "a parked plan's result columns differ from the ones its run lists");
    }
#endif
    // With a window the order's index is made with the table, so that the
    // rows go in by it; otherwise once they are in.
    const bool orderFirst = FTopRowCount >= 0 && FResultIndexFieldsList && !FResultIndexFieldsList->empty();

    // The statement's result table: the one its last run made, emptied
    // with its indexes, when it has this shape and these indexes; a table
    // is made only when there is none.
    FResultKeepable = FIsRootAO && FResultKeep && FResultTableName.empty();
    // A parked root's own table serves the shape that stands only, and
    // brings what its definitions answered; any other table is asked.
    if (FParkedResult && !(FResultKeepable && FResultShapeStands)) ReleaseParkedResult();
    const TResultFacts parkedFacts = FResultFacts;
    FResultFacts = TResultFacts{};
    // The statement's ordered or DISTINCT result (not both), read by its
    // client, of rows that go into a record each as they are: gathered,
    // ordered or made distinct in memory (a window orders its rows as they
    // go in).
    FRowsInOrder = false;
    const bool ordered = FResultIndexFieldsList && !FResultIndexFieldsList->empty();
    if (!FResultShapeStands) FShapeHasBlob = -1;
    FSortInMemory = FResultKeepable && !orderFirst && ordered != FDistinctApplied && FFirstRowNo <= 1 &&
                    FTopRowCount < 0 &&
                    !NotedFact(FShapeHasBlob, [&] { return HasBlobResultColumn(*this, columns, plainAutoInc); });
    if (FResultKeepable) {
        if (!FResultShapeStands) {
            WriteResultTableShape(FResultShape, ResultSessionName(), FDisableTempFiles, *this, columns, plainAutoInc);
            AppendIndexShape(FieldList, AliasList, orderFirst);
        }
#ifndef NDEBUG
        else {
            const std::string stands = FResultShape;
            WriteResultTableShape(FResultShape, ResultSessionName(), FDisableTempFiles, *this, columns, plainAutoInc);
            AppendIndexShape(FieldList, AliasList, orderFirst);
            assert(FResultShape == stands && "a parked plan's result shape differs from the one its run asks for");
        }
#endif
        FResultShapeStands = false;
        const bool parked = FParkedResult != nullptr;
        if (TakeKeptResultTable(orderFirst)) {
            if (parked) FResultFacts = parkedFacts;
            return;
        }
    }
    FResultShapeStands = false;
    MakeResultDataset();
    TVOZTable& table = *FResultDataset;
    // The statement's result is read by its client through the table's
    // cursor, never through this component: its open leaves the read of
    // the first records to whoever looks first, and so does every fill
    // after (a kept table keeps the rule).
    table.SetDefersFirstRead(FResultKeepable);
    table.FieldDefs().Clear();
    table.IndexDefs().Clear();
    table.AdvFieldDefs().Clear();
    table.AdvIndexDefs().Clear();
    for (const int32_t no : columns) AddAdvField(table.AdvFieldDefs(), FieldLink(no), plainAutoInc);
    // An operator none of whose columns is asked for (the join under
    // COUNT(*)) still gives its rows: a table needs a column, so its rows
    // are kept in one that no link reads.
    if (table.AdvFieldDefs().Count() == 0)
        table.AdvFieldDefs().Add(rtl::WideToCp1256(GetTemporaryName(u"Row")), aftBoolean);
    std::string orderIndex;
    if (orderFirst) orderIndex = CreateIndexForMaterialize(true);

    if (!FResultTableName.empty()) {
        table.SetDatabaseName(FResultInMemory ? std::string("MEMORY") : FResultDatabaseName);
        table.SetTableName(FResultTableName);
        table.SetInMemory(FResultInMemory);
        table.SetTemporary(false);
        FResultIsTemporary = false;
        // SELECT ... INTO makes a new table; it never replaces one and
        // its rows.
        if (table.Exists()) throw EVOZException::Fmt(err::E30395, FResultTableName);
    } else {
        table.SetTemporary(true);
        table.SetInMemory(false);
        table.SetDisableTempFiles(FDisableTempFiles);
        table.SetTableName(NewTemporaryTableName(table));
    }
    // A temporary table is made by its open and goes with its close (see
    // VOZResultTable.h); SELECT ... INTO makes its table to stay.
    auto* result = FResultTableName.empty() ? dynamic_cast<TVOZResultTable*>(&table) : nullptr;
    // Rows made distinct in memory need no index to be told apart.
    if (FDistinctApplied && !FSortInMemory) {
        const std::string name = NewTemporaryIndexName();
        table.AdvIndexDefs().Add(name, FDistinctFields, db::ixUnique, true);
        FResultIndexNames.push_back(name);
    }
    if (result)
        result->MakeAtOpen();
    else
        table.CreateTable();
    // From here on the table is ours to delete, also when a later step
    // fails.
    FResultIsTemporary = FResultTableName.empty();
    if (!orderIndex.empty()) table.SetIndexName(orderIndex);
    table.Open();
    FResultCursor = ResultCursorStateOf(table, orderIndex);
}

namespace {

// The cursor's code for a record its table did not add.
constexpr int32_t ecResultRecordNotAdded = -1;

// Whether any column of the table counts on its own (an AUTOINC column of
// a select list), which a record gets from the cursor's post.
bool HasAutoincColumn(const TVOZCursor& Cursor) {
    const TVOZFieldDefs& defs = *Cursor.FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (IsAutoincFieldType(defs.GetDef(i)->AdvancedFieldType())) return true;
    return false;
}

// The result record a fill builds outside the result table's data set, in
// a record buffer of the table's cursor: made current for the cursor while
// the fill runs, and the data set's own buffer made current again however
// the fill ends. A temporary table without AUTOINC columns takes the record
// straight into its store (its insert is all a post of the cursor does
// for it then: no locks between processes, no constraints, no BLOB
// streams), a batch of records at a time where no row is checked against
// the rows before it (Batched) and the table has no index to add each to;
// any other table through the cursor's post.
//
// The batch is made at the second row (or when room for several is asked):
// a result of one row, the commonest of a statement run over and over,
// goes in by one insert, without a batch's memory and its two looks under
// the table's lock.
//
// The record's buffer is the operator's between fills (Kept): a fill takes
// it when it is a block of twice the size the cursor's records have now,
// zero-filled as a new one, and gives it back when it ends. Its second half
// holds the blank record a temporary table's rows start from (its cursor
// puts in no defaults: the blank does not change while the fill runs,
// asserted in debug builds at every new record). The blank depends only on
// the cursor's record layout, so a block whose blank the same cursor made
// under the same definitions stamp of its table (a kept plan's next run
// into its parked result table) is taken as it is: its record half is
// written whole from the blank before any read.
class TVOZResultRecord : public TVOZResultRecordSink {
public:
    using TKeep = TVOZFillRecordKeep;
    TVOZResultRecord(TVOZCursor& Cursor, bool Autoinc, uint8_t* Restore, bool Batched, TKeep& Kept)
        : FCursor(Cursor),
          FRestore(Restore),
          FKept(Kept),
          FSize(static_cast<size_t>(Cursor.RecordBufferSize())),
          FDefinitions(Cursor.TableDefinitionsStamp()),
          FRecord(TakeRecord(Cursor, FDefinitions, Kept)) {
        FCursor.SetCurrentRecordBuffer(FRecord);
        assert(Autoinc == HasAutoincColumn(Cursor));
        if (auto* local = ExactOrDynamicCast<TVOZLocalCursor>(&Cursor); local && !Autoinc)
            FTemporary = ExactOrDynamicCast<TVOZTemporaryTableData>(local->TableData());
        FBatchable = FTemporary && Batched;
        if (FTemporary && !BlankStands()) {
            FCursor.InternalInitRecord(Blank(), true);
            FKept.BlankCursor = &FCursor;
            FKept.BlankDefinitions = FDefinitions;
        } else if (!FTemporary) {
            FKept.BlankCursor = nullptr;
        }
        Clear();
    }
    ~TVOZResultRecord() override {
        FCursor.SetCurrentRecordBuffer(FRestore);
        // A fill builds records only for a table without BLOB columns
        // (FillTableForMaterialize): a temporary one's cursor caches none.
        assert((!FTemporary || !FTemporary->HasBlobFields()) &&
               "a fill's record was built for a table with BLOB columns");
        if (!FTemporary) FCursor.ClearBlobsCache(FRecord);
        FKept.Block.reset(FRecord);
    }
    TVOZResultRecord(const TVOZResultRecord&) = delete;
    TVOZResultRecord& operator=(const TVOZResultRecord&) = delete;

    uint8_t* Record() override { return FBatch ? FBatch->Record() : FRecord; }
    size_t RecordSize() const override { return FSize; }
    // Whether records go into a temporary table a batch at a time (every
    // new record then one and the same blank).
    bool Batched() const { return FBatchable; }
    // Every field NULL and empty again, as a new record of the data set.
    void Clear() {
        if (FBatch) {
            FBatch->Clear();
        } else if (FTemporary) {
#ifndef NDEBUG
            std::vector<uint8_t> fresh(FSize, 0);
            FCursor.InternalInitRecord(fresh.data(), true);
            assert(std::memcmp(fresh.data(), Blank(), FSize) == 0 && "a temporary table's new record changed");
#endif
            std::memcpy(FRecord, Blank(), FSize);
        } else {
            FCursor.InternalInitRecord(FRecord, true);
        }
    }
    // Appends the record as the data set's Post appends it, with its
    // failures (a batch's when it goes in), and starts the next one.
    void Post() { Post(true); }
    void Post(bool Blank) override {
        // The batch, once made, takes every row: looked at first.
        if (FBatch || (FBatchable && FInserted > 0 && StartBatch())) {
            if (!FBatch->Add()) Check(ecResultRecordNotAdded, std::string());
        } else if (FTemporary) {
            TVOZCursor* cursor = &FCursor;
            if (!FTemporary->InsertRecord(cursor)) Check(ecResultRecordNotAdded, std::string());
            ++FInserted;
        } else {
            FCursor.InternalPost(true);
            Check(FCursor.ErrorCode(), FCursor.ErrorMessage());
        }
        if (Blank) Clear();
    }
    uint8_t* Room(size_t& Count) override {
        if (!FBatch && FBatchable && Count > 1) StartBatch();
        if (FBatch) return FBatch->Room(Count);
        Count = 1;
        return FRecord;
    }
    size_t RecordStride() const override { return FBatch ? FBatch->Stride() : RecordSize(); }
    void PostRoom(size_t Taken) override {
        if (!FBatch) {
            assert(Taken == 1);
            Post(false);
        } else if (!FBatch->AddRoom(Taken)) {
            Check(ecResultRecordNotAdded, std::string());
        }
    }
    // Only before any record of the fill, into a table that appends them
    // plainly (the batch's kind).
    bool TakeComputed(std::unique_ptr<TVOZComputedRecords>& Records) override {
        if (!FBatchable || FBatch || FInserted > 0) return false;
        return FTemporary->AppendComputed(&FCursor, Records);
    }
    // Appends Rows, whole records one after another, after the records
    // posted so far: in one call where records go in batches. The record
    // being built is blank afterwards.
    void PostRows(const TVOZResultRowSorter::TRows& Rows) {
        if (Rows.Count == 0) return;
        if (!FBatchable) {
            for (size_t i = 0; i < Rows.Count; ++i) {
                std::memcpy(Record(), Rows.Data + i * RecordSize(), RecordSize());
                Post(true);
            }
            return;
        }
        // The table takes them in one hold of its lock where it appends
        // plainly, else one insert after another.
        Finish();
        if (!FTemporary->AppendRecords(&FCursor, Rows.Data, RecordSize(), static_cast<int32_t>(Rows.Count)))
            Check(ecResultRecordNotAdded, std::string());
        Clear();
    }
    // Appends the records of a batch not yet full.
    void Finish() {
        if (FBatch && !FBatch->Flush()) Check(ecResultRecordNotAdded, std::string());
    }

private:
    // Whether the kept blank was made by this cursor for its records now.
    static bool BlankStands(const TVOZCursor& Cursor, uint64_t Definitions, const TKeep& Kept) {
        return Definitions != 0 && Kept.BlankCursor == &Cursor && Kept.BlankDefinitions == Definitions;
    }
    bool BlankStands() const { return BlankStands(FCursor, FDefinitions, FKept); }
    static uint8_t* TakeRecord(const TVOZCursor& Cursor, uint64_t Definitions, TKeep& Kept) {
        const int64_t size = 2 * int64_t{Cursor.RecordBufferSize()};
        assert((!Kept.Block || MemoryManager().GetMemoryBufferSize(Kept.Block.get()) == Kept.Size) &&
               "a kept fill record's size is not the one noted");
        if (Kept.Block && Kept.Size == size) {
            if (!BlankStands(Cursor, Definitions, Kept)) std::memset(Kept.Block.get(), 0, static_cast<size_t>(size));
            return Kept.Block.release();
        }
        Kept.Block.reset();
        Kept.BlankCursor = nullptr;
        Kept.Size = size;
        return static_cast<uint8_t*>(MemoryManager().AllocMem(size));
    }
    uint8_t* Blank() { return FRecord + FSize; }
    // The batch, where the table appends plainly now, with the record being
    // built in it; else (false) every record goes in by its insert.
    bool StartBatch() {
        if (!FTemporary->AppendsInOneHold(&FCursor)) {
            FBatchable = false;
            return false;
        }
        FBatch.emplace(*FTemporary, FCursor);
        std::memcpy(FBatch->Record(), FRecord, FSize);
        return true;
    }

    TVOZCursor& FCursor;
    uint8_t* FRestore;
    TKeep& FKept;
    size_t FSize;
    uint64_t FDefinitions;
    uint8_t* FRecord;
    TVOZTemporaryTableData* FTemporary = nullptr;
    bool FBatchable = false;
    // Records inserted one by one before the batch.
    int64_t FInserted = 0;
    std::optional<TVOZTemporaryAppendBatch> FBatch;
};

// The record buffer the cursor gets back when a fill's record stands
// aside: the data set's active one, or, while the data set has read
// nothing yet (its first read pending), the one the cursor has now.
uint8_t* RestoreBufferOf(TVOZTable& Table) {
    if (Table.FirstReadPending()) return Table.Handle()->CurrentRecordBuffer();
    return Table.ActiveBuffer();
}

// Whether any column of the table holds BLOB values: their values go to
// the record through the data set's BLOB streams.
bool HasBlobColumn(const TVOZCursor& Cursor) {
    const TVOZFieldDefs& defs = *Cursor.FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) return true;
    return false;
}

}  // namespace

TVOZIndex* TVOZAO::AddDistinctIndex(TVOZTable& Table) {
    const std::string name = NewTemporaryIndexName();
    Table.AddIndex(name, FDistinctFields, db::ixUnique);
    FResultIndexNames.push_back(name);
    // A temporary table's index brings no constraint: its rows ask it.
    auto* local = ExactOrDynamicCast<TVOZLocalCursor>(Table.Handle());
    TVOZBaseIndexManager* indexes = local && local->TableData() ? local->TableData()->IndexManager() : nullptr;
    const TVOZIndexDef* def = indexes ? indexes->IndexDefs().GetIndexDefByName(name) : nullptr;
    if (!def) throw EVOZException::Fmt(err::E10325, name);
    return indexes->OpenIndex(def->ObjectID());
}

TVOZResultRowSorter* TVOZAO::TakeRowSorter(TVOZCursor& Cursor, const TVOZStringList& FieldList,
                                           const TVOZStringList& AliasList) {
    if (FRowSorter && FRowSorterShape == FResultShape &&
        FRowSorter->RecordSize() == static_cast<size_t>(Cursor.RecordBufferSize())) {
#ifndef NDEBUG
        const std::unique_ptr<TVOZResultRowSorter> fresh = MakeRowSorter(Cursor, FieldList, AliasList);
        assert(fresh && fresh->SameKeyAs(*FRowSorter) && "the kept row sorter reads another key than this fill's");
#endif
        FRowSorter->Clear();
        return FRowSorter.get();
    }
    FRowSorter = MakeRowSorter(Cursor, FieldList, AliasList);
    FRowSorterShape = FRowSorter ? FResultShape : std::string();
    return FRowSorter.get();
}

std::unique_ptr<TVOZResultRowSorter> TVOZAO::MakeRowSorter(TVOZCursor& Cursor, const TVOZStringList& FieldList,
                                                           const TVOZStringList& AliasList) {
    // The index FinalizeMaterialize would make: its columns as named
    // there, made as CreateIndexForMaterialize makes them; for DISTINCT,
    // the unique index of the DISTINCT columns made with the table.
    std::string fields = FDistinctFields, desc, caseIns;
    db::TIndexOptions options = db::ixUnique;
    if (!FDistinctApplied) {
        TVOZStringList indexFields = *FResultIndexFieldsList;
        ReplaceInIndexAliasesToFields(FieldList, AliasList, indexFields);
        ConvertListsToIndexFieldNames(fields, desc, caseIns, indexFields, *FResultIndexAscDescFieldsList,
                                      *FResultIndexCaseInsFieldsList);
        options = 0;
    }
    try {
        TVOZIndexDef key;
        FillVOZIndexDef(key, "KEY", fields, options, FDistinctApplied, desc, caseIns, "", FResultDataset->FieldDefs());
        return std::make_unique<TVOZResultRowSorter>(Cursor, key);
    } catch (...) {
        return nullptr;
    }
}

void TVOZAO::FillTableForMaterialize(const TVOZStringList& FieldList, const TVOZStringList& AliasList) {
    TVOZTable& table = *FResultDataset;
    // The DISTINCT columns of the row before and of this one: each row's
    // values are read into the one pair and become the previous ones by a
    // swap, without a copy. Made at the first row that looks at the row
    // before (none where the sorter leaves repeated keys out).
    std::vector<std::unique_ptr<TVOZVariant>> previous, current;
    const auto comparePairs = [&] {
        if (!current.empty() || FDistinctFieldCount <= 0) return;
        for (int32_t d = 0; d < FDistinctFieldCount; ++d) {
            previous.push_back(std::make_unique<TVOZVariant>());
            current.push_back(std::make_unique<TVOZVariant>());
        }
    };
    int64_t written = 0, passed = 0;
    bool havePrevious = false;
    // When the only child already skipped to the window's first row, its
    // rows start there.
    const bool skip = FFirstRowNo > 1 && !(FLeftAO && !FRightAO && FLeftAO->FWindowApplied);
    // Each row is built in a record of the fill's own and appended to the
    // table through its cursor, the data set standing aside until the last
    // row is in: no insert state, no new blank record, no field lookups of
    // the data set per row. A table with BLOB columns takes its values
    // through the data set's fill (its BLOB streams).
    TVOZCursor* cursor = table.Handle();
    // The DISTINCT columns' unique index added to a table made without it
    // (rows past the sorter's bound), which each later row asks whether
    // its key is in.
    TVOZIndex* distinctIndex = nullptr;
    const int32_t sessionID =
        cursor && cursor->Session() ? cursor->Session()->SessionID() : SYSTEM_SESSION_ID;
    std::optional<TVOZResultRecord> record;
    const auto autoinc = [&] {
        return NotedFact(ResultFactsFor(*cursor).HasAutoinc, [&] { return HasAutoincColumn(*cursor); });
    };
    std::optional<TVOZResultRowWriter> writer;
    if (cursor && !NotedFact(ResultFactsFor(*cursor).HasBlob, [&] { return HasBlobColumn(*cursor); })) {
        // DISTINCT checks each row against the ones in before it, unless
        // its rows are made distinct in memory (those past the sorter's
        // bound go into a record of the checked kind, addDistinctIndex).
        record.emplace(*cursor, autoinc(), RestoreBufferOf(table), !FDistinctApplied || FSortInMemory, FFillRecord);
        writer.emplace(*this, *cursor);
    } else {
        if (FSortInMemory && FDistinctApplied) distinctIndex = AddDistinctIndex(table);
        FSortInMemory = false;
        // The data set's own fill goes through its buffers, which the open
        // may not have read yet.
        if (table.FirstReadPending()) table.First();
        table.BeginFill();
    }
    // An ordered or DISTINCT result gathers its rows until they are all
    // in or pass the sorter's bound; each then goes into the record and is
    // posted.
    TVOZResultRowSorter* sorter = FSortInMemory && record ? TakeRowSorter(*cursor, FieldList, AliasList) : nullptr;
    // The DISTINCT columns' unique index, added to the table made without
    // it: the fill's record stands aside while the data set adds it (the
    // rows in are distinct), and comes back for the rows to come.
    const auto addDistinctIndex = [&] {
        record->Finish();
        record.reset();
        distinctIndex = AddDistinctIndex(table);
        record.emplace(*cursor, autoinc(), RestoreBufferOf(table), false, FFillRecord);
    };
    if (FSortInMemory && FDistinctApplied && !sorter && record) addDistinctIndex();
    ForgetRecordCopy(*cursor);
    First();
    // Every row as it comes into a temporary table's batches: the operator
    // may write them on its own.
    const bool wroteAll = writer && record->Batched() && !FHeldValues.empty() && !FFilterExpr &&
                          !FDistinctApplied && FTopRowCount < 0 && !skip && !sorter && !GetEof() &&
                          WriteRemainingRows(*writer, *record);
    for (; !wroteAll && !GetEof(); Next()) {
        if (FTopRowCount >= 0 && written >= FTopRowCount) break;
        if (FFilterExpr && !FFilterExpr->GetResult()) continue;
        // A row equal to the one before it is left out before it is built;
        // the sorter tells every repeated key by its bytes in the record,
        // which equal values give alike, so it needs no such look.
        if (FDistinctApplied && !sorter) {
            comparePairs();
            bool same = havePrevious;
            for (size_t d = 0; d < current.size(); ++d) {
                GetFieldValue(*current[d], FDistinctFieldsMap[d], true, true);
                if (same && current[d]->Compare(*previous[d], false, false, false) != cmprEqual) same = false;
                std::swap(current[d], previous[d]);
            }
            if (same) continue;
            havePrevious = true;
        }
        // The window's first row counts the rows this operator would give.
        ++passed;
        if (skip && passed < FFirstRowNo) continue;
        if (writer && !FHeldValues.empty()) {
            writer->Write(record->Record());
        } else if (record) {
            CopyRowToRecord(*cursor, record->Record());
        } else {
            int32_t dest = 0;
            for (int32_t i = 0; i < FieldCount(); ++i)
                if (!FieldLink(i).IsHidden) CopyFieldValue(i, dest++);
        }
        if (sorter) {
            if (sorter->Add(record->Record())) {
                record->Clear();
                ++written;
                continue;
            }
            // Past the bound: the rows so far go in as they came (or the
            // first of each DISTINCT key), the rest after them, and the table
            // gets the order's index once all are in, or the DISTINCT
            // columns' unique index now.
            const std::vector<uint8_t> row(record->Record(), record->Record() + record->RecordSize());
            if (FDistinctApplied) {
                record->PostRows(sorter->Distinct());
                addDistinctIndex();
            } else {
                record->PostRows(sorter->AsTaken());
            }
            sorter->Clear();
            sorter = nullptr;
            std::memcpy(record->Record(), row.data(), row.size());
        }
        if (FDistinctApplied) {
            if (!record) cursor->SetCurrentRecordBuffer(table.ActiveBuffer());
            uint8_t* row = record ? record->Record() : table.ActiveBuffer();
            if (distinctIndex ? !distinctIndex->CanInsertRecord(sessionID, row)
                              : !cursor->CheckConstraints(true)) {
                if (record)
                    record->Clear();
                else
                    table.DropFill();
                --passed;
                continue;
            }
        }
        if (record)
            record->Post();
        else
            table.PostFill();
        ++written;
    }
    if (sorter) {
        if (FDistinctApplied) {
            record->PostRows(sorter->Distinct());
        } else {
            record->PostRows(sorter->InOrder());
            FRowsInOrder = true;
        }
        sorter->Clear();
        sorter = nullptr;
    }
    if (record) {
        record->Finish();
        record.reset();
        // A component whose open left its first read to its first reader
        // has read nothing since: that reader reads the rows from the
        // start, as First would have read them now.
        if (!table.FirstReadPending()) table.First();
    } else {
        table.EndFill();
    }
    if (FTopRowCount >= 0) FTopRowCount = -1;
    FWindowApplied = FFirstRowNo > 1;
}

void TVOZAO::FinalizeMaterialize(TVOZStringList& FieldList, TVOZStringList& AliasList) {
    TVOZTable& table = *FResultDataset;
    // A kept table has the index already, filled with the rows; rows that
    // went in in order need none. Only an index made here reads the
    // order's names as columns of the result table: the lists themselves
    // go when the run ends (InternalSetIndex), unread where no index is made.
    if (FResultIndexFieldsList && !FResultIndexFieldsList->empty() && !FDistinctApplied && table.IndexName().empty() &&
        !FRowsInOrder) {
        if (FResultOrderIndex.empty()) {
            ReplaceInIndexAliasesToFields(FieldList, AliasList, *FResultIndexFieldsList);
            table.SetIndexName(CreateIndexForMaterialize(false));
        } else {
            table.SetIndexName(FResultOrderIndex);
        }
    }
    // The projection is what the query shows of its result; operators
    // above read the result table by its own field numbers. One that shows
    // every column of the table in its order under its own name is what
    // the cursor shows already.
    if (FIsRootAO && !FieldList.empty() && table.Handle() &&
        !NotedFact(ResultFactsFor(*table.Handle()).ShowsAlready,
                   [&] { return ShowsAlready(*table.Handle(), FieldList, AliasList); }))
        table.Handle()->ApplyProjection(FieldList, AliasList);
    RecordLinkSources();
    int32_t column = 0;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TVOZFieldLink& link = Link(i);
        if (link.IsHidden) continue;
        link.AO = nullptr;
        link.Expr.reset();
        link.IsExpression = false;
        link.IsAggregate = false;
        link.Dataset = &table;
        link.FieldNo = column++;
    }
    for (int32_t m = 0; m < FResultFieldsOrder.ItemCount; ++m)
        if (FieldLink(FResultFieldsOrder[m]).IsHidden) HiddenFieldError(err::E10314, FResultFieldsOrder[m]);
    FIsMaterialized = true;
    BeforeChildrenFreed();
    // A kept plan's leaf waits for the next run without its table, which
    // goes back to the database's keep now, as a freed leaf's does.
    if (FKeepInput && !FRightAO) {
        TVOZAOTable* leaf = AsAOTable(FLeftAO.get());
        if (leaf && leaf->GiveBackTable()) FKeptInput = std::move(FLeftAO);
    }
    FLeftAO.reset();
    FRightAO.reset();
    FLeftAONull = FRightAONull = false;
}

std::string TVOZAO::CreateIndexForMaterialize(bool BeforeCreateTable) {
    std::string fields, desc, caseIns;
    ConvertListsToIndexFieldNames(fields, desc, caseIns, *FResultIndexFieldsList, *FResultIndexAscDescFieldsList,
                                  *FResultIndexCaseInsFieldsList);
    const std::string name = NewTemporaryIndexName();
    if (BeforeCreateTable) {
        FResultDataset->AdvIndexDefs().Add(name, fields, 0, true, desc, caseIns);
    } else {
        FResultDataset->AddIndex(name, fields, 0, desc, caseIns);
    }
    FResultIndexNames.push_back(name);
    FResultOrderIndex = name;
    return name;
}

void TVOZAO::ReplaceInIndexAliasesToFields(const TVOZStringList& FieldList, const TVOZStringList& AliasList,
                                           TVOZStringList& IndexFieldsList) {
    auto isFieldName = [&](const std::string& name) {
        for (const std::string& f : FieldList)
            if (rtl::Cp1256SameUpperCase(f, name)) return true;
        return false;
    };
    for (size_t a = 0; a < AliasList.size() && a < FieldList.size(); ++a) {
        const std::string& alias = AliasList[a];
        if (alias.empty() || isFieldName(alias)) continue;
        for (std::string& entry : IndexFieldsList)
            if (rtl::Cp1256SameUpperCase(entry, alias)) entry = AnsiUpperCase(FieldList[a]);
    }
}

}  // namespace voz
