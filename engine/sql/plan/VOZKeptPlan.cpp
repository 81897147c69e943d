// A prepared SELECT's plan kept between runs: what it was built for, how
// it stood before its first run, and setting it back to that.
#include "engine/sql/plan/VOZKeptPlan.h"

#include <algorithm>
#include <cassert>
#include <typeinfo>
#include <utility>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/plan/setops/VOZAOTableExpr.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/UTF.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

uint64_t DefinitionsStampOf(const TVOZTable* Table) {
    const TVOZCursor* cursor = Table && Table->Active() ? Table->Handle() : nullptr;
    return cursor ? cursor->TableDefinitionsStamp() : 0;
}

// Of exactly these kinds (a kind made from them may do more at a run). The
// node's own accessor names the kind it may be; the exact type is then
// compared with that one alone, which matches at once where it is. The
// constants met go to Constants.
bool NodeMayBeKept(TVOZExprNode* Node, std::vector<TVOZExprNodeConst*>& Constants) {
    if (!Node) return false;
    const std::type_info& kind = typeid(*Node);
    if (TVOZExprNodeConst* constant = Node->AsConst()) {
        Constants.push_back(constant);
        return kind == typeid(TVOZExprNodeConst);
    }
    if (const TVOZExprNodeField* field = Node->AsField())
        return kind == typeid(TVOZExprNodeField) && !field->GetFromParent();
    if (const TVOZExprNodeComparison* comparison = Node->AsComparison()) {
        if (kind != typeid(TVOZExprNodeComparison) || comparison->Quantifier() != qUNDEFINED) return false;
    } else if (Node->AsBoolean()) {
        if (!IsPlainLogicNode(*Node)) return false;
    } else {
        return false;
    }
    for (int32_t i = 0; i < Node->ChildCount(); ++i)
        if (!NodeMayBeKept(Node->Child(i), Constants)) return false;
    return true;
}

}  // namespace

TVOZKeptPlan::~TVOZKeptPlan() = default;

void TVOZKeptPlan::Assign(TVOZFieldLink& To, const TVOZFieldLink& From, bool Sources) {
    To.FieldName = From.FieldName;
    To.DisplayName = From.DisplayName;
    To.FieldType = From.FieldType;
    To.FieldPrecision = From.FieldPrecision;
    To.FieldSize = From.FieldSize;
    To.BLOBCompressionAlgorithm = From.BLOBCompressionAlgorithm;
    To.BLOBCompressionMode = From.BLOBCompressionMode;
    To.BLOBBlockSize = From.BLOBBlockSize;
    SetRewritten(To, From, Sources);
}

void TVOZKeptPlan::SetRewritten(TVOZFieldLink& To, const TVOZFieldLink& From, bool Sources) {
    assert(!From.Expr && "a kept plan's root has no computed column");
    // What making the result rewrites in a link it shows (the result
    // table's column in place of the leaf's); its names and type stay.
    To.AO = From.AO;
    To.Dataset = From.Dataset;
    To.FieldNo = From.FieldNo;
    To.IsHidden = From.IsHidden;
    To.IsExpression = From.IsExpression;
    To.IsAggregate = From.IsAggregate;
    To.Expr.reset();
    if (!Sources) return;
    To.SourceTable = From.SourceTable;
    To.SourceAlias = From.SourceAlias;
    To.SourceColumn = From.SourceColumn;
    To.SourceShown = From.SourceShown;
}

void TVOZKeptPlan::SetBack(TVOZFieldLink& To, const TVOZFieldLink& From, bool Sources) {
    SetRewritten(To, From, Sources);
#ifndef NDEBUG
    // Set back whole, it would read the same.
    TVOZFieldLink whole;
    Assign(whole, From);
    assert(To.FieldName == whole.FieldName && To.DisplayName == whole.DisplayName &&
           To.FieldType == whole.FieldType && To.FieldPrecision == whole.FieldPrecision &&
           To.FieldSize == whole.FieldSize && To.BLOBCompressionAlgorithm == whole.BLOBCompressionAlgorithm &&
           To.BLOBCompressionMode == whole.BLOBCompressionMode && To.BLOBBlockSize == whole.BLOBBlockSize &&
           To.AO == whole.AO && To.Dataset == whole.Dataset && To.IsHidden == whole.IsHidden &&
           To.FieldNo == whole.FieldNo && To.IsExpression == whole.IsExpression &&
           To.IsAggregate == whole.IsAggregate && !To.Expr &&
           "a run changed more of a kept root's link than its result's column");
    assert((!Sources || (To.SourceTable == whole.SourceTable && To.SourceAlias == whole.SourceAlias &&
                         To.SourceColumn == whole.SourceColumn && To.SourceShown == whole.SourceShown)) &&
           "a kept root's link set back with other sources");
#endif
}

TVOZKeptPlan::TIndexLists TVOZKeptPlan::ListsOf(const TVOZAO& AO) {
    TIndexLists lists;
    if (AO.FResultIndexFieldsList) {
        lists.Fields = *AO.FResultIndexFieldsList;
        lists.AscDesc = *AO.FResultIndexAscDescFieldsList;
        lists.CaseIns = *AO.FResultIndexCaseInsFieldsList;
    }
    return lists;
}

bool TVOZKeptPlan::ListsStand(const TVOZAO& AO, const TIndexLists& Lists) {
    if (!Lists.Fields) return !AO.FResultIndexFieldsList && !AO.FResultIndexAscDescFieldsList &&
                               !AO.FResultIndexCaseInsFieldsList;
    return AO.FResultIndexFieldsList && AO.FResultIndexAscDescFieldsList && AO.FResultIndexCaseInsFieldsList &&
           *AO.FResultIndexFieldsList == *Lists.Fields && *AO.FResultIndexAscDescFieldsList == *Lists.AscDesc &&
           *AO.FResultIndexCaseInsFieldsList == *Lists.CaseIns;
}

void TVOZKeptPlan::PutLists(TVOZAO& AO, const TIndexLists& Lists, TVOZAO& Spares) {
    // Lists the run left as they were noted (none, or the empty ones of an
    // operator without an order) stay: freeing them and copying the same
    // items back would give what they hold already.
    if (ListsStand(AO, Lists)) return;
    AO.FreeResultIndexLists();
    if (!Lists.Fields) return;
    // Copied into the room of lists the run freed (kept by Spares, which
    // freed them), so that no run pays for making them again.
    const auto put = [&Spares](std::unique_ptr<TVOZStringList>& To, const TVOZStringList& From) {
        To = Spares.NewIndexList();
        *To = From;
    };
    put(AO.FResultIndexFieldsList, *Lists.Fields);
    put(AO.FResultIndexAscDescFieldsList, *Lists.AscDesc);
    put(AO.FResultIndexCaseInsFieldsList, *Lists.CaseIns);
}

std::unique_ptr<TVOZKeptPlan> TVOZKeptPlan::Prepare(TVOZAO& Root, TVOZKeptPlanStamp Stamp) {
    auto* leaf = dynamic_cast<TVOZAOTable*>(Root.FLeftAO.get());
    if (!dynamic_cast<TVOZAOTableExpr*>(&Root) || !leaf || Root.FRightAO || Root.FFilterExpr ||
        Root.FTopRowCount >= 0 || Root.FFirstRowNo >= 0 || Root.FExpressionsExists ||
        Root.FIsMaterialized || !Root.FResultPending)
        return nullptr;
    for (const TVOZFieldLink& link : Root.FFieldLinks)
        if (link.IsExpression || link.Expr || link.AO != leaf) return nullptr;
    if (leaf->FLeftAO || leaf->FRightAO || leaf->ReadsFromCopy() || !leaf->FKeepable || leaf->FDistinctApplied ||
        leaf->FTopRowCount >= 0)
        return nullptr;
    const uint64_t definitions = DefinitionsStampOf(leaf->FResultDataset.get());
    if (definitions == 0) return nullptr;
    std::unique_ptr<TVOZKeptPlan> plan(new TVOZKeptPlan);
    plan->FStamp = std::move(Stamp);
    plan->FDefinitionsStamp = definitions;
    plan->FBuilt = &Root;
    plan->FRootLinks.reserve(Root.FFieldLinks.size());
    for (const TVOZFieldLink& link : Root.FFieldLinks) Assign(plan->FRootLinks.emplace_back(), link);
    plan->FRootOrder = Root.FResultFieldsOrder;
    plan->FRootLists = ListsOf(Root);
    plan->FLeafLists = ListsOf(*leaf);
    Root.FKeepInput = true;
    return plan;
}

bool TVOZKeptPlan::Park(std::unique_ptr<TVOZAO> Root) noexcept {
    FParked.reset();
    if (!Root || Root.get() != FBuilt || !Root->FKeptInput || !Root->FIsMaterialized || Root->FLeftAO ||
        Root->FRightAO)
        return false;
    try {
        TVOZAO& root = *Root;
        auto& leaf = static_cast<TVOZAOTable&>(*root.FKeptInput);
        // The result table waits emptied, as at a root's end; the root
        // asks for one again at its next run, of the shape that stands, and
        // holds the table the keep would take open for that run itself
        // (the keep takes any other).
        const bool shapeStands = root.FResultKeepable && !root.FResultShape.empty();
        root.DisposeResultDataset(shapeStands);
        root.FResultShapeStands = shapeStands;
        root.FResultPending = true;
        root.FIsMaterialized = false;
        root.FIsRootAO = false;
        root.FIsLocked = false;
        root.FWindowApplied = false;
        // A table the root holds keeps its cursor state (DisposeResultDataset).
        if (!root.FParkedResult) root.FResultCursor = TVOZResultCursorState{};
        root.LParentQueryAO = nullptr;
        root.LParentCursor = nullptr;
        // The run rewrote the links to the result table, added hidden ones
        // for the order and consumed the order's lists. The links are
        // written over in their place, their names into the room they have.
        // The sources the run recorded in the links it reads from the leaf
        // stay: the next run would record the very same ones.
        // A link the run had already is set back in what a run changes in
        // it (SetBack); one it lost is written whole.
        const size_t had = std::min(root.FFieldLinks.size(), FRootLinks.size());
        root.FFieldLinks.resize(FRootLinks.size());
        const std::vector<uint8_t>& recorded = root.FLinkSourcesRecorded;
        for (size_t i = 0; i < FRootLinks.size(); ++i) {
            const bool sources = !(i < recorded.size() && recorded[i]);
            if (i < had)
                SetBack(root.FFieldLinks[i], FRootLinks[i], sources);
            else
                Assign(root.FFieldLinks[i], FRootLinks[i], sources);
        }
        root.FLinkSourcesRecorded.resize(FRootLinks.size());
        root.FLinkSourcesStand = true;
        root.FResultFieldsOrder = FRootOrder;
        // The order as the take handed it up, where that added no link:
        // the next take finds it so (TakeOrderUp); otherwise the order the
        // leaf handed up at its run is its own again.
        FOrderParkedUp = FOrderUpThisRun && FRootHanded.Fields;
        FOrderUpThisRun = false;
        if (FOrderParkedUp) {
            PutLists(root, FRootHanded, root);
            leaf.FreeResultIndexLists();
        } else {
            PutLists(root, FRootLists, root);
            PutLists(leaf, FLeafLists, root);
        }
        // The leaf's filter waits for the next run when its nodes allow
        // (looked at every time: a run may add to a filter).
        FLeafFilter.reset();
        if (leaf.FFilterExpr && leaf.FFilterExpr->ExtractedNodeCount() == 0 && FilterWalk(*leaf.FFilterExpr).MayKeep)
            FLeafFilter = std::move(leaf.FFilterExpr);
        leaf.FFilterExpr.reset();
        leaf.FIsLocked = false;
        leaf.LParentQueryAO = nullptr;
        leaf.LParentCursor = nullptr;
        FParked = std::move(Root);
        return true;
    } catch (...) {
        FParked.reset();
        return false;
    }
}

std::unique_ptr<TVOZAO> TVOZKeptPlan::Take(const TVOZKeptPlanAsk& Ask, std::unique_ptr<TVOZTable>& Table) {
    if (!FParked || !Ask.IsFor(FStamp) || !Table || DefinitionsStampOf(Table.get()) != FDefinitionsStamp)
        return nullptr;
    std::unique_ptr<TVOZAO> root = std::move(FParked);
    auto& leaf = static_cast<TVOZAOTable&>(*root->FKeptInput);
    assert(!leaf.FResultDataset && !leaf.FFilterExpr && "a parked leaf holds no table and no filter");
    // The same definitions: the links' column numbers, names and types
    // hold for the table now taken, which they read from here on.
    leaf.FResultDataset = std::move(Table);
    // Nothing but a take points them elsewhere (the leaf of a kept plan
    // reads its table itself, never a copy): the component the keep gives
    // back run after run needs no new pointing.
    TVOZTable* const taken = leaf.FResultDataset.get();
    if (taken != LLinkedTable) {
        for (TVOZFieldLink& link : leaf.FFieldLinks)
            if (link.Dataset) link.Dataset = taken;
        LLinkedTable = taken;
    }
#ifndef NDEBUG
    for (const TVOZFieldLink& link : leaf.FFieldLinks)
        assert((!link.Dataset || link.Dataset == taken) && "a kept leaf's link reads another table than its own");
#endif
    root->FLeftAO = std::move(root->FKeptInput);
    // A plan without an order (most) has nothing to hand up.
    if (FOrderParkedUp || leaf.FResultIndexFieldsList) TakeOrderUp(*root, leaf);
    ++FTakes;
    return root;
}

void TVOZKeptPlan::TakeOrderUp(TVOZAO& Root, TVOZAOTable& Leaf) {
    auto& projection = static_cast<TVOZAOTableExpr&>(Root);
    const bool parkedUp = FOrderParkedUp;
    FOrderParkedUp = false;
    FOrderUpThisRun = false;
    // The hand-up reads the table's definitions and session (the noted
    // ones: Take compared them) and whether the table is set to an index
    // of its own, asked here.
    if (parkedUp && Leaf.FResultDataset->IndexName().empty()) {
#ifndef NDEBUG
        // The leaf's order as noted, handed up afresh, is the one parked.
        const TIndexLists parked = ListsOf(Root);
        const size_t links = Root.FFieldLinks.size();
        Root.FreeResultIndexLists();
        PutLists(Leaf, FLeafLists, Root);
        const bool handed = projection.HandUpLeafOrder();
        assert(handed && Root.FFieldLinks.size() == links && ListsStand(Root, parked) &&
               !Leaf.FResultIndexFieldsList && "a kept plan's order parked handed up differs from a fresh hand-up");
#endif
        FOrderUpThisRun = true;
        return;
    }
    if (parkedUp) {
        Root.FreeResultIndexLists();
        PutLists(Leaf, FLeafLists, Root);
    }
    // The run's own hand-up, taken here rather than at its Execute (which
    // then finds the leaf without an order): its answer is noted once,
    // where it added no link that the park would take away.
    // A leaf without an order (most plans) has nothing to hand up.
    if (!Leaf.FResultIndexFieldsList || Leaf.FResultIndexFieldsList->empty()) return;
    const size_t links = Root.FFieldLinks.size();
    if (!projection.HandUpLeafOrder() || Root.FFieldLinks.size() != links) return;
    if (!FRootHanded.Fields) FRootHanded = ListsOf(Root);
    assert(ListsStand(Root, FRootHanded) && "a kept plan's order handed up otherwise than noted");
    FOrderUpThisRun = true;
}

#ifndef NDEBUG
void TVOZKeptPlan::HandUpAsTaken(TVOZAO& Root) { static_cast<TVOZAOTableExpr&>(Root).HandUpLeafOrder(); }
#endif

TVOZAOTable& TVOZKeptPlan::LeafOf(TVOZAO& Root) { return static_cast<TVOZAOTable&>(*Root.FLeftAO); }

TVOZKeptPlan::TFilterWalk TVOZKeptPlan::WalkFilter(const TVOZSQLExpression& Filter) {
    TFilterWalk walk;
    walk.Root = Filter.Root();
    walk.ShapeChanges = TVOZExprNode::ShapeChanges();
    walk.MayKeep = NodeMayBeKept(Filter.Root(), walk.Constants);
    return walk;
}

const TVOZKeptPlan::TFilterWalk& TVOZKeptPlan::FilterWalk(const TVOZSQLExpression& Filter) {
    // Lending a conjunct out moves no shape count: a walk over a filter
    // with conjuncts lent would miss their constants, run after run.
    assert(Filter.ExtractedNodeCount() == 0 && "a filter walked with conjuncts lent out");
    if (!FFilterWalk.Root || FFilterWalk.Root != Filter.Root() ||
        FFilterWalk.ShapeChanges != TVOZExprNode::ShapeChanges())
        FFilterWalk = WalkFilter(Filter);
#ifndef NDEBUG
    // The same answer and the same constants, in any order: a scan may
    // give the conjuncts it lent back in another.
    {
        TFilterWalk fresh = WalkFilter(Filter);
        std::vector<TVOZExprNodeConst*> kept = FFilterWalk.Constants;
        std::sort(kept.begin(), kept.end());
        std::sort(fresh.Constants.begin(), fresh.Constants.end());
        assert(fresh.MayKeep == FFilterWalk.MayKeep && fresh.Root == FFilterWalk.Root && fresh.Constants == kept &&
               "a noted walk over a kept filter differs from a fresh one");
    }
#endif
    return FFilterWalk;
}

bool TVOZKeptPlan::MayKeepFilter(const TVOZSQLExpression& Filter) {
    return Filter.ExtractedNodeCount() == 0 && WalkFilter(Filter).MayKeep;
}

bool TVOZKeptPlan::GiveLeafKeptFilter(TVOZAO& Root) {
    if (!FLeafFilter) return false;
    TVOZAOTable& leaf = LeafOf(Root);
    assert(!leaf.FFilterExpr && "a taken leaf has a filter already");
    assert(MayKeepFilter(*FLeafFilter) && "a kept filter holds nodes a run may change");
    // The constants as the walk found them, each taking its placeholder's
    // value bound now.
    for (TVOZExprNodeConst* constant : FilterWalk(*FLeafFilter).Constants) constant->TakeParameterValue();
    leaf.FFilterExpr = std::move(FLeafFilter);
    return true;
}

#ifndef NDEBUG
namespace {

// What a filter asks: each node's kind and operator, a column's name, a
// value's NULL-ness and text (a text held in 8 bits reads as the same
// text); the parts of an AND in any order, as a search may put them back.
std::string PrintOfNode(TVOZExprNode* Node) {
    if (!Node) return "-";
    std::string print = std::to_string(static_cast<int>(Node->Operator()));
    if (const TVOZExprNodeField* field = Node->AsField()) return print + "f" + AnsiUpperCase(field->FieldName());
    if (const TVOZExprNodeConst* constant = Node->AsConst()) {
        // The value the node holds, which the run compares.
        const TVOZVariant& value = Node->Value();
        return print + (constant->IsFromParameter() ? "p" : "c") +
               (value.IsNull() ? std::string("null") : rtl::UTF16ToUTF8(value.GetDataAsWideString()));
    }
    std::vector<std::string> children;
    for (int32_t i = 0; i < Node->ChildCount(); ++i) children.push_back(PrintOfNode(Node->Child(i)));
    if (Node->Operator() == doAND) std::sort(children.begin(), children.end());
    print += '(';
    for (const std::string& child : children) print += child + ',';
    return print + ')';
}

}  // namespace

std::string TVOZKeptPlan::PrintOf(const TVOZAO& Root) {
    const auto lists = [](const TVOZAO& AO) {
        std::string print = "|lists";
        if (AO.FResultIndexFieldsList)
            for (const TVOZStringList* list : {AO.FResultIndexFieldsList.get(), AO.FResultIndexAscDescFieldsList.get(),
                                               AO.FResultIndexCaseInsFieldsList.get()})
                for (const std::string& item : *list) print += ',' + item;
        return print;
    };
    const auto links = [&](const TVOZAO& AO) {
        std::string print = AO.FTableName + '/' + AO.FTableAlias + '/' + AO.FDistinctFields + '/' +
                            std::to_string(AO.FDistinctApplied) + '/' + std::to_string(AO.FHasSetResultFields);
        for (const TVOZFieldLink& link : AO.FFieldLinks)
            print += '|' + link.FieldName + ':' + link.DisplayName + ':' + std::to_string(link.FieldType) + ':' +
                     std::to_string(link.FieldSize) + ':' + std::to_string(link.FieldNo) + ':' +
                     std::to_string(link.IsHidden) + ':' + (link.AO == AO.FLeftAO.get() ? "in" : "other") + ':' +
                     std::to_string(link.Dataset != nullptr);
        print += "|order";
        for (int32_t m = 0; m < AO.FResultFieldsOrder.ItemCount; ++m) print += ',' + std::to_string(AO.FResultFieldsOrder[m]);
        return print + lists(AO);
    };
    std::string print = links(Root);
    if (const auto* leaf = dynamic_cast<const TVOZAOTable*>(Root.FLeftAO.get())) {
        print += "||" + links(*leaf) + "|filter" + (leaf->FFilterExpr ? PrintOfNode(leaf->FFilterExpr->Root()) : "none") +
                 "|shown";
        for (size_t i = 0; i < leaf->FProjectionFields.size(); ++i)
            print += ',' + leaf->FProjectionFields[i] + '=' + leaf->FProjectionAliases[i];
    }
    return print;
}
#endif

}  // namespace voz
