// The expression object: construction, parsing entry points, binding,
// evaluation and the operations on the whole tree.
#include "engine/sql/expr/VOZExpression.h"

#include <algorithm>
#include <atomic>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBaseEngine.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// The installed grammar lives in a function-local atomic. It is therefore made on first use
// whatever the static initialisation order, and loads and swaps need no lock.
std::atomic<TVOZExpressionGrammar*>& Grammar() {
    static std::atomic<TVOZExpressionGrammar*> grammar{nullptr};
    return grammar;
}

// True for an empty text or one made only of characters up to U+0020; this decides which error a
// filter raises when there is no grammar.
bool IsBlank(const std::u16string& Text) {
    return std::all_of(Text.begin(), Text.end(), [](char16_t c) { return c <= u' '; });
}

// Both the operator and the Boolean node kind must match, and nullptr is never an AND node.
bool IsAndNode(const TVOZExprNode* Node) {
    return Node && Node->Operator() == doAND && AsBooleanNode(Node);
}

}  // namespace

TVOZExpressionGrammar* SetExpressionGrammar(TVOZExpressionGrammar* NewGrammar) {
    return Grammar().exchange(NewGrammar);
}

TVOZSQLExpression::TVOZSQLExpression() = default;

TVOZSQLExpression::TVOZSQLExpression(TVOZExprNodePtr RootNode) : FRootExprNode(std::move(RootNode)) {}

TVOZSQLExpression::~TVOZSQLExpression() = default;

// The lent-out nodes are freed with the tree, so a scan condition must not name them after this.
void TVOZSQLExpression::Clear() {
    FRootExprNode.reset();
    FExtractedNodes.clear();
}

void TVOZSQLExpression::SetRoot(TVOZExprNodePtr Node) {
    // Clear runs first, so the nodes the old tree had lent out go with it.
    Clear();
    FRootExprNode = std::move(Node);
}

TVOZExprNodePtr TVOZSQLExpression::ExtractRoot() {
    // A tree that leaves with nodes lent out for a scan leaves without
    // them: its shape changed.
    if (!FExtractedNodes.empty()) TVOZExprNode::NoteShapeChange();
    // Nodes still lent out stay in FExtractedNodes, owned by this expression and not by the
    // caller.
    return std::move(FRootExprNode);
}

// ---------------------------------------------------------------------------
// Parsing

void TVOZSQLExpression::ParseForFilter(TVOZCursor* Cursor, const std::u16string& Filter, bool CaseInsensitive,
                                       bool PartialKey) {
    // The cursor and flags are set before the grammar runs, because ParseFilter reads them from
    // the expression.
    LCursor = Cursor;
    FCaseInsensitive = CaseInsensitive;
    FPartialKey = PartialKey;
    TVOZExpressionGrammar* grammar = Grammar().load();
    if (grammar == nullptr) {
        // Without a grammar, a blank filter raises 30119, the same error the grammar gives for a
        // text without a command; any other text raises 30200.
        if (IsBlank(Filter)) throw EVOZException(err::E30119);
        // A filter that cannot be read must not let every record through.
        throw EVOZException(err::E30200);
    }
    grammar->ParseFilter(*this, Filter);
}

bool TVOZSQLExpression::ParseForDefaultValueExpression(const std::u16string& DefaultValue) {
    TVOZExpressionGrammar* grammar = Grammar().load();
    if (grammar == nullptr) return false;
    // Any failure in the grammar answers false, so the caller treats the text as no expression.
    try {
        return grammar->ParseDefaultValue(*this, DefaultValue);
    } catch (...) {
        return false;
    }
}

void TVOZSQLExpression::ParseForLocate(TVOZCursor* Cursor, const std::u16string& FieldNames,
                                       const rtl::Variant& KeyValues, bool CaseInsensitive, bool PartialKey) {
    Clear();
    LCursor = Cursor;
    // A Locate condition is built with two-valued logic.
    F3ValueLogic = false;
    const std::vector<std::string> names = FillFieldNames(rtl::WideToCp1256(FieldNames));
    const bool isArray = KeyValues.IsArray();
    const size_t valueCount = isArray ? KeyValues.ArrayItems().size() : 1;
    // An empty list of names still counts as one name, as one empty piece.
    const size_t nameCount = std::max<size_t>(names.size(), 1);
    // Names and values must pair one to one. For example, two names with a single value that is
    // not an array raise 30112 with 2 and 1.
    if (nameCount != valueCount)
        throw EVOZException::Fmt(err::E30112, static_cast<int32_t>(nameCount), static_cast<int32_t>(valueCount));

    std::vector<TVOZExprNodePtr> comparisons;
    for (size_t i = 0; i < nameCount; ++i) {
        const std::string name = i < names.size() ? names[i] : std::string();
        auto field = std::make_unique<TVOZExprNodeField>(Cursor, name, "");
        auto constant = std::make_unique<TVOZExprNodeConst>();
        const rtl::Variant& value = isArray ? KeyValues.ArrayItems()[i] : KeyValues;
        const TVOZBaseFieldType columnType = field->BaseFieldType();
        const bool isNumber = value.VarType() == rtl::varInteger || value.VarType() == rtl::varDouble;
        if (isNumber && (columnType == bftDate || columnType == bftTime || columnType == bftDateTime)) {
            // A number for a date column counts days from 1899-12-30.
            constant->Value().Clear(bftDateTime);
            constant->Value().SetDataAsTDateTime(value.VarType() == rtl::varInteger
                                                     ? static_cast<double>(value.AsInt64())
                                                     : value.AsDouble());
        } else {
            constant->Value().SetDataAsVariant(value);
        }
        comparisons.push_back(std::make_unique<TVOZExprNodeComparison>(doEQ, std::move(field), std::move(constant),
                                                                       false, CaseInsensitive, PartialKey));
    }
    // An array of values gives an AND of the comparisons, even for a single item; a single plain
    // value makes its comparison the root.
    if (isArray) {
        auto andNode = std::make_unique<TVOZExprNodeBoolean>(doAND, false, false, u"");
        for (auto& c : comparisons) andNode->AddChild(std::move(c));
        FRootExprNode = std::move(andNode);
    } else {
        FRootExprNode = std::move(comparisons.front());
    }
    FRootExprNode->PatchWideStrings();
}

void TVOZSQLExpression::ParseForIsAnyRecordMatchCondition(TVOZCursor* Cursor, const std::u16string& FieldName,
                                                          TVOZDataOperator Operator, const TVOZVariant& Value) {
    Clear();
    LCursor = Cursor;
    F3ValueLogic = false;
    auto field = std::make_unique<TVOZExprNodeField>(Cursor, rtl::WideToCp1256(FieldName), "");
    auto constant = std::make_unique<TVOZExprNodeConst>(Value);
    FRootExprNode = std::make_unique<TVOZExprNodeComparison>(Operator, std::move(field), std::move(constant), false,
                                                             false, false);
    FRootExprNode->PatchWideStrings();
}

// ---------------------------------------------------------------------------
// Binding and evaluation

void TVOZSQLExpression::AssignCursor(TVOZCursor* Cursor, void* ParentQueryAO, TVOZCursor* ParentCursor) {
    // A tree without a root has nothing to bind.
    if (!FRootExprNode) return;
    // Only a binding to a cursor alone, with no enclosing query, is noted and reused. While the
    // note holds, Rebind re-points the columns and skips the full walk.
    const bool alone = !ParentQueryAO && !ParentCursor;
    if (alone && BindingHolds(Cursor)) {
        Rebind(Cursor);
        return;
    }
    // The note is dropped before the full walk, so a walk that fails leaves no stale note behind.
    // It is noted again only after the walk and PatchWideStrings have finished.
    FBinding.Valid = false;
    FRootExprNode->AssignCursor(Cursor, static_cast<TVOZAO*>(ParentQueryAO), ParentCursor);
    FRootExprNode->PatchWideStrings();
    if (alone) NoteBinding(Cursor);
}

void TVOZSQLExpression::AssignAO(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    if (!FRootExprNode) return;
    FRootExprNode->AssignAO(AO, ParentQueryAO, ParentCursor);
    FRootExprNode->PatchWideStrings();
}

void TVOZSQLExpression::AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields) {
    if (FRootExprNode) FRootExprNode->AssignCursorBuffer(Buffer, ApplyToParentQueryFields);
}

TVOZVariant* TVOZSQLExpression::GetValue(bool TrueFalseNullLogic) {
    if (!FRootExprNode) return nullptr;
    TVOZVariant& value = FRootExprNode->GetDataValue();
    // With TrueFalseNullLogic false, a NULL result is rewritten to false in the root's own value
    // box, so later reads of that node also see false until it is evaluated again.
    if (value.IsNull() && !TrueFalseNullLogic) {
        value.Clear(bftLogical);
        value.SetDataAsBoolean(false);
    }
    return &value;
}

bool TVOZSQLExpression::GetResult() {
    TVOZVariant* value = GetValue(false);
    // An empty expression has no result: it raises 30110 and does not answer false.
    if (value == nullptr) throw EVOZException(err::E30110);
    return value->GetDataAsBoolean();
}

bool TVOZSQLExpression::IsEmpty() const {
    if (!FRootExprNode) return true;
    // Asked for every row a filter tests: the cheap question first.
    return FRootExprNode->ChildCount() == 0 && AsBooleanNode(FRootExprNode.get());
}

TVOZAdvancedFieldType TVOZSQLExpression::GetDataType() {
    return FRootExprNode ? FRootExprNode->GetDataType() : aftUnknown;
}

int32_t TVOZSQLExpression::GetDataSize() { return FRootExprNode ? FRootExprNode->GetDataSize() : 0; }

int32_t TVOZSQLExpression::GetPrecision() { return FRootExprNode ? FRootExprNode->GetPrecision() : 0; }

bool TVOZSQLExpression::IsField() const { return AsFieldNode(FRootExprNode.get()); }

bool TVOZSQLExpression::IsFieldsExpression() const {
    if (!FRootExprNode) return false;
    if (IsField()) return true;
    // Only the root and its direct children are looked at. In ABS(a)+1, the column a sits under
    // ABS and is not seen.
    for (int32_t i = 0; i < FRootExprNode->ChildCount(); ++i)
        if (AsFieldNode(FRootExprNode->Child(i))) return true;
    return false;
}

void TVOZSQLExpression::GetFieldInfo(std::string& TableName, std::string& FieldName) const {
    const auto* field = AsFieldNode(FRootExprNode.get());
    if (!field) throw EVOZException(err::E30198);
    TableName = field->TableName();
    FieldName = field->FieldName();
}

bool TVOZSQLExpression::IsAggregated() { return FRootExprNode && FRootExprNode->IsAggregated(); }

bool TVOZSQLExpression::IsAggregatedCountAll() { return FRootExprNode && FRootExprNode->IsAggregatedCountAll(); }

void TVOZSQLExpression::Init() {
    if (FRootExprNode) FRootExprNode->Init();
}

void TVOZSQLExpression::Accumulate() {
    if (FRootExprNode) FRootExprNode->Accumulate();
}

void TVOZSQLExpression::SetCountAll(int64_t RecordCount) {
    if (FRootExprNode) FRootExprNode->SetCountAll(RecordCount);
}

bool TVOZSQLExpression::CanBeUsedInGroupBy(const std::string& GroupByFields) {
    return !FRootExprNode || FRootExprNode->CanBeUsedInGroupBy(GroupByFields);
}

// ---------------------------------------------------------------------------
// The tree

void TVOZSQLExpression::MoveAndNodesToRoot() {
    // Only a root AND list is flattened; an AND under an OR or any other operator stays where it
    // is.
    if (!IsAndNode(FRootExprNode.get())) return;
    TVOZExprNode* root = FRootExprNode.get();
    int32_t i = 0;
    while (i < root->ChildCount()) {
        if (!IsAndNode(root->Child(i))) {
            ++i;
            continue;
        }
        // The members of each nested AND move to the end of the root list, in order. Nested ANDs
        // among them are flattened when the walk reaches them, since the loop reads ChildCount
        // again each time. For example, AND(a, AND(b, c), d) becomes AND(a, d, b, c).
        TVOZExprNodePtr nested = root->ExtractChild(i);
        while (nested->ChildCount() > 0) root->AddChild(nested->ExtractChild(0));
        // The walk goes on at i: the next member moved up into its place.
    }
}

void TVOZSQLExpression::AddNode(TVOZExprNodePtr Node) {
    if (!Node) return;
    if (FRootExprNode)
        FRootExprNode->AddChild(std::move(Node));
    else
        FRootExprNode = std::move(Node);
}

void TVOZSQLExpression::AddAndMoveNodesFromExpression(TVOZSQLExpression& Expr) {
    // Merging an expression into itself would move its root into itself, so it does nothing.
    if (&Expr == this) return;
    TVOZExprNodePtr other = Expr.ExtractRoot();
    // Clear also frees any nodes Expr had lent out to a scan.
    Expr.Clear();
    if (!other) return;
    if (!FRootExprNode) {
        FRootExprNode = std::move(other);
        return;
    }
    // A root that is not an AND list becomes the first child of a new AND, so the other tree joins
    // it as a sibling. For example, a=1 merged with b=2 gives AND(a=1, b=2), and the tree is
    // flattened when the other root was an AND too.
    if (!IsAndNode(FRootExprNode.get())) {
        auto andNode = std::make_unique<TVOZExprNodeBoolean>(doAND, std::move(FRootExprNode), false, false);
        FRootExprNode = std::move(andNode);
    }
    FRootExprNode->AddChild(std::move(other));
    MoveAndNodesToRoot();
}

// ---------------------------------------------------------------------------
// Services for the storage engine

bool SQLIsNonConstantExpression(const TVOZVariant& Value) {
    try {
        // Only a non-empty text can be an expression; NULL, other types and an empty text answer
        // false before any parse.
        if (!Value.IsStringDataType() || Value.IsNull() || Value.GetDataAsAnsiString().empty()) return false;
        const std::u16string text = Value.GetDataAsWideString();
        TVOZSQLExpression expression;
        // A text that does not parse as one value expression, or that names a column, is not a
        // computed default.
        if (!expression.ParseForDefaultValueExpression(text) || expression.IsFieldsExpression()) return false;
        TVOZVariant* result = expression.GetValue(true);
        // The value is compared with the text itself. '5' evaluates to 5, whose text is the same,
        // so the answer is false; '2+3' gives 5, so the answer is true.
        return result != nullptr && result->GetDataAsWideString() != text;
    } catch (...) {
        return false;
    }
}

TVOZExpressionServices SQLExpressionServices() {
    TVOZExpressionServices services;
    // Each call makes a new, empty, three-valued expression owned by the caller through the
    // storage engine's base type.
    services.CreateExpression = [] { return std::unique_ptr<TVOZExpression>(new TVOZSQLExpression()); };
    services.IsNonConstantExpression = SQLIsNonConstantExpression;
    return services;
}

}  // namespace voz
