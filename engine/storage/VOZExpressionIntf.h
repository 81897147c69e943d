// The storage engine's view of the SQL engine's parsed expressions.
//
// Filters, locate conditions, record-match tests and non-constant column
// defaults are evaluated by the SQL engine, which sits above the storage
// engine. The storage engine therefore only knows the abstract expression
// below; the SQL engine derives its expression class from it and registers
// the services that create one and that tell a constant default text from
// an expression (RegisterExpressionServices), once, when the engine starts.
//
// Until services are registered no expression can be made: every default
// value then counts as constant and stays a plain value.
//
// A record search also asks a filter expression for index scan conditions
// drawn from its conjuncts, takes the conjuncts an index range already
// guarantees out of the filter for the scan and gives them back afterwards
// (TVOZScanSearchConditionArray, btree/VOZScanConditions.h). Those
// operations have defaults that offer no conditions and take nothing out,
// so an expression that does not implement them is simply tested record by
// record. An expression that takes nodes out (RemoveExtractedNodes) must
// also put them back (AddNode). A search no single range serves may also
// walk a union of ranges that one disjunctive conjunct offers
// (CreateIndexScanUnion), showing what passes in the cursor's bitmap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/Variants.h"

namespace voz {

class TVOZVariant;
class TVOZIndexDef;
class TVOZIndexDefs;
class TVOZScanSearchCondition;
class TVOZScanSearchConditionArray;
class TVOZCursor;

// One node of a parsed expression. The storage engine never looks inside:
// it only carries nodes between a scan condition and the expression the
// node was taken from. The SQL engine's nodes derive from it.
class TVOZExpressionNode {
public:
    TVOZExpressionNode() = default;
    TVOZExpressionNode(const TVOZExpressionNode&) = delete;
    TVOZExpressionNode& operator=(const TVOZExpressionNode&) = delete;
    virtual ~TVOZExpressionNode() = default;
};

class TVOZExpression {
public:
    TVOZExpression() = default;
    TVOZExpression(const TVOZExpression&) = delete;
    TVOZExpression& operator=(const TVOZExpression&) = delete;
    virtual ~TVOZExpression() = default;

    // Parses DefaultValue as one value expression; false, never an
    // exception, when the text holds no single command or does not parse.
    virtual bool ParseForDefaultValueExpression(const std::u16string& DefaultValue) = 0;
    // The root's value over the assigned record buffer, owned by the
    // expression; nullptr when there is no root. With TrueFalseNullLogic
    // false a NULL result reads as the Boolean false.
    virtual TVOZVariant* GetValue(bool TrueFalseNullLogic) = 0;
    // The data-set filter text as a Boolean expression over Cursor's fields
    // (30119 for an empty text; the SQL engine's parse errors otherwise).
    virtual void ParseForFilter(TVOZCursor* Cursor, const std::u16string& Filter, bool CaseInsensitive,
                                bool PartialKey);
    // The AND of field = value comparisons over the ';'-separated field
    // names, KeyValues one value or an array of as many values (30112
    // otherwise).
    virtual void ParseForLocate(TVOZCursor* Cursor, const std::u16string& FieldNames, const rtl::Variant& KeyValues,
                                bool CaseInsensitive, bool PartialKey);
    // The one comparison FieldName Operator Value (the value copied), bound
    // to Cursor.
    virtual void ParseForIsAnyRecordMatchCondition(TVOZCursor* Cursor, const std::u16string& FieldName,
                                                   TVOZDataOperator Operator, const TVOZVariant& Value);
    // (The three parse operations' defaults parse nothing: the expression
    // stays empty. The SQL engine's expression implements them.)
    // GetValue(false) read as a Boolean (NULL is false); 30110 without root.
    virtual bool GetResult() = 0;
    // No root, or a root AND node whose conjuncts have all been taken over.
    virtual bool IsEmpty() const = 0;

    // Binds the column references to Cursor's fields, and correlated
    // references to the parent query operator (ParentQueryAO, opaque here)
    // or the parent cursor. The default binds nothing: an expression that
    // reads columns must implement it.
    virtual void AssignCursor(TVOZCursor* Cursor, void* ParentQueryAO, TVOZCursor* ParentCursor);
    // Makes the bound column references read Buffer (a record in the
    // cursor's memory form) before the next evaluation; the storage engine
    // passes ApplyToParentQueryFields false. The default reads nothing.
    virtual void AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields);

    // Appends to ScanConditions (AddCondition) one condition per conjunct
    // and index of IndexDefs that can use the conjunct on its first column;
    // each condition is marked CreatedFromExpression and lists this
    // expression and the node in its parent lists. The default offers none.
    virtual void CreateIndexScanConditions(const TVOZIndexDefs& IndexDefs,
                                           TVOZScanSearchConditionArray& ScanConditions, int32_t SessionID);
    // Fills the next index column (number KeyFieldCount) of the condition's
    // key from one conjunct that fits it, increments KeyFieldCount and
    // appends this expression and the node to the parent lists; false when
    // the key is full or no conjunct fits. The default extends nothing.
    virtual bool ExtendMultiFieldIndexCondition(TVOZScanSearchCondition& ScanCondition, const TVOZIndexDef& IndexDef);
    // For one conjunct that is a disjunction (an IN list of values, an OR of
    // comparisons), index ranges whose union holds every record the
    // conjunct accepts, appended to Ranges: each entry one or two
    // conditions on one index (a start and an end, in either order), naming
    // no parent node, for the conjunct stays in the expression and is
    // tested on every record the ranges give. Nothing appended: no conjunct
    // offers such ranges. The default offers none.
    virtual void CreateIndexScanUnion(const TVOZIndexDefs& IndexDefs,
                                      std::vector<std::unique_ptr<TVOZScanSearchConditionArray>>& Ranges,
                                      int32_t SessionID);
    // Appends to Key everything CreateIndexScanConditions and
    // ExtendMultiFieldIndexCondition read of this expression (the conjuncts
    // they may draw on, node by node, with their values and bindings), so
    // that conditions made once can be taken again while the key is the
    // same; false when the expression cannot say so (the default). The
    // key holds node addresses: whoever keeps one also keeps what tells a
    // new expression from this one.
    virtual bool AppendScanConditionsKey(std::vector<uint8_t>& Key);
    // The same key in two parts: Values takes the bytes of the values that
    // RefillIndexScanConditions writes into conditions anew, Shape all the
    // rest, so that conditions whose Shape is unchanged can be refilled
    // rather than made again. The default puts the whole key in Shape.
    virtual bool AppendScanConditionsKeyParts(std::vector<uint8_t>& Shape, std::vector<uint8_t>& Values);
    // Whether the parts AppendScanConditionsKeyParts would append now are
    // the bytes that follow at Shape and at Values, read where they stand;
    // both are moved past the parts when they are. False when they are not,
    // or when the expression cannot tell without writing them (the
    // default): the caller then writes the key.
    virtual bool ScanConditionsKeyPartsAre(const uint8_t*& Shape, const uint8_t* ShapeEnd, const uint8_t*& Values,
                                           const uint8_t* ValuesEnd);
    // Conditions this expression made with CreateIndexScanConditions (and
    // the caller kept) for the values its conjuncts hold now: true when the
    // conjuncts offer the same conditions on the same indexes as when made,
    // each drawn from one conjunct on one column, and every key among
    // Conditions drawn from this expression was written anew; false (the
    // keys then partly written) when they must be made afresh. The default
    // refills nothing.
    virtual bool RefillIndexScanConditions(const TVOZIndexDefs& IndexDefs, TVOZScanSearchConditionArray& Conditions,
                                           int32_t SessionID);
    // Takes out of this expression the nodes that the conditions numbered
    // ScanConditionNo and ScanEndConditionNo (-1 for none) were drawn from
    // it; the nodes are not freed. The default takes nothing out.
    virtual void RemoveExtractedNodes(const TVOZScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                                      int32_t ScanEndConditionNo);
    // Puts a node taken out back: appended to the root AND node's children,
    // or the root of an empty expression. The default, matching the default
    // RemoveExtractedNodes, has nothing to put back.
    virtual void AddNode(TVOZExpressionNode* Node);
    // Whether IsEmpty would hold once RemoveExtractedNodes took out the
    // nodes of those conditions: the SQL engine's expression answers
    // without taking them out. The default takes them out, asks, and puts
    // them back as AddNode does.
    virtual bool IsEmptyWithout(const TVOZScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                                int32_t ScanEndConditionNo);
};

struct TVOZExpressionServices {
    // A new empty expression.
    std::function<std::unique_ptr<TVOZExpression>()> CreateExpression;
    // Whether a string default (not NULL, text not empty) is an expression
    // whose value is not the text itself, such as a function call.
    std::function<bool(const TVOZVariant& Value)> IsNonConstantExpression;
};

// Installs the SQL engine's services and returns the ones installed before
// (empty at start), so that a caller can put them back.
TVOZExpressionServices RegisterExpressionServices(TVOZExpressionServices Services);

// A new empty expression, or nullptr while no SQL engine is registered.
std::unique_ptr<TVOZExpression> CreateVOZExpression();

// False for a value that is not of a string base type (bftChar,
// bftWideChar, bftVarchar, bftWideVarchar), for NULL and for an empty text;
// otherwise the registered test's answer, and false while none is
// registered or when the test fails. No failure escapes.
bool IsNonConstantExpression(const TVOZVariant& Value);

}  // namespace voz
