// Expression nodes: the tree that every condition and computed value of the
// engine is held in (filters, Locate conditions, WHERE and HAVING, select
// items, defaults).
//
// A tree is built once, bound once (AssignCursor, or AssignAO for a plan
// operator) and then evaluated per record: AssignCursorBuffer re-points the
// column nodes at the current record and GetDataValue on the root pulls the
// value depth-first. Each node writes its result into its own value box and
// returns that box; the box stays valid until the node is evaluated again or
// freed, so a caller that needs a value longer copies it.
//
// Ownership: a node owns its children and its value box. The cursor, plan
// operator and record buffer it points at are borrowed and must outlive the
// binding. Children move between owners only through the explicit transfers
// below (AddChild takes a node, ExtractChild gives one back): no two owners
// ever hold one node.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/sql/lexer/VOZParamLink.h"
#include "engine/storage/VOZExpressionIntf.h"

namespace voz {

class TVOZCursor;
class TVOZIndexDef;
class TVOZScanSearchCondition;
class TVOZScanSearchConditionArray;
// A query plan operator (the planner's); the nodes only pass it on.
class TVOZAO;
class TVOZTable;
struct TVOZSelectListItem;

// A select-list alias of a plain column and the column it names, for
// ReplacePseudonyms.
struct TVOZColumnAlias {
    std::string Pseudonym;
    std::string TableName;
    std::string FieldName;
};

enum TVOZQuantifier : uint8_t { qUNDEFINED, qALL, qANY };

class TVOZExprNode;
using TVOZExprNodePtr = std::unique_ptr<TVOZExprNode>;

// The display name of an operator in messages ("=", "AND", "COUNT(*)"...);
// "unknown" for the operators that have none.
std::string GetOperatorName(TVOZDataOperator Op);

class TVOZExprNode : public TVOZExpressionNode {
public:
    TVOZExprNode(bool CaseInsensitive, bool PartialKey);
    TVOZExprNode(TVOZDataOperator Op, bool CaseInsensitive, bool PartialKey);
    TVOZExprNode(TVOZDataOperator Op, TVOZExprNodePtr Node, bool CaseInsensitive, bool PartialKey);
    TVOZExprNode(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2, bool CaseInsensitive,
                 bool PartialKey);
    TVOZExprNode(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2, TVOZExprNodePtr Node3,
                 bool CaseInsensitive, bool PartialKey);
    ~TVOZExprNode() override;

    // ---- virtual operations ----
    // Lets comparisons re-type their wide constants to the columns they
    // meet; the base passes it to every child.
    virtual void PatchWideStrings();
    // Evaluates the node over the current record; the box is the node's.
    virtual TVOZVariant& GetDataValue() = 0;
    virtual void ResetSubqueryFieldValues() {}
    virtual TVOZVariant* GetSubqueryFieldValue(int32_t /*FieldNo*/) { return nullptr; }
    // A subquery node's answers for EXISTS, IN and a quantified
    // comparison; any other node is no subquery (nullptr from AsSubquery).
    virtual class TVOZExprNodeSubqueryIntf* AsSubquery() { return nullptr; }
    // The node as a column or as a constant, nullptr for any other node:
    // the index choice asks this of every comparison's sides at every
    // search, where a dynamic_cast would cost more than the rest of it.
    virtual class TVOZExprNodeField* AsField() { return nullptr; }
    virtual const class TVOZExprNodeField* AsField() const { return nullptr; }
    virtual class TVOZExprNodeConst* AsConst() { return nullptr; }
    virtual const class TVOZExprNodeConst* AsConst() const { return nullptr; }
    // The node as a plain comparison or as a boolean operator, nullptr
    // for any other node: a prepared statement's run asks this of its
    // filter's nodes when it refills and keys its index conditions.
    virtual class TVOZExprNodeComparison* AsComparison() { return nullptr; }
    virtual const class TVOZExprNodeComparison* AsComparison() const { return nullptr; }
    virtual class TVOZExprNodeBoolean* AsBoolean() { return nullptr; }
    virtual const class TVOZExprNodeBoolean* AsBoolean() const { return nullptr; }
    // True when any child is aggregated.
    virtual bool IsAggregated();
    virtual bool IsAggregatedCountAll() { return false; }
    virtual void Init();
    virtual void Accumulate();
    virtual void SetCountAll(int64_t /*RecordCount*/) {}
    virtual void AssignAO(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor);
    virtual void AssignCursor(TVOZCursor* Cursor, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor);
    virtual void AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields);
    // The common type of the children; 30283 when there is none.
    virtual TVOZAdvancedFieldType GetDataType();
    // The size of a string result of +, || and CAST (the children's sizes
    // added), else 0.
    virtual int32_t GetDataSize();
    virtual int32_t GetPrecision() { return 0; }
    virtual bool CanBeAssigned(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor, bool ForHavingClause);
    virtual bool CanUseIndex(int32_t /*IndexColumnNo*/, TVOZSearchCondition /*ConditionSearchOperator*/,
                             const TVOZIndexDef& /*IndexDef*/, int32_t /*SessionID*/) {
        return false;
    }
    virtual void AddAsIndexScanCondition(TVOZScanSearchConditionArray& /*ScanConditions*/,
                                         const TVOZIndexDef& /*IndexDef*/, TVOZExpression* /*Expression*/) {}
    virtual void ExtendIndexScanCondition(TVOZScanSearchCondition& /*ScanCondition*/,
                                          const TVOZIndexDef& /*IndexDef*/, TVOZExpression* /*Expression*/) {}
    virtual bool IsJoinCondition(TVOZAO* /*AO1*/, TVOZAO* /*AO2*/) { return false; }
    virtual bool CanBeUsedInGroupBy(const std::string& GroupByFields);
    // Lets every column node that names an alias of the select list name
    // the aliased column instead; the base passes it to every child.
    virtual void ReplacePseudonyms(const std::vector<TVOZColumnAlias>& Aliases);
    // A copy of the node and its subtree as parsed: operator, flags, value
    // box and children, bound to nothing. A statement parsed once is
    // planned from such a copy each time it runs, since planning moves
    // the parsed conditions into the plan.
    virtual TVOZExprNodePtr Clone() const;

    // ---- children: explicit transfers ----
    int32_t ChildCount() const { return static_cast<int32_t>(FChildren.size()); }
    TVOZExprNode* Child(int32_t i) const { return FChildren[static_cast<size_t>(i)].get(); }
    void AddChild(TVOZExprNodePtr Node);
    // Takes child i out of this node and hands it to the caller.
    TVOZExprNodePtr ExtractChild(int32_t i);
    // Takes Node out when it is a direct child; nullptr (and nothing
    // changed) otherwise.
    TVOZExprNodePtr ExtractChild(const TVOZExprNode* Node);
    int32_t IndexOfChild(const TVOZExprNode* Node) const;
    // How many times any tree changed its shape so far: a child added or
    // taken out, a node freed, a column's enclosing-query mark set. An
    // answer walked out of a tree (whether it may be kept, where its
    // constants are) holds while this count stands; the changes count
    // themselves here, so no caller has to say that it changed a tree.
    // A node an index scan takes out of its expression's tree stays that
    // expression's and goes back into the same tree (LendChild,
    // TakeBackChild below): the set of nodes the expression holds does not
    // change, and neither does this count.
    static uint64_t ShapeChanges() { return FShapeChanges.load(std::memory_order_relaxed); }
#ifndef NDEBUG
    // Debug builds build a plan afresh beside a kept one to compare the
    // two. That plan's nodes are made, changed and freed while one of these
    // lives on the thread, and no answer is kept from them: counting their
    // changes would void every answer kept from the other trees at every
    // take, and the checks those answers carry would never run on a plan
    // taken again. The caller asserts that its own trees came back whole.
    class TChangesOfFreshTreesOnly {
    public:
        TChangesOfFreshTreesOnly() { ++FFreshTreesOnly; }
        ~TChangesOfFreshTreesOnly() { --FFreshTreesOnly; }
        TChangesOfFreshTreesOnly(const TChangesOfFreshTreesOnly&) = delete;
        TChangesOfFreshTreesOnly& operator=(const TChangesOfFreshTreesOnly&) = delete;
    };
#endif

    TVOZDataOperator Operator() const { return FOperator; }
    TVOZVariant& Value() { return *FValue; }
    bool CaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool v) { FCaseInsensitive = v; }
    bool PartialKey() const { return FPartialKey; }
    void SetPartialKey(bool v) { FPartialKey = v; }

    // A column of the scanned cursor (not of an enclosing query), or UPPER
    // or LOWER of one.
    static bool CanUseNodeAsField(const TVOZExprNode* Node);
    // A constant, or a column of the enclosing query (constant for one run
    // of the inner query).
    static bool CanUseNodeAsConst(const TVOZExprNode* Node);
    // Writes Value into column FieldNo of the condition's key through the
    // cursor, counts the key column and records Expression and this node
    // as the condition's parents.
    void FillScanCondition(const TVOZVariant& Value, TVOZCursor* Cursor, int32_t FieldNo, TVOZExpression* Expression,
                           TVOZScanSearchCondition& ScanCondition);
    // A condition of the cursor's index IndexDef made from an expression:
    // its own key buffer, no key column yet (FillScanCondition adds them).
    static std::unique_ptr<TVOZScanSearchCondition> NewScanCondition(TVOZCursor* Cursor, const TVOZIndexDef& IndexDef,
                                                                     TVOZSearchCondition Condition,
                                                                     bool PartialCompare);

protected:
    // What every node has, the children cloned (the subclasses' copies).
    TVOZExprNode(const TVOZExprNode& Source);
    // The same, holding a copy of Value instead of Source's value: a copy
    // that takes another value copies that one alone.
    TVOZExprNode(const TVOZExprNode& Source, const TVOZVariant& Value);

    static void NoteShapeChange() {
#ifndef NDEBUG
        if (FFreshTreesOnly > 0) return;
#endif
        FShapeChanges.fetch_add(1, std::memory_order_relaxed);
    }

    std::vector<TVOZExprNodePtr> FChildren;
    TVOZDataOperator FOperator;
    std::unique_ptr<TVOZVariant> FValue;
    bool FCaseInsensitive;
    bool FPartialKey;

private:
    friend class TVOZSQLExpression;
    // Node out of its children, and a node back as the last child, for an
    // expression that keeps it meanwhile (its side list of nodes taken out
    // for a scan): the expression's nodes stay the same set.
    TVOZExprNodePtr LendChild(const TVOZExprNode* Node);
    void TakeBackChild(TVOZExprNodePtr Node) { FChildren.push_back(std::move(Node)); }

    static inline std::atomic<uint64_t> FShapeChanges{0};
#ifndef NDEBUG
    static inline thread_local int FFreshTreesOnly = 0;
#endif
};

// A node (or no node) as a column, a constant or a boolean operator,
// nullptr for anything else: what a dynamic_cast to the class answers,
// through the node's own slots. The parser and the planner ask this of
// most nodes they make or meet, where the casts cost more than the rest.
inline TVOZExprNodeField* AsFieldNode(TVOZExprNode* Node) { return Node ? Node->AsField() : nullptr; }
inline const TVOZExprNodeField* AsFieldNode(const TVOZExprNode* Node) { return Node ? Node->AsField() : nullptr; }
inline TVOZExprNodeConst* AsConstNode(TVOZExprNode* Node) { return Node ? Node->AsConst() : nullptr; }
inline const TVOZExprNodeConst* AsConstNode(const TVOZExprNode* Node) { return Node ? Node->AsConst() : nullptr; }
inline TVOZExprNodeBoolean* AsBooleanNode(TVOZExprNode* Node) { return Node ? Node->AsBoolean() : nullptr; }
inline const TVOZExprNodeBoolean* AsBooleanNode(const TVOZExprNode* Node) { return Node ? Node->AsBoolean() : nullptr; }

// What EXISTS, IN and ALL or ANY ask of a subquery (the subquery node,
// with the statements, implements it).
class TVOZExprNodeSubqueryIntf {
public:
    virtual ~TVOZExprNodeSubqueryIntf() = default;
    virtual bool Exists() = 0;
    virtual bool IsValueIn(const TVOZVariant& Value) = 0;
    virtual bool QuantifiedCompare(TVOZDataOperator Operator, TVOZQuantifier Quantifier, const TVOZVariant& Value) = 0;
};

// A literal, a parameter's value or a value the engine put there.
class TVOZExprNodeConst : public TVOZExprNode {
public:
    TVOZExprNodeConst();
    // A node holding a copy of Value.
    explicit TVOZExprNodeConst(const TVOZVariant& Value);
    // A node holding a copy of a placeholder's bound value (owned by the
    // lexer of the statement, which outlives the statement's trees). A
    // statement parsed once and run with new values is planned from
    // copies; a copy of this node takes the placeholder's value of that
    // run.
    static std::unique_ptr<TVOZExprNodeConst> FromParameter(const TVOZParamLink& Bound);
    TVOZExprNodeConst* AsConst() override { return this; }
    const TVOZExprNodeConst* AsConst() const override { return this; }
    bool IsFromParameter() const { return static_cast<bool>(LParameter); }
    // The placeholder's value as bound now, as a copy would take it; a
    // value of the size the node holds goes over its bytes. Only for a
    // node whose bytes nothing links into: a kept filter's value, whose
    // parents (comparisons, AND, OR, NOT, IS NULL) hold results of their
    // own and whose scan conditions copy it.
    void TakeParameterValue() {
        if (LParameter) FValue->OverwriteSameSize(LParameter.Bound());
    }
    // The value a run reads without taking a copy: the placeholder's value
    // as bound now, or the literal. Equal to what TakeParameterValue would
    // leave in the node.
    const TVOZVariant& RunValue() const { return LParameter ? LParameter.Bound() : *FValue; }

    // A placeholder's value read while a parse that may be kept is under
    // way, that parse not having said it reads values
    // (TVOZLexer::NoteValueShapesParse): the kept parse would then hold
    // what this value made of it for every later value.
    TVOZVariant& GetDataValue() override {
        assert(LParameter.MayReadValue() && "a placeholder's value read by a parse that may be kept");
        return *FValue;
    }
    TVOZExprNodePtr Clone() const override;
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override;
    bool CanBeAssigned(TVOZAO*, TVOZAO*, TVOZCursor*, bool) override { return true; }

    // At least two characters, and the first "%" is the last character.
    bool IsLikePatternEqualToPartialComparePattern() const;
    // Removes the last character of the text.
    void TruncateForPartialCompare();
    bool IsUpperCase() const;
    bool IsLowerCase() const;

private:
    // A copy of Source holding Value.
    TVOZExprNodeConst(const TVOZExprNodeConst& Source, const TVOZVariant& Value)
        : TVOZExprNode(Source, Value), LParameter(Source.LParameter) {}

    TVOZParamLink LParameter;
};

// A column of a storage cursor (or of a plan operator).
class TVOZExprNodeField : public TVOZExprNode {
public:
    // Binds at once when Cursor is given.
    TVOZExprNodeField(TVOZCursor* Cursor, const std::string& FieldName, const std::string& TableName);
    TVOZExprNodeField* AsField() override { return this; }
    const TVOZExprNodeField* AsField() const override { return this; }

    TVOZVariant& GetDataValue() override;
    // Whether the column is NULL in the current row, without reading a
    // value where the row holds only a reference to it (BLOB).
    bool IsNullValue();
    TVOZExprNodePtr Clone() const override;
    void AssignAO(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) override;
    void AssignCursor(TVOZCursor* Cursor, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) override;
    void AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields) override;
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override { return FFieldSize; }
    int32_t GetPrecision() override { return FFieldPrecision; }
    bool CanBeAssigned(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor, bool ForHavingClause) override;
    bool CanBeUsedInGroupBy(const std::string& GroupByFields) override;
    // Takes the aliased column's names when its own name is an alias and
    // its qualifier is empty or the alias's; later aliases rename again.
    void ReplacePseudonyms(const std::vector<TVOZColumnAlias>& Aliases) override;

    // The column's number among Cursor's field definitions; false when it
    // has none of that name.
    bool FindFieldInCursor(TVOZCursor* Cursor, int32_t& FieldNo) const;
    // Binds to the column Level queries out, starting from the enclosing
    // query's operator and cursor; false when it is not there.
    bool AssignFromQueryOut(int32_t Level, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor);
    // Binds to the first column of AOToAssign that the name matches; false
    // (nothing changed) for none or a nil operator.
    bool TryAssignAO(TVOZAO* AOToAssign);
    TVOZAO* AO() const { return LAO; }
    // How many columns of AO answer to this name (0 without AO).
    int32_t CountMatches(TVOZAO* AO, bool UnhideChildrenOnly) const;
    // A new node bound afresh to the column this one reads from its
    // cursor, under the names this one found it by (a column renamed by a
    // derived table is found by its name underneath).
    std::unique_ptr<TVOZExprNodeField> FreshOnSameCursor() const;
    // The qualifier and name into a select-list item (join columns).
    void FillItem(TVOZSelectListItem& Item) const;
    // "table.name", or the name alone.
    std::string QualifiedName() const;

    TVOZCursor* Cursor() const { return LCursor; }
    const std::string& TableName() const { return FTableName; }
    const std::string& FieldName() const { return FFieldName; }
    int32_t FieldNo() const { return FFieldNo; }
    TVOZBaseFieldType BaseFieldType() const { return FBaseFieldType; }
    bool GetFromParent() const { return FGetFromParent; }
    void SetGetFromParent(bool v) {
        if (FGetFromParent == v) return;
        FGetFromParent = v;
        NoteShapeChange();
    }

private:
    void ReadClob();
    void BindToCursorField(TVOZCursor* Cursor, int32_t FieldNo);
    // Whether the cursor of the query QueryAO stands for may hold the
    // column (see CanBeAssigned).
    bool CursorMayHold(TVOZAO* QueryAO) const;
    // A bound on the queries out a name is sought in; statements nest far
    // less deep (the lexer's bound).
    static constexpr int32_t kMaxQueryLevels = 256;

    TVOZCursor* LCursor = nullptr;
    TVOZAO* LAO = nullptr;
    const uint8_t* LRecordBuffer = nullptr;
    std::string FTableName;
    std::string FFieldName;
    std::string FFieldNameInAO;
    int32_t FFieldNo = -1;
    int32_t FFieldOffsetInBuffer = 0;
    TVOZAdvancedFieldType FFieldType = aftUnknown;
    TVOZBaseFieldType FBaseFieldType = bftUnknown;
    int32_t FFieldSize = 0;
    int32_t FFieldPrecision = 0;
    bool FGetFromParent = false;
    // How many queries out the column is found: 1 the enclosing query, 2
    // the one enclosing that, and so on (0: its own query).
    int32_t FQueryLevel = 0;
    bool FScanOnlyVisibleFieldsInAO = false;
};

// ROWNUM, and LASTAUTOINC through a read-only table component of its own.
class TVOZExprNodeSystem : public TVOZExprNode {
public:
    TVOZExprNodeSystem(TVOZDataOperator Op, const std::string& SessionName, const std::string& DatabaseName,
                       const std::string& TableName, const std::string& ColumnName, bool InMemory);
    ~TVOZExprNodeSystem() override;

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override { return 0; }

private:
    std::string FTableName;
    std::string FColumnName;
    bool FInMemory;
    std::unique_ptr<TVOZTable> FTable;
    TVOZAdvancedFieldType FFieldType = aftUnknown;
    int32_t FRowNumValue = 0;
};

// NOT, AND, OR, [NOT] IN, EXISTS, [NOT] BETWEEN, [NOT] LIKE, IS [NOT] NULL.
class TVOZExprNodeBoolean : public TVOZExprNode {
public:
    TVOZExprNodeBoolean(bool CaseInsensitive, bool PartialKey);
    TVOZExprNodeBoolean(TVOZDataOperator Op, bool CaseInsensitive, bool PartialKey, const std::u16string& aEscapeStr);
    TVOZExprNodeBoolean(TVOZDataOperator Op, TVOZExprNodePtr Node, bool CaseInsensitive, bool PartialKey);
    TVOZExprNodeBoolean(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2, bool CaseInsensitive,
                        bool PartialKey);
    TVOZExprNodeBoolean(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2, TVOZExprNodePtr Node3,
                        bool CaseInsensitive, bool PartialKey);

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    bool CanUseIndex(int32_t IndexColumnNo, TVOZSearchCondition ConditionSearchOperator, const TVOZIndexDef& IndexDef,
                     int32_t SessionID) override;
    void AddAsIndexScanCondition(TVOZScanSearchConditionArray& ScanConditions, const TVOZIndexDef& IndexDef,
                                 TVOZExpression* Expression) override;
    void ExtendIndexScanCondition(TVOZScanSearchCondition& ScanCondition, const TVOZIndexDef& IndexDef,
                                  TVOZExpression* Expression) override;

    TVOZExprNodeBoolean* AsBoolean() override { return this; }
    const TVOZExprNodeBoolean* AsBoolean() const override { return this; }

    const std::u16string& EscapeStr() const { return FEscapeStr; }

private:
    void Like();
    void bIn();
    void Between();
    class TVOZExprNodeField* NullTestField() const;

    std::u16string FEscapeStr;
};

// A node of the logic class itself, not of a kind made from it, joining or
// testing its children by AND, OR, NOT, IS NULL or IS NOT NULL: all a kept
// walk over a filter (its parameters, its binding) knows of logic.
inline bool IsPlainLogicNode(const TVOZExprNode& Node) {
    if (typeid(Node) != typeid(TVOZExprNodeBoolean)) return false;
    const TVOZDataOperator op = Node.Operator();
    return op == doAND || op == doOR || op == doNOT || op == doISNULL || op == doISNOTNULL;
}


// =, <>, >, <, >=, <= (plain; quantified ones need the subquery node).
class TVOZExprNodeComparison : public TVOZExprNode {
public:
    TVOZExprNodeComparison(TVOZDataOperator Op, TVOZExprNodePtr Node1, TVOZExprNodePtr Node2, bool TrueFalseNullLogic,
                           bool CaseInsensitive, bool PartialKey);
    TVOZExprNodeComparison(TVOZDataOperator Op, TVOZQuantifier Quantifier, TVOZExprNodePtr Node1,
                           TVOZExprNodePtr Node2, bool TrueFalseNullLogic, bool CaseInsensitive, bool PartialKey);

    void PatchWideStrings() override;
    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    bool CanUseIndex(int32_t IndexColumnNo, TVOZSearchCondition ConditionSearchOperator, const TVOZIndexDef& IndexDef,
                     int32_t SessionID) override;
    void AddAsIndexScanCondition(TVOZScanSearchConditionArray& ScanConditions, const TVOZIndexDef& IndexDef,
                                 TVOZExpression* Expression) override;
    void ExtendIndexScanCondition(TVOZScanSearchCondition& ScanCondition, const TVOZIndexDef& IndexDef,
                                  TVOZExpression* Expression) override;
    // What a refill found of the comparison and its condition: the column
    // and constant sides, the index and the kind of search. The sides and
    // the kind are the tree's and the index's: while the tree, its
    // bindings and the definitions stand (a refill walk's stamps), the
    // note stands too, and a refill from it asks only what the condition
    // and the comparison's own settings may have changed.
    struct TKeyRefill {
        TVOZExprNodeField* Field = nullptr;
        TVOZExprNode* Constant = nullptr;
        int32_t IndexID = -1;
        TVOZSearchCondition Kind = scNone;
        bool operator==(const TKeyRefill&) const = default;
    };
    // Writes the one-column key of a condition AddAsIndexScanCondition made
    // of this comparison anew from the value the constant side holds now,
    // as that would write it into a fresh buffer; false when the condition
    // cannot be this comparison's. What it found goes to Noted.
    bool RefillIndexScanCondition(TVOZScanSearchCondition& ScanCondition, const TVOZIndexDef& IndexDef,
                                  TKeyRefill& Noted);
    // RefillIndexScanCondition from what an earlier one noted, taken under
    // the stamps of the walk it was noted in; a debug build asks it all
    // afresh and compares.
    bool RefillNotedIndexScanCondition(TVOZScanSearchCondition& ScanCondition, const TKeyRefill& Noted,
                                       const TVOZIndexDef& IndexDef);
    TVOZExprNodeComparison* AsComparison() override { return this; }
    const TVOZExprNodeComparison* AsComparison() const override { return this; }

    // An "=" of two plain columns of this query, one found once in AO1 and
    // the other once in AO2 (10404, 10405 for a name found twice).
    bool IsJoinCondition(TVOZAO* AO1, TVOZAO* AO2) override;

    bool ThreeValueLogic() const { return F3ValueLogic; }
    TVOZQuantifier Quantifier() const { return FQuantifier; }
    // The column side and the constant side, either nullptr when missing.
    void GetFieldAndConstNodes(TVOZExprNode*& FieldNode, TVOZExprNode*& ConstNode);
    // The column node itself, or the column under UPPER or LOWER.
    static TVOZExprNodeField* GetFieldNode(TVOZExprNode* Node);
    // CanUseIndex(0, scNone, IndexDef, SessionID) in two parts: what the
    // nodes, their bindings and the constant's type and NULL-ness decide
    // (IndexServes), and what the constant's value decides (ValueServes,
    // asked only where IndexServes holds). Both hold exactly when
    // CanUseIndex does; a refill of kept conditions under an unchanged
    // scan shape asks ValueServes alone again.
    // IndexServes gives the compared column's cursor in BoundTo.
    bool IndexServes(const TVOZIndexDef& IndexDef, int32_t SessionID, TVOZCursor*& BoundTo);
    bool ValueServes();
    // Whether ValueServes may answer otherwise for another value of the
    // constant's type and NULL-ness (a text's length, a number's size, a
    // text's case under UPPER or LOWER); where not, it holds for every
    // such value.
    bool ValueDecides();

private:
    // GetFieldAndConstNodes, the constant's case under UPPER or LOWER
    // looked at or not.
    void FieldAndConstNodes(TVOZExprNode*& FieldNode, TVOZExprNode*& ConstNode, bool LookAtCase);
    void GetDataValueByCompare();
    // The condition an index scan asks for this comparison on IndexDef's
    // first column, FieldNode the column side (30117 for an operator no
    // scan serves).
    TVOZSearchCondition IndexScanKind(const TVOZExprNode* FieldNode, const TVOZIndexDef& IndexDef) const;
    // Whether ScanCondition is one AddAsIndexScanCondition would make of
    // this comparison now, its key aside; what it found goes to Noted.
    bool RefillFits(const TVOZScanSearchCondition& ScanCondition, const TVOZIndexDef& IndexDef, TKeyRefill& Noted);
    // What of ScanCondition a condition refilled from Noted must still be,
    // by the comparison's own settings: the rest the note tells.
    bool NotedRefillFits(const TVOZScanSearchCondition& ScanCondition, const TKeyRefill& Noted) const;
    // Writes the key from the constant's value now, as into a fresh buffer.
    static void WriteRefillKey(TVOZScanSearchCondition& ScanCondition, const TKeyRefill& Noted);
    // Whether the compared column's type, its case rule in IndexDef's
    // column IndexColumnNo and the operator let that column's search serve
    // this comparison, the value aside; FieldNode the column side, Field
    // the column it reads (FieldNode itself unless under UPPER or LOWER).
    bool ColumnServes(const TVOZIndexDef& IndexDef, int32_t IndexColumnNo, const TVOZExprNode* FieldNode,
                      TVOZExprNodeField& Field) const;

    bool F3ValueLogic;
    TVOZQuantifier FQuantifier;
};

// The operator for swapped operands (> becomes <); doUNDEFINED for a
// non-comparison.
TVOZDataOperator ReverseComparisonOperator(TVOZDataOperator Op);
// The negation (> becomes <=); doUNDEFINED for a non-comparison.
TVOZDataOperator InvertComparisonOperator(TVOZDataOperator Op);
// The ';'-separated names, trimmed and upper-cased; an empty piece between
// two ';' is an empty name, a final ';' adds none.
std::vector<std::string> FillFieldNames(const std::string& FieldNames);

}  // namespace voz
