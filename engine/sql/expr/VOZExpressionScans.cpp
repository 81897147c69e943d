// The expression's index scan operations: offering its conjuncts as index
// scan conditions (and the key that tells when those stand, and refilling
// kept ones with the conjuncts' values of now), lengthening a multi-column
// condition, taking the chosen conjuncts out for the span of a scan and
// back again, and offering an IN list or an OR of ranges as a union of
// ranges.
//
// The condition numbers of a scan are whatever the search-condition list
// counts to: they are compared as plain integers, never collected into a
// set of fixed width (a number past such a set's end would alias a small
// one and detach a node twice). A node taken out is kept in the side list
// until it is given back, and a node given back twice, or one that was
// never taken out, is not put into the tree again.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/btree/VOZScanConditions.h"

namespace voz {

namespace {

bool IsIndexableNode(const TVOZExprNode* Node) {
    if (!Node) return false;
    if (Node->AsComparison()) return true;
    return Node->AsBoolean() &&
           (Node->Operator() == doISNULL || Node->Operator() == doISNOTNULL);
}

bool IsAndList(const TVOZExprNode* Node) {
    return Node && Node->AsBoolean() && Node->Operator() == doAND;
}

// Every conjunct of a filter (the filter itself when it is no AND list)
// with every index it serves, by a comparison's test in two parts (its
// nodes and index, then its value) or any other conjunct's as a whole;
// Visit(node, comparison, index number, index, the cursor the comparison's
// column reads) answers false to stop, and so does this then.
template <class F>
bool VisitServingPairs(TVOZExprNode* Root, const TVOZIndexDefs& IndexDefs, int32_t SessionID, F&& Visit) {
    const bool andList = IsAndList(Root);
    const int32_t count = andList ? Root->ChildCount() : 1;
    for (int32_t c = 0; c < count; ++c) {
        TVOZExprNode* node = andList ? Root->Child(c) : Root;
        if (!node || !IsIndexableNode(node)) continue;
        TVOZExprNodeComparison* comparison = node->AsComparison();
        for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
            const TVOZIndexDef* indexDef = IndexDefs.GetIndexDef(i);
            if (!indexDef) continue;
            TVOZCursor* boundTo = nullptr;
            const bool serves = comparison ? comparison->IndexServes(*indexDef, SessionID, boundTo)
                                           : node->CanUseIndex(0, scNone, *indexDef, SessionID);
            assert((serves && (!comparison || comparison->ValueServes())) ==
                       node->CanUseIndex(0, scNone, *indexDef, SessionID) &&
                   "a comparison's index test in two parts answers unlike the whole");
            if (serves && !Visit(node, comparison, i, *indexDef, boundTo)) return false;
        }
    }
    return true;
}

}  // namespace

void TVOZSQLExpression::TryCreateIndexScanConditionsFromNode(TVOZExprNode* Node, const TVOZIndexDefs& IndexDefs,
                                                             TVOZScanSearchConditionArray& ScanConditions,
                                                             int32_t SessionID) {
    for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
        const auto* indexDef = dynamic_cast<const TVOZIndexDef*>(IndexDefs.GetDef(i));
        if (indexDef && Node->CanUseIndex(0, scNone, *indexDef, SessionID))
            Node->AddAsIndexScanCondition(ScanConditions, *indexDef, this);
    }
}

void TVOZSQLExpression::CreateIndexScanConditions(const TVOZIndexDefs& IndexDefs,
                                                  TVOZScanSearchConditionArray& ScanConditions, int32_t SessionID) {
    TVOZExprNode* root = FRootExprNode.get();
    if (!root) return;
    if (IsIndexableNode(root)) {
        TryCreateIndexScanConditionsFromNode(root, IndexDefs, ScanConditions, SessionID);
    } else if (IsAndList(root)) {
        for (int32_t i = 0; i < root->ChildCount(); ++i)
            if (IsIndexableNode(root->Child(i)))
                TryCreateIndexScanConditionsFromNode(root->Child(i), IndexDefs, ScanConditions, SessionID);
    }
}

namespace {

// Room for Bytes more, out of the way of the look-ups whose key has it.
[[gnu::noinline, gnu::cold]] void GrowKey(std::vector<uint8_t>& Key, size_t Bytes) { Key.reserve(Key.size() + Bytes); }

template <typename T>
void Put(std::vector<uint8_t>& Key, const T& Value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Value);
    Key.insert(Key.end(), bytes, bytes + sizeof Value);
}

// A node and all below it: each node's address and operator, a column's
// binding and a value's type, null flag and bytes -- what deciding whether
// a conjunct serves an index, and the key it gives, reads of it. A value's
// bytes go to Values (which may be Key itself): the refill of conditions
// made from the conjunct reads them afresh. A missing child is written as
// the null address it is. The columns and constants met go to Parts, in
// the order they were written.
void PutSubtree(std::vector<uint8_t>& Key, std::vector<uint8_t>& Values, TVOZExprNode* Node,
                std::vector<TVOZExprNode*>& Parts) {
    Put(Key, Node);
    if (!Node) return;
    Put(Key, Node->Operator());
    if (const TVOZExprNodeField* field = Node->AsField()) {
        Put(Key, field->Cursor());
        Put(Key, field->FieldNo());
        Parts.push_back(Node);
    } else if (TVOZExprNodeConst* constant = Node->AsConst()) {
        const TVOZVariant& value = constant->GetDataValue();
        Put(Key, value.DataType());
        const bool null = value.IsNull();
        Put(Key, null);
        if (!null) {
            Put(Values, value.DataSize());
            const auto* bytes = static_cast<const uint8_t*>(value.pData());
            Values.insert(Values.end(), bytes, bytes + value.DataSize());
        }
        Parts.push_back(Node);
    }
    Put(Key, Node->ChildCount());
    for (int32_t i = 0; i < Node->ChildCount(); ++i) PutSubtree(Key, Values, Node->Child(i), Parts);
}

}  // namespace

void TVOZSQLExpression::PutScanConditionsBody(std::vector<uint8_t>& Shape, std::vector<uint8_t>& Values,
                                              std::vector<TVOZExprNode*>& Parts) {
    TVOZExprNode* root = FRootExprNode.get();
    // The conjuncts CreateIndexScanConditions looks at, in its order; a
    // conjunct it passes over gives no condition whatever it holds.
    if (root && IsIndexableNode(root)) {
        PutSubtree(Shape, Values, root, Parts);
    } else if (root && IsAndList(root)) {
        Put(Shape, root->Operator());
        Put(Shape, root->ChildCount());
        for (int32_t i = 0; i < root->ChildCount(); ++i) {
            TVOZExprNode* child = root->Child(i);
            if (child && IsIndexableNode(child))
                PutSubtree(Shape, Values, child, Parts);
            else
                Put(Shape, child);
        }
    }
}

bool TVOZSQLExpression::KeyBodyHolds() {
    const TKeyBody& body = FKeyBody;
    if (!body.Valid || body.Root != FRootExprNode.get() || body.ShapeChanges != TVOZExprNode::ShapeChanges() ||
        !FExtractedNodes.empty())
        return false;
    const TVOZExprNode* root = FRootExprNode.get();
    const size_t conjuncts = IsAndList(root) ? static_cast<size_t>(root->ChildCount()) : 0;
    if (conjuncts != body.Conjuncts.size()) return false;
    for (size_t i = 0; i < conjuncts; ++i)
        if (root->Child(static_cast<int32_t>(i)) != body.Conjuncts[i]) return false;
    // What the body wrote of each column's binding and each value's type.
    for (const TKeyBody::TPart& part : body.Parts) {
        if (part.Field) {
            if (part.Field->Cursor() != part.Cursor || part.Field->FieldNo() != part.FieldNo) return false;
        } else {
            const TVOZVariant& value = part.Constant->Value();
            if (value.DataType() != part.DataType || value.IsNull() != part.Null) return false;
        }
    }
    return true;
}

void TVOZSQLExpression::PutScanConditionsKey(std::vector<uint8_t>& Shape, std::vector<uint8_t>& Values) {
    TVOZExprNode* root = FRootExprNode.get();
    // Room for a few conjuncts at once: the key is made at every look-up,
    // and grown a node at a time it was moved at nearly every one.
    // Asked only when short of it: a kept key's room is there already.
    if (Shape.capacity() - Shape.size() < 256) [[unlikely]]
        GrowKey(Shape, 256);
    if (Values.capacity() - Values.size() < 64) [[unlikely]]
        GrowKey(Values, 64);
    const size_t start = Shape.size();
    Put(Shape, this);
    Put(Shape, root);
    Put(Shape, FExtractedNodes.size());
    TKeyBody& body = FKeyBody;
    // A key with the values in its own bytes (AppendScanConditionsKey)
    // holds them amid the shape: it is written whole every time.
    const bool apart = &Shape != &Values;
    const bool keptBody = apart && KeyBodyHolds();
    if (keptBody) {
        // The tree and its bindings as the body was written under: its
        // bytes stand, the values are written anew.
        [[maybe_unused]] const size_t bodyStart = Shape.size();
        [[maybe_unused]] const size_t valuesStart = Values.size();
        Shape.insert(Shape.end(), body.Bytes.begin(), body.Bytes.end());
        for (const TKeyBody::TPart& part : body.Parts) {
            if (!part.Constant) continue;
            const TVOZVariant& value = part.Constant->GetDataValue();
            if (value.IsNull()) continue;
            Put(Values, value.DataSize());
            const auto* bytes = static_cast<const uint8_t*>(value.pData());
            Values.insert(Values.end(), bytes, bytes + value.DataSize());
        }
#ifndef NDEBUG
        std::vector<uint8_t> shape, values;
        std::vector<TVOZExprNode*> parts;
        PutScanConditionsBody(shape, values, parts);
        assert(std::equal(shape.begin(), shape.end(), Shape.begin() + static_cast<std::ptrdiff_t>(bodyStart),
                          Shape.end()) &&
               std::equal(values.begin(), values.end(), Values.begin() + static_cast<std::ptrdiff_t>(valuesStart),
                          Values.end()) &&
               "a kept scan key body differs from a fresh one");
#endif
    } else {
        const size_t bodyStart = Shape.size();
        std::vector<TVOZExprNode*> parts;
        PutScanConditionsBody(Shape, Values, parts);
        body.Valid = apart && FExtractedNodes.empty();
        body.Root = root;
        body.ShapeChanges = TVOZExprNode::ShapeChanges();
        body.Conjuncts.clear();
        if (IsAndList(root))
            for (int32_t i = 0; i < root->ChildCount(); ++i) body.Conjuncts.push_back(root->Child(i));
        body.Bytes.assign(Shape.begin() + static_cast<std::ptrdiff_t>(bodyStart), Shape.end());
        ++body.Writes;
        body.Parts.clear();
        for (TVOZExprNode* node : parts) {
            TKeyBody::TPart& part = body.Parts.emplace_back();
            part.Field = node->AsField();
            part.Constant = node->AsConst();
            if (const TVOZExprNodeField* field = part.Field) {
                part.Cursor = field->Cursor();
                part.FieldNo = field->FieldNo();
            } else {
                const TVOZVariant& value = node->Value();
                part.DataType = value.DataType();
                part.Null = value.IsNull();
            }
        }
    }
    // The shape a refill of the conditions made under it finds them by
    // (that refill only: the next one comes after a key of its own).
    const auto shapeBegin = Shape.begin() + static_cast<std::ptrdiff_t>(start);
    if (keptBody && FScanShapeBodyWrites == body.Writes) {
        // This object, the body's root, no nodes taken out and the body's
        // bytes: what the shape was made of last time.
        assert(std::equal(shapeBegin, Shape.end(), FScanShape.begin(), FScanShape.end()) &&
               "a shape made again from the same kept body is the shape made last");
    } else {
        if (!std::equal(shapeBegin, Shape.end(), FScanShape.begin(), FScanShape.end())) {
            FScanShape.assign(shapeBegin, Shape.end());
            ++FScanShapeStamp;
        }
        FScanShapeBodyWrites = keptBody ? body.Writes : NoKeptBody;
    }
    FScanShapeNew = true;
}

bool TVOZSQLExpression::AppendScanConditionsKey(std::vector<uint8_t>& Key) {
    PutScanConditionsKey(Key, Key);
    return true;
}

bool TVOZSQLExpression::AppendScanConditionsKeyParts(std::vector<uint8_t>& Shape, std::vector<uint8_t>& Values) {
    Values.clear();
    PutScanConditionsKey(Shape, Values);
    return true;
}

bool TVOZSQLExpression::ScanConditionsKeyPartsAre(const uint8_t*& Shape, const uint8_t* ShapeEnd,
                                                  const uint8_t*& Values, const uint8_t* ValuesEnd) {
    // The bytes PutScanConditionsKey writes under a body that stands, in
    // its order, each compared where it would go.
    if (!KeyBodyHolds()) return false;
    const auto next = [](const uint8_t*& At, const uint8_t* End, const void* Bytes, size_t Count) {
        if (static_cast<size_t>(End - At) < Count || (Count > 0 && std::memcmp(At, Bytes, Count) != 0)) return false;
        At += Count;
        return true;
    };
    // The three words that head the key, asked as one piece.
    struct THead {
        const TVOZSQLExpression* Self;
        const TVOZExprNode* Root;
        size_t Extracted;
    };
    static_assert(sizeof(THead) == 2 * sizeof(void*) + sizeof(size_t), "the key's head has no padding");
    const THead head{this, FRootExprNode.get(), FExtractedNodes.size()};
    const std::vector<uint8_t>& body = FKeyBody.Bytes;
    if (!next(Shape, ShapeEnd, &head, sizeof head) || !next(Shape, ShapeEnd, body.data(), body.size())) return false;
    for (const TKeyBody::TPart& part : FKeyBody.Parts) {
        if (!part.Constant) continue;
        const TVOZVariant& value = part.Constant->GetDataValue();
        if (value.IsNull()) continue;
        const auto size = value.DataSize();
        if (!next(Values, ValuesEnd, &size, sizeof size) ||
            !next(Values, ValuesEnd, value.pData(), static_cast<size_t>(size)))
            return false;
    }
    return true;
}

bool TVOZSQLExpression::DrawnFrom(const TVOZScanSearchCondition* Item, const TVOZIndexDef& IndexDef,
                                  const TVOZExprNode* Node) const {
    return Item && !Item->Expression && Item->IndexID == IndexDef.ObjectID() && Item->ParentExpressions.size() == 1 &&
           Item->ParentExpressions[0] == this && Item->ParentExpressionNodes.size() == 1 &&
           Item->ParentExpressionNodes[0] == Node;
}

bool TVOZSQLExpression::RefillPair(TVOZExprNode* Node, TVOZExprNodeComparison* Comparison,
                                   const TVOZIndexDef& IndexDef, TVOZScanSearchConditionArray& Conditions,
                                   TRefillPair* Pair) {
    // Every (conjunct, index) pair CreateIndexScanConditions would make a
    // condition of must have its condition among those kept.
    if (!Comparison || IndexDef.GetColumnCount() != 1) return false;
    const auto kept = std::find_if(Conditions.Items.begin(), Conditions.Items.end(),
                                   [&](const auto& item) { return DrawnFrom(item.get(), IndexDef, Node); });
    TVOZExprNodeComparison::TKeyRefill noted;
    if (kept == Conditions.Items.end() || (*kept)->KeyFieldCount != 1 ||
        !Comparison->RefillIndexScanCondition(**kept, IndexDef, noted))
        return false;
    if (Pair) {
        Pair->Target = kept->get();
        Pair->TargetAt = static_cast<size_t>(kept - Conditions.Items.begin());
        Pair->Noted = noted;
    }
    return true;
}

bool TVOZSQLExpression::RefillNotedPair(TRefillPair& Pair, const TVOZIndexDef& IndexDef,
                                        TVOZScanSearchConditionArray& Conditions) {
    auto& items = Conditions.Items;
    // The very condition the last refill wrote, at its place, still drawn
    // from the pair's conjunct alone: the walk's stamps tell the rest of
    // what RefillPair would ask of it.
    if (Pair.Comparison && Pair.Target && Pair.TargetAt < items.size() && items[Pair.TargetAt].get() == Pair.Target &&
        IndexDef.GetColumnCount() == 1 && DrawnFrom(Pair.Target, IndexDef, Pair.Node)) {
        assert(std::find_if(items.begin(), items.end(),
                            [&](const auto& item) { return DrawnFrom(item.get(), IndexDef, Pair.Node); }) -
                       items.begin() ==
                   static_cast<std::ptrdiff_t>(Pair.TargetAt) &&
               "a noted condition of a pair is not the first one drawn from it");
        if (Pair.Comparison->RefillNotedIndexScanCondition(*items[Pair.TargetAt], Pair.Noted, IndexDef)) return true;
    }
    Pair.Target = nullptr;
    return RefillPair(Pair.Node, Pair.Comparison, IndexDef, Conditions, &Pair);
}

bool TVOZSQLExpression::RefillWalkHolds(const TVOZIndexDefs& IndexDefs, int32_t SessionID) const {
    const TRefillWalk& walk = FRefillWalk;
    // The shape is the tree's as it is only right after its key was made;
    // it names the cursor the walk's stamp is asked of.
    if (!walk.Valid || !FScanShapeNew || walk.Root != FRootExprNode.get() ||
        walk.ShapeChanges != TVOZExprNode::ShapeChanges() || walk.IndexDefs != &IndexDefs || walk.SessionID != SessionID ||
        walk.Indexes.size() != static_cast<size_t>(IndexDefs.Count()) || walk.ShapeStamp != FScanShapeStamp ||
        walk.Cursor->TableDefinitionsStamp() != walk.DefinitionsStamp)
        return false;
    // The stamp moves with every change of the shape's bytes.
    assert(walk.Shape == FScanShape && "a walk noted under the shape's stamp was noted under its bytes");
    for (size_t i = 0; i < walk.Indexes.size(); ++i) {
        const TVOZIndexDef* def = IndexDefs.GetIndexDef(static_cast<int32_t>(i));
        if (def != walk.Indexes[i].first || !def || def->ObjectID() != walk.Indexes[i].second) return false;
    }
    return true;
}

bool TVOZSQLExpression::RefillByFreshWalk(const TVOZIndexDefs& IndexDefs, TVOZScanSearchConditionArray& Conditions,
                                          int32_t SessionID, size_t Drawn) {
    TRefillWalk& walk = FRefillWalk;
    walk.Valid = false;
    walk.Pairs.clear();
    walk.Cursor = nullptr;
    size_t refilled = 0;
    bool severalCursors = false;
    const bool visited = VisitServingPairs(
        FRootExprNode.get(), IndexDefs, SessionID,
        [&](TVOZExprNode* node, TVOZExprNodeComparison* comparison, int32_t i, const TVOZIndexDef& indexDef,
            TVOZCursor* boundTo) {
            TRefillPair& pair = walk.Pairs.emplace_back();
            pair.Node = node;
            pair.Comparison = comparison;
            pair.Index = i;
            pair.AskValue = !comparison || comparison->ValueDecides();
            // One cursor's definitions stamp stands for the walk: pairs on
            // columns of two cursors are refilled, but never kept.
            if (!walk.Cursor) walk.Cursor = boundTo;
            if (boundTo && boundTo != walk.Cursor) severalCursors = true;
            if (comparison && !comparison->ValueServes()) return true;
            if (!RefillPair(node, comparison, indexDef, Conditions, &pair)) return false;
            ++refilled;
            return true;
        });
    if (!visited) return false;
    if (refilled != Drawn) return false;
    // Noted for the next refill where a compared column's table can tell
    // its definitions.
    walk.DefinitionsStamp = walk.Cursor && !severalCursors ? walk.Cursor->TableDefinitionsStamp() : 0;
    if (walk.DefinitionsStamp == 0) return true;
    walk.Root = FRootExprNode.get();
    walk.ShapeChanges = TVOZExprNode::ShapeChanges();
    walk.Shape = FScanShape;
    walk.ShapeStamp = FScanShapeStamp;
    walk.IndexDefs = &IndexDefs;
    walk.Indexes.clear();
    for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
        const TVOZIndexDef* def = IndexDefs.GetIndexDef(i);
        walk.Indexes.emplace_back(def, def ? def->ObjectID() : 0);
    }
    walk.SessionID = SessionID;
    walk.Valid = true;
    return true;
}

bool TVOZSQLExpression::RefillIndexScanConditions(const TVOZIndexDefs& IndexDefs,
                                                  TVOZScanSearchConditionArray& Conditions, int32_t SessionID) {
    TVOZExprNode* root = FRootExprNode.get();
    if (!root || !FExtractedNodes.empty()) return false;
    if (!IsAndList(root) && !IsIndexableNode(root)) return false;
    size_t drawn = 0;
    for (const auto& item : Conditions.Items)
        if (item && std::find(item->ParentExpressions.begin(), item->ParentExpressions.end(), this) !=
                        item->ParentExpressions.end())
            ++drawn;
    const bool holds = RefillWalkHolds(IndexDefs, SessionID);
    const bool shapeNew = FScanShapeNew;
    FScanShapeNew = false;
    if (!holds) {
        // A walk is noted only under a shape that is the tree's now.
        const bool refilled = RefillByFreshWalk(IndexDefs, Conditions, SessionID, drawn);
        FRefillWalk.Valid = FRefillWalk.Valid && shapeNew;
        return refilled;
    }
#ifndef NDEBUG
    // The walk's pairs are every pair whose nodes and index serve now.
    {
        size_t at = 0;
        VisitServingPairs(root, IndexDefs, SessionID,
                          [&](TVOZExprNode* node, TVOZExprNodeComparison*, int32_t i, const TVOZIndexDef&, TVOZCursor*) {
                              assert(at < FRefillWalk.Pairs.size() && FRefillWalk.Pairs[at].Node == node &&
                                     FRefillWalk.Pairs[at].Index == i &&
                                     "a kept refill walk misses a pair that serves now");
                              ++at;
                              return true;
                          });
        assert(at == FRefillWalk.Pairs.size() && "a kept refill walk holds a pair that serves no more");
    }
#endif
    // The same pairs serve as at the walk: only their values are asked.
    size_t refilled = 0;
    for (TRefillPair& pair : FRefillWalk.Pairs) {
        const TVOZIndexDef& indexDef = *IndexDefs.GetIndexDef(pair.Index);
        assert((pair.AskValue || pair.Comparison->ValueServes()) && "a value the walk found serving does not");
        if (pair.Comparison && pair.AskValue && !pair.Comparison->ValueServes()) continue;
        if (!RefillNotedPair(pair, indexDef, Conditions)) return false;
        ++refilled;
    }
    return refilled == drawn;
}

bool TVOZSQLExpression::ExtendMultiFieldIndexConditionFromNode(TVOZExprNode* Node,
                                                               TVOZScanSearchCondition& ScanCondition,
                                                               const TVOZIndexDef& IndexDef) {
    if (ScanCondition.KeyFieldCount >= IndexDef.GetColumnCount()) return false;
    // A node already in the key would fill a second column with itself.
    const auto& nodes = ScanCondition.ParentExpressionNodes;
    if (std::find(nodes.begin(), nodes.end(), Node) != nodes.end()) return false;
    if (!Node->CanUseIndex(ScanCondition.KeyFieldCount, ScanCondition.Condition, IndexDef, -1)) return false;
    Node->ExtendIndexScanCondition(ScanCondition, IndexDef, this);
    return true;
}

bool TVOZSQLExpression::ExtendMultiFieldIndexCondition(TVOZScanSearchCondition& ScanCondition,
                                                       const TVOZIndexDef& IndexDef) {
    TVOZExprNode* root = FRootExprNode.get();
    if (!root) return false;
    if (IsIndexableNode(root)) return ExtendMultiFieldIndexConditionFromNode(root, ScanCondition, IndexDef);
    if (!IsAndList(root)) return false;
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        if (IsIndexableNode(root->Child(i)) &&
            ExtendMultiFieldIndexConditionFromNode(root->Child(i), ScanCondition, IndexDef))
            return true;
    return false;
}

void TVOZSQLExpression::DetachNode(TVOZExprNode* Node) {
    if (Node == nullptr) return;
    if (FRootExprNode.get() == Node) {
        FExtractedNodes.push_back(std::move(FRootExprNode));
        return;
    }
    if (!FRootExprNode) return;
    // Lent: the node stays this expression's until it is given back.
    TVOZExprNodePtr taken = FRootExprNode->LendChild(Node);
    if (taken) FExtractedNodes.push_back(std::move(taken));
}

void TVOZSQLExpression::RemoveExtractedNodes(const TVOZScanSearchConditionArray& ScanConditions,
                                             int32_t ScanConditionNo, int32_t ScanEndConditionNo) {
    // The side list only grows by nodes found in the tree, so room for all
    // of them first keeps every move below from failing halfway.
    FExtractedNodes.reserve(FExtractedNodes.size() + (FRootExprNode ? FRootExprNode->ChildCount() + 1 : 0));
    for (int32_t i = 0; i < ScanConditions.Count(); ++i) {
        if (i != ScanConditionNo && i != ScanEndConditionNo) continue;
        const TVOZScanSearchCondition* condition = ScanConditions.Items[static_cast<size_t>(i)].get();
        if (!condition) continue;
        const size_t n = std::min(condition->ParentExpressions.size(), condition->ParentExpressionNodes.size());
        for (size_t j = 0; j < n; ++j) {
            if (condition->ParentExpressions[j] != this) continue;
            // This expression names only nodes of its own tree.
            auto* node = static_cast<TVOZExprNode*>(condition->ParentExpressionNodes[j]);
            assert(node == dynamic_cast<TVOZExprNode*>(condition->ParentExpressionNodes[j]) &&
                   "a scan condition names another kind of node of this expression");
            DetachNode(node);
        }
    }
}

bool TVOZSQLExpression::IsEmptyWithout(const TVOZScanSearchConditionArray& ScanConditions, int32_t ScanConditionNo,
                                       int32_t ScanEndConditionNo) {
    if (!FRootExprNode) return true;
    // RemoveExtractedNodes takes out the root, or children of the root.
    const auto taken = [&](const TVOZExprNode* Node) {
        for (const int32_t no : {ScanConditionNo, ScanEndConditionNo}) {
            if (no < 0 || no >= ScanConditions.Count()) continue;
            const TVOZScanSearchCondition* condition = ScanConditions.Items[static_cast<size_t>(no)].get();
            if (!condition) continue;
            const size_t n = std::min(condition->ParentExpressions.size(), condition->ParentExpressionNodes.size());
            for (size_t j = 0; j < n; ++j)
                if (condition->ParentExpressions[j] == this && condition->ParentExpressionNodes[j] == Node) return true;
        }
        return false;
    };
    if (taken(FRootExprNode.get())) return true;
    if (!AsBooleanNode(FRootExprNode.get())) return false;
    for (int32_t i = 0; i < FRootExprNode->ChildCount(); ++i)
        if (!taken(FRootExprNode->Child(i))) return false;
    return true;
}

void TVOZSQLExpression::AddNode(TVOZExpressionNode* Node) {
    auto it = std::find_if(FExtractedNodes.begin(), FExtractedNodes.end(),
                           [Node](const TVOZExprNodePtr& p) { return p.get() == Node; });
    if (it == FExtractedNodes.end()) return;
    TVOZExprNodePtr node = std::move(*it);
    FExtractedNodes.erase(it);
    // Back where the scan took it from: the root, or a child of the root.
    if (FRootExprNode)
        FRootExprNode->TakeBackChild(std::move(node));
    else
        FRootExprNode = std::move(node);
}

// ---------------------------------------------------------------------------
// Unions of ranges

namespace {

using TVOZRanges = std::vector<std::unique_ptr<TVOZScanSearchConditionArray>>;

// The range Node draws on the first column of one of the indexes, as an
// entry of its own that names no parent node: the conjunct it belongs to
// stays in the filter. False when no index serves it.
bool AddRangeOfNode(TVOZExprNode& Node, const TVOZIndexDefs& IndexDefs, int32_t SessionID, TVOZExpression* Expression,
                    TVOZRanges& Ranges) {
    for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
        const auto* indexDef = dynamic_cast<const TVOZIndexDef*>(IndexDefs.GetDef(i));
        if (!indexDef || !Node.CanUseIndex(0, scNone, *indexDef, SessionID)) continue;
        auto range = std::make_unique<TVOZScanSearchConditionArray>();
        Node.AddAsIndexScanCondition(*range, *indexDef, Expression);
        for (auto& condition : range->Items) {
            condition->ParentExpressions.clear();
            condition->ParentExpressionNodes.clear();
        }
        Ranges.push_back(std::move(range));
        return true;
    }
    return false;
}

// x IN (v1, ..., vn) over a column and values: one point range per value,
// each the equality IN compares by (text without regard to case, a NULL
// equal to nothing). A NULL in the list matches no record and gives no
// range.
bool AddRangesOfInList(TVOZExprNode& In, const TVOZIndexDefs& IndexDefs, int32_t SessionID, TVOZExpression* Expression,
                       TVOZRanges& Ranges) {
    if (In.Operator() != doIN || In.ChildCount() < 2) return false;
    TVOZExprNodeField* column = In.Child(0) ? In.Child(0)->AsField() : nullptr;
    if (column == nullptr || column->GetFromParent() || column->Cursor() == nullptr) return false;
    for (int32_t i = 1; i < In.ChildCount(); ++i) {
        TVOZExprNodeConst* value = In.Child(i) ? In.Child(i)->AsConst() : nullptr;
        if (value == nullptr) return false;
        if (value->Value().IsNull()) continue;
        // A column node of its own, bound afresh: a copy of the filter's
        // would copy the value it last read, from a buffer that may be gone.
        auto field = column->FreshOnSameCursor();
        TVOZExprNodeComparison equal(doEQ, std::move(field), value->Clone(), true, true, false);
        if (!AddRangeOfNode(equal, IndexDefs, SessionID, Expression, Ranges)) return false;
    }
    return true;
}

bool IsInList(const TVOZExprNode* Node) {
    return Node->Operator() == doIN && Node->AsBoolean() != nullptr;
}

// The ranges of an IN list, or of an OR every operand of which is a
// comparison with a value, a NULL test or an IN list; false (and Ranges as
// it was) when some part has none.
bool AddRangesOfDisjunction(TVOZExprNode& Node, const TVOZIndexDefs& IndexDefs, int32_t SessionID,
                            TVOZExpression* Expression, TVOZRanges& Ranges) {
    TVOZRanges ranges;
    if (IsInList(&Node)) {
        if (!AddRangesOfInList(Node, IndexDefs, SessionID, Expression, ranges)) return false;
    } else if (Node.Operator() == doOR && Node.AsBoolean() != nullptr) {
        for (int32_t i = 0; i < Node.ChildCount(); ++i) {
            TVOZExprNode& part = *Node.Child(i);
            const bool served = IsInList(&part) ? AddRangesOfInList(part, IndexDefs, SessionID, Expression, ranges)
                                : IsIndexableNode(&part) && AddRangeOfNode(part, IndexDefs, SessionID, Expression, ranges);
            if (!served) return false;
        }
    } else {
        return false;
    }
    if (ranges.empty()) return false;
    for (auto& range : ranges) Ranges.push_back(std::move(range));
    return true;
}

}  // namespace

void TVOZSQLExpression::CreateIndexScanUnion(const TVOZIndexDefs& IndexDefs,
                                             std::vector<std::unique_ptr<TVOZScanSearchConditionArray>>& Ranges,
                                             int32_t SessionID) {
    TVOZExprNode* root = FRootExprNode.get();
    if (!root) return;
    if (!IsAndList(root)) {
        AddRangesOfDisjunction(*root, IndexDefs, SessionID, this, Ranges);
        return;
    }
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        if (AddRangesOfDisjunction(*root->Child(i), IndexDefs, SessionID, this, Ranges)) return;
}

}  // namespace voz
