// The expression object: owns one tree of expression nodes, binds it to a
// storage cursor, evaluates it per record, and offers the storage engine
// the conjuncts that an index range can serve.
//
// This is the SQL engine's implementation of the storage engine's abstract
// expression (engine/storage/VOZExpressionIntf.h, TVOZExpression); it is
// the documented expression class under the name TVOZSQLExpression, since
// the storage engine's interface already bears the documented name.
//
// Ownership: the expression owns its root and through it the whole tree.
// The storage engine may take conjuncts out for the span of an index scan
// (RemoveExtractedNodes) and give them back (AddNode): taken-out nodes stay
// owned by the expression in a side list meanwhile, so a node is never
// freed while a scan condition names it, never freed twice and never lost
// when the scan fails. Nodes from elsewhere enter only through the
// overloads that take a TVOZExprNodePtr.
//
// Text is parsed by the expression grammar, which registers itself
// (SetExpressionGrammar) when the SQL engine starts; the Locate and
// record-match conditions are built directly and need no grammar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/VOZExprNode.h"
#include "engine/storage/VOZExpressionIntf.h"

namespace voz {

class TVOZSQLExpression;
struct TVOZSelectListItem;
using TVOZFields = std::vector<TVOZSelectListItem>;

// What the expression grammar does for the expression object: read text
// into a tree. The grammar sets the root of the expression it is given.
class TVOZExpressionGrammar {
public:
    virtual ~TVOZExpressionGrammar() = default;
    // The first command of Filter as a search condition, with the
    // expression's flags and cursor; 30119 for a text without a command,
    // the parse errors otherwise.
    virtual void ParseFilter(TVOZSQLExpression& Expression, const std::u16string& Filter) = 0;
    // Text as one value expression: true when it holds exactly one command
    // and nothing follows the expression; may raise (the caller answers
    // false then).
    virtual bool ParseDefaultValue(TVOZSQLExpression& Expression, const std::u16string& DefaultValue) = 0;
};

// Installs the grammar (nullptr removes it) and returns the one before.
TVOZExpressionGrammar* SetExpressionGrammar(TVOZExpressionGrammar* Grammar);

class TVOZSQLExpression : public TVOZExpression {
public:
    // An empty expression: no root, three-valued logic.
    TVOZSQLExpression();
    // Takes RootNode as its root.
    explicit TVOZSQLExpression(TVOZExprNodePtr RootNode);
    ~TVOZSQLExpression() override;

    // Frees the tree (and any nodes taken out of it).
    void Clear();
    // A copy of the tree as parsed, with the flags, bound to nothing
    // (VOZExprNodeClone.cpp).
    std::unique_ptr<TVOZSQLExpression> Clone() const;

    // ---- parsing ----
    void ParseForFilter(TVOZCursor* Cursor, const std::u16string& Filter, bool CaseInsensitive,
                        bool PartialKey) override;
    void ParseForLocate(TVOZCursor* Cursor, const std::u16string& FieldNames, const rtl::Variant& KeyValues,
                        bool CaseInsensitive, bool PartialKey) override;
    void ParseForIsAnyRecordMatchCondition(TVOZCursor* Cursor, const std::u16string& FieldName,
                                           TVOZDataOperator Operator, const TVOZVariant& Value) override;
    bool ParseForDefaultValueExpression(const std::u16string& DefaultValue) override;

    // ---- binding and evaluation ----
    void AssignCursor(TVOZCursor* Cursor, void* ParentQueryAO, TVOZCursor* ParentCursor) override;
    // Binds the tree to a plan operator: its columns are read through AO.
    void AssignAO(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor);
    void AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields) override;
    TVOZVariant* GetValue(bool TrueFalseNullLogic) override;
    bool GetResult() override;
    bool IsEmpty() const override;
    TVOZAdvancedFieldType GetDataType();
    int32_t GetDataSize();
    int32_t GetPrecision();
    bool IsField() const;
    bool IsFieldsExpression() const;
    // 30198 when the root is not a column.
    void GetFieldInfo(std::string& TableName, std::string& FieldName) const;

    // ---- aggregates ----
    bool IsAggregated();
    bool IsAggregatedCountAll();
    void Init();
    void Accumulate();
    void SetCountAll(int64_t RecordCount);
    bool CanBeUsedInGroupBy(const std::string& GroupByFields);

    // ---- the tree ----
    TVOZExprNode* Root() const { return FRootExprNode.get(); }
    // Replaces the tree by Node (the old tree is freed).
    void SetRoot(TVOZExprNodePtr Node);
    // Hands the root to the caller; the expression becomes empty.
    TVOZExprNodePtr ExtractRoot();
    // Flattens AND lists nested in a root AND list: their members go to
    // the end of the root's list, in order.
    void MoveAndNodesToRoot();
    // Appends Node to the root AND list, or makes it the root.
    void AddNode(TVOZExprNodePtr Node);
    // Takes Expr's tree: as the root when empty, else ANDed to this one.
    // Expr is left empty.
    void AddAndMoveNodesFromExpression(TVOZSQLExpression& Expr);

    // ---- planning (VOZExpressionPlan.cpp) ----
    // Moves every conjunct that AO (or, with AllowRecurse, an operator
    // below it that is not under an outer join) can evaluate into that
    // operator's filter; what stays is what no operator could take.
    void ApplyFilterParts(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor, bool AllowRecurse,
                          bool ForHavingClause);
    // Takes the "=" conjuncts between a column of AO1 and a column of AO2
    // out, appends their columns to the lists (left operand to FieldList1)
    // and answers how many.
    int32_t ExtractJoinConditions(TVOZAO* AO, TVOZAO* AO2, TVOZFields& FieldList1, TVOZFields& FieldList2);
    // 10404 for a column of this query (not of an enclosing one) that AO
    // offers more than once: such a name would otherwise settle on
    // whichever input a push-down reaches first.
    void CheckAmbiguousColumns(TVOZAO* AO);

    // ---- index scans ----
    void CreateIndexScanConditions(const TVOZIndexDefs& IndexDefs, TVOZScanSearchConditionArray& ScanConditions,
                                   int32_t SessionID) override;
    bool ExtendMultiFieldIndexCondition(TVOZScanSearchCondition& ScanCondition, const TVOZIndexDef& IndexDef) override;
    void CreateIndexScanUnion(const TVOZIndexDefs& IndexDefs,
                              std::vector<std::unique_ptr<TVOZScanSearchConditionArray>>& Ranges,
                              int32_t SessionID) override;
    bool AppendScanConditionsKey(std::vector<uint8_t>& Key) override;
    // The values of the conjuncts' constants go to Values.
    bool AppendScanConditionsKeyParts(std::vector<uint8_t>& Shape, std::vector<uint8_t>& Values) override;
    // Told in place only while the key's body stands (KeyBodyHolds).
    bool ScanConditionsKeyPartsAre(const uint8_t*& Shape, const uint8_t* ShapeEnd, const uint8_t*& Values,
                                   const uint8_t* ValuesEnd) override;
    // Refills conditions drawn from comparisons on one-column indexes.
    bool RefillIndexScanConditions(const TVOZIndexDefs& IndexDefs, TVOZScanSearchConditionArray& Conditions,
                                   int32_t SessionID) override;
    void RemoveExtractedNodes(const TVOZScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                              int32_t ScanEndConditionNo) override;
    // Gives back a node that RemoveExtractedNodes took out; any other node
    // is not this expression's to take and is left alone.
    void AddNode(TVOZExpressionNode* Node) override;
    // Without taking anything out: the root is one of the nodes, or a
    // Boolean root each of whose children is one.
    bool IsEmptyWithout(const TVOZScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                        int32_t ScanEndConditionNo) override;
    // Nodes taken out and not yet given back.
    int32_t ExtractedNodeCount() const { return static_cast<int32_t>(FExtractedNodes.size()); }

    // ---- flags ----
    bool CaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool v) { FCaseInsensitive = v; }
    bool PartialKey() const { return FPartialKey; }
    void SetPartialKey(bool v) { FPartialKey = v; }
    bool ThreeValueLogic() const { return F3ValueLogic; }
    void SetThreeValueLogic(bool v) { F3ValueLogic = v; }
    bool InMemory() const { return FInMemory; }
    void SetInMemory(bool v) { FInMemory = v; }
    TVOZCursor* Cursor() const { return LCursor; }
    void SetCursor(TVOZCursor* v) { LCursor = v; }
    // The query's database and session, where LASTAUTOINC looks its table
    // up; taken when a value expression of a query is parsed.
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& v) { FDatabaseName = v; }
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& v) { FSessionName = v; }

private:
    // The scan conditions' key, the constants' bytes written to Values.
    void PutScanConditionsKey(std::vector<uint8_t>& Shape, std::vector<uint8_t>& Values);
    void TryCreateIndexScanConditionsFromNode(TVOZExprNode* Node, const TVOZIndexDefs& IndexDefs,
                                              TVOZScanSearchConditionArray& ScanConditions, int32_t SessionID);
    bool ExtendMultiFieldIndexConditionFromNode(TVOZExprNode* Node, TVOZScanSearchCondition& ScanCondition,
                                                const TVOZIndexDef& IndexDef);
    void DetachNode(TVOZExprNode* Node);

    // The (conjunct, index) pairs of a refill's walk whose nodes, bindings
    // and index serve a scan (TVOZExprNodeComparison::IndexServes), found
    // under a scan shape: the bytes PutScanConditionsKey wrote, the index
    // list (each definition and its id), the definitions stamp of the
    // table the compared columns are bound to, the session. A refill
    // under the same shape asks those pairs' values alone; a debug build
    // walks every pair afresh and compares.
    struct TRefillPair {
        TVOZExprNode* Node = nullptr;
        // Nullptr for a conjunct that is no comparison (IS NULL).
        TVOZExprNodeComparison* Comparison = nullptr;
        int32_t Index = 0;
        // Whether the comparison's value is asked again (ValueDecides).
        bool AskValue = true;
        // The condition the pair's last refill wrote, its place among the
        // conditions and what the refill found of it: a refill under the
        // walk that finds that very condition there, still drawn from the
        // pair, writes its key from the note (RefillNotedPair).
        const TVOZScanSearchCondition* Target = nullptr;
        size_t TargetAt = 0;
        TVOZExprNodeComparison::TKeyRefill Noted;
    };
    struct TRefillWalk {
        bool Valid = false;
        std::vector<uint8_t> Shape;
        // FScanShapeStamp when the walk was noted.
        uint64_t ShapeStamp = 0;
        const TVOZIndexDefs* IndexDefs = nullptr;
        std::vector<std::pair<const TVOZIndexDef*, int32_t>> Indexes;
        TVOZCursor* Cursor = nullptr;
        uint64_t DefinitionsStamp = 0;
        int32_t SessionID = 0;
        // The tree the walk was made on: its root and the count of tree
        // changes then (a comparison's own settings come with its node).
        const TVOZExprNode* Root = nullptr;
        uint64_t ShapeChanges = 0;
        std::vector<TRefillPair> Pairs;
    };
    bool RefillWalkHolds(const TVOZIndexDefs& IndexDefs, int32_t SessionID) const;
    // Walks every pair anew, noting the walk for the next refill.
    bool RefillByFreshWalk(const TVOZIndexDefs& IndexDefs, TVOZScanSearchConditionArray& Conditions,
                           int32_t SessionID, size_t Drawn);
    // Refills the condition drawn from the pair's conjunct on IndexDef;
    // Pair, when given, notes what it refilled.
    bool RefillPair(TVOZExprNode* Node, TVOZExprNodeComparison* Comparison, const TVOZIndexDef& IndexDef,
                    TVOZScanSearchConditionArray& Conditions, TRefillPair* Pair = nullptr);
    // RefillPair for a pair of a walk that holds, from the pair's note
    // where it stands.
    bool RefillNotedPair(TRefillPair& Pair, const TVOZIndexDef& IndexDef, TVOZScanSearchConditionArray& Conditions);
    // Whether Item is a condition drawn from Node alone on IndexDef.
    bool DrawnFrom(const TVOZScanSearchCondition* Item, const TVOZIndexDef& IndexDef, const TVOZExprNode* Node) const;

    // What binding the tree to a cursor left (VOZExpressionBinding.cpp):
    // each column's number and the constants compared with 8-bit text
    // columns, noted for a tree of plain columns, constants, comparisons
    // and Boolean operators bound to a cursor alone. Held while the tree
    // (its root and TVOZExprNode::ShapeChanges), the cursor, its column
    // definitions and their stamp are those it was noted under and each
    // column still reads that cursor; a binding under them then only
    // re-points the columns at the current record and narrows the
    // constants' new values. A debug build binds afresh and compares.
    struct TBinding {
        bool Valid = false;
        const TVOZExprNode* Root = nullptr;
        uint64_t ShapeChanges = 0;
        TVOZCursor* Cursor = nullptr;
        const void* FieldDefs = nullptr;
        uint64_t DefinitionsStamp = 0;
        std::vector<std::pair<TVOZExprNodeField*, int32_t>> Fields;
        std::vector<TVOZExprNodeConst*> Narrowed;
    };
    bool BindingHolds(TVOZCursor* Cursor) const;
    void NoteBinding(TVOZCursor* Cursor);
    void Rebind(TVOZCursor* Cursor);

    TVOZCursor* LCursor = nullptr;
    TBinding FBinding;
    TVOZExprNodePtr FRootExprNode;
    // Nodes taken out for an index scan, owned here until given back.
    std::vector<TVOZExprNodePtr> FExtractedNodes;
    // The part of the scan key the tree and its bindings write (the
    // conjuncts' nodes, the columns' bindings, the values' types), kept
    // with the root and the count of tree changes it was written under,
    // each column's binding and each value's type and NULL-ness: while
    // they stand the bytes stand, and only the values are written again.
    // A debug build writes it afresh and compares.
    struct TKeyBody {
        struct TPart {
            // The column or the constant (the other one nullptr).
            TVOZExprNodeField* Field = nullptr;
            TVOZExprNodeConst* Constant = nullptr;
            TVOZCursor* Cursor = nullptr;
            int32_t FieldNo = -1;
            TVOZBaseFieldType DataType = bftUnknown;
            bool Null = false;
        };
        bool Valid = false;
        const TVOZExprNode* Root = nullptr;
        uint64_t ShapeChanges = 0;
        // The root's conjuncts in their order: a scan that lends some out
        // may give them back in another.
        std::vector<const TVOZExprNode*> Conjuncts;
        std::vector<uint8_t> Bytes;
        std::vector<TPart> Parts;
        // Counts the writes of Bytes (and Root with them).
        uint64_t Writes = 0;
    };
    void PutScanConditionsBody(std::vector<uint8_t>& Shape, std::vector<uint8_t>& Values,
                               std::vector<TVOZExprNode*>& Parts);
    bool KeyBodyHolds();
    TKeyBody FKeyBody;
    // The shape PutScanConditionsKey wrote last, and the refill's walk.
    std::vector<uint8_t> FScanShape;
    bool FScanShapeNew = false;
    // Moves whenever FScanShape's bytes change: a walk noted under the same
    // stamp was noted under the same shape (debug builds compare the bytes).
    uint64_t FScanShapeStamp = 0;
    // The body write (TKeyBody::Writes) FScanShape was last made from with
    // the kept body, NoKeptBody when made otherwise: while it is the body's
    // count the shape a kept body makes is that one, byte for byte.
    static constexpr uint64_t NoKeptBody = UINT64_MAX;
    uint64_t FScanShapeBodyWrites = NoKeptBody;
    TRefillWalk FRefillWalk;
    bool FCaseInsensitive = false;
    bool FPartialKey = false;
    bool F3ValueLogic = true;
    bool FInMemory = false;
    std::string FDatabaseName;
    std::string FSessionName;
};

// True when a stored default text is an expression whose value differs
// from the text (NOW, 2+3), false for a constant text, a column name, NULL
// or a value that is not text. No failure escapes.
bool SQLIsNonConstantExpression(const TVOZVariant& Value);

// The services the storage engine asks for (RegisterExpressionServices):
// new expressions of this class and the test above.
TVOZExpressionServices SQLExpressionServices();

}  // namespace voz
