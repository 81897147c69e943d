// The plan operators: a SELECT runs as a tree of relational operators, and
// this is their common class together with the leaf that stands for one
// base table.
//
// Every operator either reads its rows from its own table component
// (materialised) or produces them on demand from its children (streaming).
// Every operator with a child materialises itself during Execute: it makes
// a temporary table in "TEMP", copies every row it produces into it and
// frees its children, so after Execute the tree above the leaves is a chain
// of result tables, and freeing the root deletes them all. A leaf is never
// copied: its rows are the base table's rows, read in place through the
// table's cursor, with its WHERE parts handed to the storage engine as the
// cursor's SQL filter (which may turn them into an index scan).
//
// Output fields are field links: each names where its value comes from, a
// child operator (AO) or a data set directly (Dataset), or is a computed
// column whose expression the link owns. A leaf starts with every column
// hidden; resolving a name (FieldExists) unhides what the query uses.
//
// Ownership: an operator owns its children, its filter, its result table
// component, the expressions of its computed links and its ordering lists.
// The planner owns the root; freeing the root frees the whole tree and
// deletes every temporary table made so far, also after a failed Execute.
//
// Used by one thread (the query's). The combining operators (join, union,
// projection, grouping, TOP) derive from TVOZAO in files of their own and
// override some of the virtual operations and the hooks marked below.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/sql/plan/VOZIndexFit.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/sql/stmt/VOZKeptEntryNote.h"
#include "engine/sql/stmt/VOZSQLCommand.h"

namespace voz {

class TVOZCursor;
class TVOZDataSet;
class TVOZDatabase;
class TVOZIndex;
class TVOZResultTableKeep;
class TVOZResultRecordSink;
class TVOZResultRowWriter;
class TVOZResultRowSorter;
class TVOZSQLExpression;
class TVOZTable;
class TVOZAOTable;

// The block an operator's fill builds its rows in, kept between fills, its
// size as allocated, and what made the blank record in its second half: the
// cursor, under the definitions stamp (never 0) its table had then. The
// blank stands for a fill by that cursor while the stamp is the same
// (VOZAOMaterialize.cpp).
struct TVOZFillRecordKeep {
    TVOZMemBlock Block;
    int64_t Size = 0;
    const TVOZCursor* BlankCursor = nullptr;
    uint64_t BlankDefinitions = 0;
};

// One output field of an operator.
struct TVOZFieldLink {
    TVOZFieldLink();
    ~TVOZFieldLink();
    TVOZFieldLink(TVOZFieldLink&&) noexcept;
    TVOZFieldLink& operator=(TVOZFieldLink&&) noexcept;

    // Unique within the operator once SetFieldNames has run.
    std::string FieldName;
    // The name the field is shown under (alias or name as written); empty
    // until set.
    std::string DisplayName;
    TVOZAdvancedFieldType FieldType = aftUnknown;
    int32_t FieldPrecision = 0;
    int32_t FieldSize = 0;
    uint8_t BLOBCompressionAlgorithm = 0;
    uint8_t BLOBCompressionMode = 0;
    int32_t BLOBBlockSize = 0;
    // The child that supplies the value, or the operator itself for a
    // computed column; nullptr when read from Dataset. Borrowed.
    TVOZAO* AO = nullptr;
    // The data set that supplies the value directly (a base table or a
    // result table); nullptr when read through AO. Borrowed.
    TVOZDataSet* Dataset = nullptr;
    // Present for reference, filters and ordering only.
    bool IsHidden = false;
    // Field number inside AO or inside Dataset (the table's own numbering).
    int32_t FieldNo = -1;
    bool IsExpression = false;
    bool IsAggregate = false;
    // The computed column's expression, owned while IsExpression is set.
    std::unique_ptr<TVOZSQLExpression> Expr;
    // Once the operator's inputs are gone (its result made), the table or
    // derived table the column came from, in upper case: its name, alias
    // and the column's names there. A qualified name still finds it.
    std::string SourceTable, SourceAlias, SourceColumn, SourceShown;
};

// A value of the current row that an operator holds in memory itself
// (a join holding its inputs' rows): its bytes, borrowed from the
// operator's store, which stays put while the rows are read.
struct TVOZHeldValue {
    const uint8_t* Data = nullptr;
    int32_t Size = 0;
    TVOZBaseFieldType Type = bftUnknown;
    bool Null = true;
};

// Ordering request: one entry per field, upper-case names, "ASC"/"DESC"
// and "CASE"/"NO_CASE".
using TVOZStringList = std::vector<std::string>;

// Splits FieldNames at ";" into upper-case names; each gets "DESC" when it
// is among DescFields, "NO_CASE" when among CaseInsFields (the lists are
// cleared first).
void ConvertIndexFieldNamesToLists(const std::string& FieldNames, const std::string& DescFields,
                                   const std::string& CaseInsFields, TVOZStringList& FieldList,
                                   TVOZStringList& AscDescList, TVOZStringList& CaseInsList);
// The inverse: all names, the "DESC" ones, the "NO_CASE" ones, each
// joined by ";".
void ConvertListsToIndexFieldNames(std::string& FieldNames, std::string& DescNames, std::string& CaseInsNames,
                                   const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                                   const TVOZStringList& CaseInsList);

class TVOZAO {
public:
    // Sets a kept plan back between runs (VOZKeptPlan.h).
    friend class TVOZKeptPlan;
    virtual ~TVOZAO();
    TVOZAO(const TVOZAO&) = delete;
    TVOZAO& operator=(const TVOZAO&) = delete;

    // ---- the virtual operations ----
    // Streaming row production (base: nothing, nothing, false, 0).
    virtual void InternalFirst() {}
    virtual void InternalNext() {}
    virtual bool InternalGetEof() { return false; }
    virtual int64_t InternalGetRecordCount();
    // Materialised: the result table's; else the Internal ones.
    virtual void First();
    virtual void Next();
    virtual bool GetEof();
    virtual int64_t GetRecordCount();
    // Makes the link names unique: X, X_1, X_12, X_123 for repeated X.
    virtual void SetFieldNames();
    // Name itself when no link bears it yet, else the first of Name_1,
    // Name_12, Name_123... that none bears.
    std::string NameNoLinkBears(const std::string& Name) const;
    // Where column FieldNo comes from when it is one column of a table or
    // derived table below (false for a computed one, Source then left as
    // it was): Source's four Source* names are set, nothing else of it.
    bool LinkSource(int32_t FieldNo, TVOZFieldLink& Source) const;
    // Records every input column's source before the inputs are freed;
    // a parked plan's root keeps those its last run recorded (see
    // FLinkSourcesStand).
    void RecordLinkSources();
    // Runs the subtree and materialises. ParentQueryAO and ParentCursor
    // belong to an enclosing query when the tree runs as a correlated
    // subquery (nullptr otherwise).
    virtual void Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor);
    // Stores the TOP window (first row counted from 1, below 1 taken as 1;
    // -1 for none); ignored by an operator with DISTINCT or an ordering, so
    // a caller handing a window down sees whether it was taken
    // (TopRowCount()).
    virtual void SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount);
    // Applies the select list; the expressions of computed items move into
    // the operator's links.
    virtual void SetResultFields(TVOZFields& FieldRefs, bool bDistinct);
    // Resolves a field reference: the number of matching links, whose
    // numbers are appended to FieldNumbers when one is given.
    virtual int32_t FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                                TVOZIntegerArray* FieldNumbers, bool UnhideChildrenOnly,
                                bool ScanOnlyVisibleFields);
    // Requests an ordering (names joined by ";").
    virtual void SetIndex(const std::string& IndexFieldNames, const std::string& DescFields,
                          const std::string& CaseInsensitiveFields);
    // Orders the operator's result table by the lists now (finding or
    // making the index); the result must be open (10308). A leaf on a
    // read-only database orders a temporary copy of its rows instead of
    // writing an index into the file.
    virtual void OrderResultBy(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                               const TVOZStringList& CaseInsList);

    // ---- configuration ----
    // Takes the filter; a second one is ANDed to the first.
    void SetFilter(std::unique_ptr<TVOZSQLExpression> FilterExpr);
    // The SELECT ... INTO target.
    void SetResultTable(bool InMemory, bool Immediate, const std::string& TableName,
                        const std::string& DatabaseName);
    // DISTINCT over the named fields (joined by ";").
    void ApplyDistinct(const std::string& DistinctFields);
    // Where the root of a statement's plan takes its temporary result table
    // from and gives it back to when freed (see VOZResultTableKeep.h); none by
    // default. Borrowed: the keep outlives the plan.
    void SetResultKeep(TVOZResultTableKeep* Keep) { FResultKeep = Keep; }

    // ---- locks: a shared table lock per leaf ----
    virtual bool LockTables();
    virtual bool UnlockTables();
    virtual bool OpenTables();
    virtual bool CloseTables();

    // ---- field access ----
    void GetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool bCopy, bool AccessToHidden);
    void CopyFieldValue(int32_t SrcFieldNo, int32_t DestFieldNo);
    // Follows links down to the data set that holds the value: in, a link
    // number of this operator; out, the data set and its field number.
    // False when a NULL-padded side is on the way or no data set ends it.
    bool GetFieldDatsetAndFieldNo(TVOZDataSet*& SrcFieldDatset, int32_t& SrcFieldDatasetFieldNo);
    TVOZAdvancedFieldType GetFieldType(int32_t FieldNo) const;
    int32_t GetFieldSize(int32_t FieldNo) const;
    int32_t GetFieldPrecision(int32_t FieldNo) const;

    // ---- field names ----
    std::string GetFieldName(int32_t FieldNo, bool ApplyOrderBy);
    std::string GetFieldNameByColumnName(const std::string& ColumnName) const;
    std::string GetFieldNameByColumnNo(int32_t ColumnNo) const;
    // For ORDER BY n (n counted from 0 here, shown from 1): 20243 out of
    // range.
    std::string GetFieldNameByVisibleNumber(int32_t VisibleFieldNo) const;
    int32_t GetFieldNoByVisibleNumber(int32_t VisibleFieldNo) const;
    // Whether a select list set the visible columns' order.
    bool HasSelectListOrder() const { return FResultFieldsOrder.ItemCount > 0; }
    bool FindFieldInFieldLinks(const std::string& FieldName, int32_t& FieldNo) const;

    // ---- state ----
    bool IsRootAO() const { return FIsRootAO; }
    bool IsAOTable() const { return FIsAOTable; }
    // AO as the leaf it is (IsAOTable), or nullptr: told by the flag the
    // leaf sets, without a look at the type's tree.
    static TVOZAOTable* AsAOTable(TVOZAO* AO);
    bool IsAOGroupBy() const { return FIsAOGroupBy; }
    // A join whose outer-join flag is set; filters are not pushed below it.
    virtual bool IsOuterJoin() const { return false; }
    // The operator that stands for a derived table: names resolve to its
    // own output columns only and conditions are not pushed below it.
    virtual bool IsDerivedTable() const { return false; }
    bool IsMaterialized() const { return FIsMaterialized; }
    bool HasSetResultFields() const { return FHasSetResultFields; }
    bool DistinctApplied() const { return FDistinctApplied; }
    bool DisableTempFiles() const { return FDisableTempFiles; }
    const std::string& TableName() const { return FTableName; }
    const std::string& TableAlias() const { return FTableAlias; }
    // The INTO target the operator writes, empty when its result went to a
    // temporary table (the planner copies it into the target then).
    const std::string& ResultTableName() const { return FResultTableName; }
    // The alias a derived table's plan is seen under (set by the planner).
    void SetTableAlias(const std::string& Value) { FTableAlias = Value; }
    // A leaf given an alias whose table's own name is a table of an
    // enclosing query: the name qualifies that table, not this one.
    void HideOwnTableName() { FTableNameHidden = true; }
    // Whether a qualifier (upper case, not empty) names this leaf.
    bool LeafAnswersTo(const std::string& UpperTable) const;
    // The operator and cursor of the query that encloses this operator's
    // query when that runs as a correlated subquery (nullptr otherwise):
    // a subquery's column of a query further out is found through them.
    // Noted while the plan is made, as it is to be executed, and at
    // Execute.
    TVOZAO* EnclosingQueryAO() const { return LParentQueryAO; }
    TVOZCursor* EnclosingCursor() const { return LParentCursor; }
    void NoteEnclosingQuery(TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
        if (ParentQueryAO) LParentQueryAO = ParentQueryAO;
        if (ParentCursor) LParentCursor = ParentCursor;
    }
    TVOZSQLExpression* FilterExpr() const { return FFilterExpr.get(); }
    int64_t TopRowCount() const { return FTopRowCount; }
    int64_t FirstRowNo() const { return FFirstRowNo; }
    // The operator's table component: the base table of a leaf, the result
    // table otherwise (the root's is the query's result). A combining
    // operator's result table is made when its rows are copied (or taken
    // from the statement's keep then), so nobody may ask for it before the
    // operator ran; Execute leaves every operator with one.
    TVOZTable* ResultDataset() const {
        assert((FResultDataset || !FResultPending) && "result table read before the operator made it");
        return FResultDataset.get();
    }
    // The session its result table is (or will be) made in.
    const std::string& ResultSessionName() const;
    // The names of the select list SetResultFields takes were found sound
    // over this very plan before (the planner knows by the table's
    // definitions stamp): an operator that checks them for ambiguity need
    // not in a release build, and asserts they pass in a debug build.
    void SetResultNamesKnownSound(bool Value) { FResultNamesKnownSound = Value; }
    const TVOZIntegerArray& ResultFieldsOrder() const { return FResultFieldsOrder; }
    int32_t FieldCount() const { return static_cast<int32_t>(FFieldLinks.size()); }
    const TVOZFieldLink& FieldLink(int32_t i) const { return FFieldLinks[static_cast<size_t>(i)]; }
    TVOZAO* LeftAO() const { return FLeftAO.get(); }
    TVOZAO* RightAO() const { return FRightAO.get(); }
    bool LeftAONull() const { return FLeftAONull; }
    bool RightAONull() const { return FRightAONull; }
    void SetLeftAONull(bool v) { FLeftAONull = v; }
    void SetRightAONull(bool v) { FRightAONull = v; }
    bool HasResultIndex() const { return FResultIndexFieldsList != nullptr; }
    const TVOZStringList* ResultIndexFieldsList() const { return FResultIndexFieldsList.get(); }

protected:
    // Each descendant's constructor calls InternalCreate (there is no
    // constructor that does its work).
    TVOZAO();
    // A result table component made when the operator materialises (see
    // MakeResultDataset).
    void InternalCreate(std::unique_ptr<TVOZAO> LeftAO, std::unique_ptr<TVOZAO> RightAO,
                        const std::string& TableName, const std::string& TableAlias);
    // ResultDataset: the table component the operator brings (a leaf's base
    // table), so that none is made for it.
    void InternalCreate(std::unique_ptr<TVOZAO> LeftAO, std::unique_ptr<TVOZAO> RightAO,
                        const std::string& TableName, const std::string& TableAlias,
                        std::unique_ptr<TVOZTable> ResultDataset);

    // ---- hooks of the combining operators ----
    // Called by Execute after the children ran and before the
    // materialisation: a join puts the smaller input left, a grouping
    // operator opens its look-ahead table. Base: nothing.
    virtual void AfterChildrenExecuted() {}
    // Called by FinalizeMaterialize before the children are freed (a
    // grouping operator frees its look-ahead table). Base: nothing.
    virtual void BeforeChildrenFreed() {}
    // Whether GetFieldValue reads a link's data set by the data set's own
    // (visible) field numbering rather than by the table's field numbers (a
    // union that is the root or has no select list). Base: false; a leaf
    // reads by the table's numbers too, which a projection does not move.
    virtual bool UseDatasetFieldNumbering() const { return false; }
    // Whether ApplyDistinct pushes DISTINCT into the children (a join
    // without a filter). Base: false.
    virtual bool PushDistinctToChildren() const { return false; }
    // Writes the rows from the current one to the last into Sink through
    // Writer, the fill's, where the operator writes them faster on its own
    // than a step and a whole row each; the fill asks only when it takes
    // every row as it comes (no filter, DISTINCT or window of its own).
    // False, nothing written, where it does not. Base: false.
    virtual bool WriteRemainingRows(TVOZResultRowWriter&, TVOZResultRecordSink&) { return false; }

    // ---- helpers of the combining operators ----
    void AddFieldLink(int32_t FieldLinkNo, bool SkipHiddenFields);
    void CreateResultIndexLists(bool ToClear);
    // The three lists go; their room waits among the spare lists.
    void FreeResultIndexLists();
    // A list of no items, a spare one's room where there is one.
    std::unique_ptr<TVOZStringList> NewIndexList();
    void InternalSetIndex(bool ToClearFields);
    virtual void InternalSetDistinct();
    void DoMaterialize();
    // Makes the result table component that InternalCreate left to be
    // made, in the session taken from the children; one made already stays.
    void MakeResultDataset();
    void CreateTableForMaterialize(TVOZStringList& FieldList, TVOZStringList& AliasList);
    void FillTableForMaterialize(const TVOZStringList& FieldList, const TVOZStringList& AliasList);
    // The sorter of the rows of a fill that orders them in memory (the
    // result table's cursor Cursor, FieldList and AliasList its columns as
    // FinalizeMaterialize reads them); nullptr where the order's index
    // could not be made on the table, which then gets it as without.
    // The DISTINCT columns' unique index, added to a result table made
    // without it, opened.
    TVOZIndex* AddDistinctIndex(TVOZTable& Table);
    // The kept sorter, emptied, where this fill's result table has the
    // shape it was made for (a debug build asserts that a sorter made now
    // reads the same key); else a new one, kept for the next run.
    TVOZResultRowSorter* TakeRowSorter(TVOZCursor& Cursor, const TVOZStringList& FieldList,
                                       const TVOZStringList& AliasList);
    std::unique_ptr<TVOZResultRowSorter> MakeRowSorter(TVOZCursor& Cursor, const TVOZStringList& FieldList,
                                                       const TVOZStringList& AliasList);
    // Writes link SrcFieldNo of the current row into field DestFieldNo (the
    // table's numbering) of Record, the result record that Dest, the result
    // table's cursor, is building in its current record buffer: the bytes
    // that CopyFieldValue would give the result table's active record.
    void CopyFieldValueToRecord(int32_t SrcFieldNo, TVOZCursor& Dest, int32_t DestFieldNo, uint8_t* Record);
    // Writes every visible link of the current row into fields 0, 1, ...
    // of Record as CopyFieldValueToRecord does, one column after another. A
    // column whose source is a record of a base table's cursor, of the very
    // type and size of its result field, goes in as its bytes and null
    // flag: where both lie is looked up once per fill (ForgetRecordCopy
    // starts a fill), at its second row, not at every row (or kept from the
    // last fill, see FRecordCopyFor); the first row then, a source on no row, and every other column, take the copy above. A debug build also writes each row the
    // general way and asserts the same bytes.
    void CopyRowToRecord(TVOZCursor& Dest, uint8_t* Record);
    // A fill into Dest starts: the copy is planned afresh, unless the plan
    // of the last fill stands (FRecordCopyFor).
    void ForgetRecordCopy(const TVOZCursor& Dest);
    // Writes the fill's rows: the held values, else the copy above.
    friend class TVOZResultRowWriter;
    void FinalizeMaterialize(TVOZStringList& FieldList, TVOZStringList& AliasList);
    std::string CreateIndexForMaterialize(bool BeforeCreateTable);
    // Opens the keep's table of the result's shape as the result table, in
    // its order index when OrderFirst (an order made with the table) and in
    // none otherwise; false when the keep has none (or it no longer opens,
    // or holds an index the plan did not make).
    bool TakeKeptResultTable(bool OrderFirst);
    // The same for the table a parked root holds (FParkedResult), which
    // goes when it no longer serves.
    bool TakeParkedResult(bool OrderFirst);
    // The parked table (FParkedResult) goes to the statement's keep under
    // the shape it was parked for (deleted when the keep takes no more).
    void ReleaseParkedResult() noexcept;
    // Adds to FResultShape what decides the indexes of the result table:
    // the DISTINCT columns, the order's lists and when its index is made,
    // and the names an alias of the order may stand for.
    void AppendIndexShape(const TVOZStringList& FieldList, const TVOZStringList& AliasList, bool OrderFirst);
    void ReplaceInIndexAliasesToFields(const TVOZStringList& FieldList, const TVOZStringList& AliasList,
                                       TVOZStringList& IndexFieldsList);
    // Appends a link and answers its number.
    int32_t AppendFieldLink(TVOZFieldLink&& Link);
    // Appends an empty link, made in its place, to be filled by the
    // caller (links are built at every run of a statement: moving a whole
    // link into place costs more than filling it there).
    TVOZFieldLink& NewFieldLink();
    TVOZFieldLink& Link(int32_t i) { return FFieldLinks[static_cast<size_t>(i)]; }
    // The session name the operator's result table takes.
    void TakeSessionName(const TVOZAO* Child);
    // Closes the result table, deletes it when it is a temporary one (its
    // errors ignored) and frees the component. With Park (a kept plan's
    // root parked) a table the statement's keep would take open waits in
    // FParkedResult instead.
    void DisposeResultDataset(bool Park = false);

    bool FIsRootAO = false;
    bool FIsAOTable = false;
    bool FIsAOGroupBy = false;
    std::unique_ptr<TVOZSQLExpression> FFilterExpr;
    int64_t FTopRowCount = -1;
    int64_t FFirstRowNo = -1;
    bool FHasSetResultFields = false;
    bool FResultNamesKnownSound = false;
    std::string FResultTableName;
    bool FResultInMemory = false;
    bool FResultImmediate = false;
    std::string FResultDatabaseName;
    std::string FTableName;
    std::string FTableAlias;
    bool FTableNameHidden = false;
    bool FIsMaterialized = true;
    std::unique_ptr<TVOZTable> FResultDataset;
    // No result table yet: it is made (or taken from the keep) when the
    // rows are copied, in FResultSessionName.
    bool FResultPending = false;
    std::string FResultSessionName;
    // Whether FResultDataset is a table this operator created (deleted
    // when the operator is freed) rather than a base table or INTO target.
    bool FResultIsTemporary = false;
    // The root's keep of result tables (borrowed), whether the result table
    // may go there when the operator is freed (a temporary table of the
    // statement's result), and the shape it was made for.
    TVOZResultTableKeep* FResultKeep = nullptr;
    bool FResultKeepable = false;
    std::string FResultShape;
    // A kept plan's root, parked (TVOZKeptPlan::Park), is set back as it
    // was built: its next run asks for the very shape its last run asked
    // for, which stays in FResultShape instead of being worked out again
    // (a debug build works it out and asserts the same). Set by Park only,
    // dropped by the run that uses it.
    bool FResultShapeStands = false;
    // Whether a result column is a BLOB (-1: not worked out), which the
    // columns of the shape decide: noted by the run that works it out from
    // the links, and answered from by the next while that shape stands
    // (dropped at every run whose shape does not). A debug build works it
    // out afresh and asserts the same.
    int8_t FShapeHasBlob = -1;
    // A parked root's result table, emptied and set back as the statement's
    // keep holds a table it keeps open (EmptyOpenResultTable), held by the
    // root itself for its next run: that run asks for the shape that
    // stands (FResultShapeStands), so the table needs neither going into
    // the keep with a copy of the shape nor being found there by it. What
    // the keep would hold with it stays where the run left it
    // (FResultIndexNames, FResultOrderIndex, FResultCursor). The take
    // checks the cursor as the keep's does. A run whose shape does not
    // stand, and the root's end, give it to the keep.
    std::unique_ptr<TVOZTable> FParkedResult;
    // What the result table's definitions answer to a fill: whether it has
    // BLOB or AUTOINC columns, and whether its cursor shows the result's
    // columns under their names already (-1: not asked yet). Each is noted
    // when first asked of the table this run fills, and goes with that
    // table, except with the one a parked root holds: its next run fills
    // that very table, set back as opened, and answers from them. A debug
    // build asks afresh at every answer and asserts the same.
    struct TResultFacts {
        // The definitions (TVOZCursor::TableDefinitionsStamp, unique in the
        // process) the answers were noted for; 0: none.
        uint64_t DefinitionsStamp = 0;
        int8_t HasBlob = -1;
        int8_t HasAutoinc = -1;
        int8_t ShowsAlready = -1;
    };
    TResultFacts FResultFacts;
    // The facts noted for the definitions Cursor's table has now: answers
    // noted for another table, or for these before they changed, go.
    TResultFacts& ResultFactsFor(const TVOZCursor& Cursor);
    // Likewise the sources its last run recorded in its links, which the
    // next run would record the same from the same leaf (a debug build
    // records them again and asserts the same).
    bool FLinkSourcesStand = false;
    // Which links RecordLinkSources wrote at the last run (1) and which it
    // passed over (0), by link number.
    std::vector<uint8_t> FLinkSourcesRecorded;
    // The links that become the result table's columns, in its order
    // (CreateTableForMaterialize's, its room kept between runs).
    std::vector<int32_t> FResultColumns;
    // The indexes made on the result table (or found on the kept one), by
    // name, and the one the result is read in for its ORDER BY ("" until
    // made or taken).
    std::vector<std::string> FResultIndexNames;
    std::string FResultOrderIndex;
    // The result table's cursor as opened; whether the run filled it
    // through that cursor to the end, and the index it left it in.
    TVOZResultCursorState FResultCursor;
    bool FResultFilled = false;
    std::string FResultActiveIndex;
    // The record the fill builds its rows in, between fills: a kept
    // plan's next run takes it again when the result table's records are
    // of its block's size (VOZAOMaterialize.cpp).
    TVOZFillRecordKeep FFillRecord;
    // CopyRowToRecord's columns, in the order they are written.
    struct TVOZRecordCopyColumn {
        int32_t LinkNo = 0;
        // nullptr: the general copy.
        TVOZDataSet* Source = nullptr;
        TVOZCursor* SourceCursor = nullptr;
        // Table field numbers, and the value's place, in the source's and
        // the result's records.
        int32_t SourceFieldNo = 0, DestFieldNo = 0;
        int32_t SourceOffset = 0, DestOffset = 0, Size = 0;
    };
    // CopyRowToRecord's plan of this fill (its room kept between fills).
    std::vector<TVOZRecordCopyColumn> FRecordCopy;
    bool FRecordCopyPlanned = false, FRecordCopyFirstDone = false;
    // What FRecordCopy was made for, where every column it copies as its
    // bytes reads the record of one table, the leaf's under this operator
    // (a kept plan's): that table component, its cursor, the table's
    // definitions, and the result's cursor with its record size. A kept
    // plan's next fill copies by the same plan, from its first row on,
    // when it finds them all the same (the leaf takes the very component
    // again from the database's keep, and the root the very result table
    // from its keep); a debug build plans afresh and asserts the same.
    struct TVOZRecordCopyFor {
        const TVOZDataSet* Source = nullptr;
        const TVOZCursor* SourceCursor = nullptr;
        uint64_t Definitions = 0;
        const TVOZCursor* Dest = nullptr;
        int32_t DestSize = 0;
        bool operator==(const TVOZRecordCopyFor&) const = default;
    };
    // What a plan made now would be made for; Definitions 0 where the
    // operator reads no leaf's table.
    TVOZRecordCopyFor RecordCopyFor(const TVOZCursor& Dest) const;
    TVOZRecordCopyFor FRecordCopyFor;
    // What the last fill read from and wrote into, planned or not.
    TVOZRecordCopyFor FRecordCopyLast;
    // The column names and aliases a materialisation works with, their
    // room kept between runs (DoMaterialize fills them anew each time).
    TVOZStringList FMaterializeFields, FMaterializeAliases;
    // The statement's ordered (or DISTINCT) result is gathered in memory
    // and goes into its table in the order's order (or each first row of a
    // key), the table made without the order's (or the DISTINCT columns')
    // index (VOZResultRowSorter.h); RowsInOrder: this run's ordered rows
    // went in so (none past the sorter's bound), and the table is read as
    // it is.
    bool FSortInMemory = false;
    bool FRowsInOrder = false;
    // The sorter of the last fill that gathered its rows, kept for the
    // statement's next run with the result table's shape it was made for
    // (which holds all its key is made of); taken only for that shape.
    std::unique_ptr<TVOZResultRowSorter> FRowSorter;
    std::string FRowSorterShape;
    TVOZIntegerArray FResultFieldsOrder;
    bool FLeftAONull = false;
    bool FRightAONull = false;
    bool FDistinctApplied = false;
    std::string FDistinctFields;
    int32_t FDistinctFieldCount = 0;
    std::vector<int32_t> FDistinctFieldsMap;
    // Exist together or not at all, of the same length.
    std::unique_ptr<TVOZStringList> FResultIndexFieldsList;
    std::unique_ptr<TVOZStringList> FResultIndexAscDescFieldsList;
    std::unique_ptr<TVOZStringList> FResultIndexCaseInsFieldsList;
    // Lists freed, emptied, for the next ones: a kept plan's run frees its
    // order's lists and the plan puts them back for the next run.
    static constexpr size_t kSpareIndexLists = 6;
    std::unique_ptr<TVOZStringList> FSpareIndexLists[kSpareIndexLists];
    bool FExpressionsExists = false;
    // The fill skipped the rows before the window's first row: an operator
    // above that was given the same window starts at the first row.
    bool FWindowApplied = false;
    bool FIsLocked = false;
    bool FDisableTempFiles = false;
    // A value copied through on its way into the result (ScratchValue).
    std::unique_ptr<TVOZVariant> FValue;
    TVOZVariant& ScratchValue();
    // FFieldCount is FFieldLinks.size().
    std::vector<TVOZFieldLink> FFieldLinks;
    std::unique_ptr<TVOZAO> FLeftAO;
    std::unique_ptr<TVOZAO> FRightAO;
    // A kept plan's root (VOZKeptPlan.h): once its rows are copied, its
    // leaf gives its table back and waits in FKeptInput for the next run
    // instead of being freed.
    bool FKeepInput = false;
    std::unique_ptr<TVOZAO> FKeptInput;
    // The cursor and operator of an enclosing query during Execute.
    TVOZAO* LParentQueryAO = nullptr;
    TVOZCursor* LParentCursor = nullptr;
    // Values of the current row held in memory by the operator itself, by
    // link number (nullptr: read through the link as usual); empty unless
    // the operator produces its rows from memory (a join holding its
    // inputs' rows). Borrowed from the operator's own store.
    std::vector<const TVOZHeldValue*> FHeldValues;

private:
    // Follows the links of FieldNo down to a data set; Owner is the
    // operator whose link names it.
    bool FindFieldSource(TVOZDataSet*& Dataset, int32_t& FieldNo, TVOZAO*& Owner);
    // The data set a copy of column SrcFieldNo reads straight from (never
    // this operator's own result), its column number there and whether
    // that number is the table's own; nullptr where the value is worked
    // out through the operators.
    TVOZDataSet* CopySourceOf(int32_t SrcFieldNo, int32_t& SourceNo, bool& TableNumbering);
    void PlanRecordCopy(const TVOZCursor& Dest);
    // Whether link FieldNo reaches its data set through operators of one
    // input that hold no values of their own: the way FindFieldSource
    // goes then stays the same for every row of a fill (a join's or a
    // union's rows may each go another way, or to NULL).
    bool SourceStaysForFill(int32_t FieldNo) const;
    // Raises Error (with the number and the count) outside 0 .. count-1.
    void FieldIndexError(const TVOZNativeError& Error, int32_t FieldNo) const;
    [[noreturn]] void HiddenFieldError(const TVOZNativeError& Error, int32_t FieldNo) const;
};

// The leaf: one base table. Its rows are the table's rows.
class TVOZAOTable : public TVOZAO {
public:
    friend class TVOZKeptPlan;
    ~TVOZAOTable() override;
    // Takes Table (set up by the planner for the base table) and opens it
    // at once (10303 when that fails); one hidden link per column.
    // Keepable: Table may go to the keep of the query's database when the
    // leaf ends (see GiveBackKeptTable), if the plan left it as it was
    // opened (no index chosen, no DISTINCT, no copy, not the result).
    TVOZAOTable(const std::string& TableName, const std::string& TableAlias, TVOZDatabase* DB,
                std::unique_ptr<TVOZTable> Table, bool Keepable = false);

    void Execute(bool IsRootAO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) override;
    void SetResultFields(TVOZFields& FieldRefs, bool bDistinct) override;
    // Hands the ordering request over to the caller when the table has no
    // index that fits it, read forwards or backwards (the caller orders its
    // own result instead); true then.
    bool TransferIndexToParentIfNeeded(std::unique_ptr<TVOZStringList>& FieldNamesList,
                                       std::unique_ptr<TVOZStringList>& AscDescList,
                                       std::unique_ptr<TVOZStringList>& CaseSensitivityList);

    bool LockTables() override;
    bool UnlockTables() override;
    bool OpenTables() override;
    bool CloseTables() override;
    void OrderResultBy(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                       const TVOZStringList& CaseInsList) override;

    TVOZDatabase* Database() const { return FDatabase; }
    // The base table (also while the rows are read from a copy).
    TVOZTable* BaseTable() const;
    // Whether the rows are read from a temporary copy (read-only database).
    bool ReadsFromCopy() const { return FBaseTable != nullptr; }
    // Gives the table back to the keep of the query's database, as the
    // leaf's end does, when the plan left it as it was opened (see the
    // constructor), letting go of its lock; the leaf then holds no table,
    // and its filter, if any, unbound. False, nothing done, otherwise.
    bool GiveBackTable();

protected:
    void InternalSetDistinct() override;

private:
    void LinkColumns();
    // The table may go to the database's keep (GiveBackTable).
    bool MayGiveBackTable() const;
    bool ReadOnlyDatabase() const;
    // A unique index holding no equal keys that, read backwards, orders the
    // rows as the lists ask, where no index fits them as it is: its backward
    // walk gives the rows in the very order an index made for the lists
    // would (no ties to come out the other way round). "" otherwise.
    // NoneFits: the caller has just seen that no index fits as it is.
    std::string ReversibleIndex(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                                const TVOZStringList& CaseInsList, bool NoneFits = false);
    // An index of the result table fits the lists as it is (the answer
    // noted, see VOZIndexFit.h).
    bool IndexFits(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                   const TVOZStringList& CaseInsList);
    // A read-only database without an index that fits the lists.
    bool NeedsWritableCopy(const TVOZStringList& FieldList, const TVOZStringList& AscDescList,
                           const TVOZStringList& CaseInsList);
    // The rows the filter passes into a new table of "TEMP", which becomes
    // the result table; the links follow it.
    void CopyToTemporaryTable();
    // Back to the base table (the copy is deleted).
    void DropCopy();

    TVOZDatabase* FDatabase;
    bool FKeepable = false;
    // The table's key in the database's keep and where its entry was found,
    // for a kept plan's leaf that gives its table back at every run.
    std::string FKeptKey;
    TVOZKeptEntryNote FKeptNote;
    bool FExecutedAsRoot = false;
    // Set while the rows are read from a copy: the base table, which keeps
    // the shared lock.
    std::unique_ptr<TVOZTable> FBaseTable;
    // The select list's columns and aliases, applied to the cursor when the
    // leaf is the root.
    TVOZStringList FProjectionFields;
    TVOZStringList FProjectionAliases;
    TVOZIndexFit FIndexFit;
};

inline TVOZAOTable* TVOZAO::AsAOTable(TVOZAO* AO) {
    TVOZAOTable* leaf = AO && AO->IsAOTable() ? static_cast<TVOZAOTable*>(AO) : nullptr;
    assert(leaf == dynamic_cast<TVOZAOTable*>(AO) && "only a leaf sets the leaf's flag");
    return leaf;
}

}  // namespace voz
