// The plan of a prepared SELECT kept between its runs.
//
// A statement that runs its kept parse itself (see
// select/VOZSQLUnionInPlace.cpp) and whose plan is a projection over one
// base table, copying the rows that table's filter passes into the
// statement's result table, builds the same two operators at every run:
// the same links, the same select list resolved, the same order asked for.
// Only the WHERE values and the rows differ. Such a plan is kept (from the
// statement's second run on, select/VOZSQLUnionInPlace.cpp): when the
// run has read its rows, the leaf gives its table back to the database's
// keep (as a leaf that ends does, TakeKeptTableForSelect and
// GiveBackKeptTable), and when the statement lets go of its run, the root
// empties its result table as a root that ends does for the statement's
// keep of result tables, but holds it itself for its next run, which asks
// for that very shape (TVOZAO::FParkedResult; the keep gets it when the
// plan goes), and is set back as it was built. The next run
// takes the table from the database's keep as a new leaf would (with its
// lock and its checks), hands it to the kept leaf, lets the leaf take this
// run's WHERE and runs the plan again; nothing else is built. What the
// parked root's next run would work out the same stays with it: the
// shape of result table it asks for, the sources its links record, its
// copy of rows as bytes, whether a result column is a BLOB, and what the
// definitions of the result table it holds answered (TVOZAO:
// FResultShapeStands, FLinkSourcesStand, FRecordCopyFor, FShapeHasBlob,
// FResultFacts), each used by that run only and worked out afresh and
// compared in a debug build. Setting back, the links are rewritten only in
// where they read from (the rest a run leaves, which a debug build checks
// link by link), and order lists the run left as noted stay.
//
// What the plan was built for is noted and compared at every take: the
// query's database and session names and memory setting, whether a live
// result was asked for (which decides the operators), and the definitions
// stamp of the table (TVOZCursor::TableDefinitionsStamp: drawn anew at
// every change of a table's columns, indexes or constraints, and shared by
// no two tables, so that a table dropped and made again, or altered, never
// matches). Another table or other definitions, a WHERE that does not go
// to the leaf whole, any failure: the kept plan is dropped and the run
// builds its plan afresh. A debug build also builds the plan afresh at
// every take and asserts that the kept one resolves every name, column and
// order as the fresh one does.
//
// The leaf's filter (the statement's WHERE, which goes to the leaf whole)
// is kept too, as the run left it: a tree of columns, values, comparisons
// and AND, OR, NOT, IS NULL alone, which binding and searching leave as
// they found it (parts taken out for an index scan are put back). The next
// run puts its placeholder values into it and the leaf's cursor binds it
// again, where the run would otherwise copy WHERE from the parse, give it
// to the leaf and free it. A debug build compares it, values included,
// with the filter of the plan built afresh.
//
// Locks are taken and let go at every run as for a new plan: the leaf's
// table holds no lock between runs, and its rows are read under the
// statement's shared lock into a new snapshot each time. Used by the
// query's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZTable;

// What the plan was built for, beyond its parse.
struct TVOZKeptPlanStamp {
    std::string DatabaseName, SessionName;
    bool InMemory = false;
    bool RequestLive = false;
    bool operator==(const TVOZKeptPlanStamp&) const = default;
};

// What a run asks for, its names borrowed from the query: compared with
// the stamp at every take without copying them, and made a stamp only
// when a plan is noted.
struct TVOZKeptPlanAsk {
    std::string_view DatabaseName, SessionName;
    bool InMemory = false;
    bool RequestLive = false;
    TVOZKeptPlanAsk(std::string_view Database, std::string_view Session, bool Memory, bool Live)
        : DatabaseName(Database), SessionName(Session), InMemory(Memory), RequestLive(Live) {}
    // The stamp's own settings asked again (it outlives the ask).
    TVOZKeptPlanAsk(const TVOZKeptPlanStamp& Stamp)
        : TVOZKeptPlanAsk(Stamp.DatabaseName, Stamp.SessionName, Stamp.InMemory, Stamp.RequestLive) {}
    bool IsFor(const TVOZKeptPlanStamp& Stamp) const {
        return InMemory == Stamp.InMemory && RequestLive == Stamp.RequestLive && DatabaseName == Stamp.DatabaseName &&
               SessionName == Stamp.SessionName;
    }
    TVOZKeptPlanStamp Noted() const {
        return {std::string(DatabaseName), std::string(SessionName), InMemory, RequestLive};
    }
};

class TVOZKeptPlan {
public:
    // A plan just built (Root, not yet run) that may be kept: a projection
    // over one base table's leaf, with no filter, window, computed column
    // or INTO of its own, the leaf reading the table itself; nullptr for
    // any other plan. Notes what it was built for and how the two operators
    // stand before their first run, and tells the root to keep its leaf
    // when it has read its rows.
    static std::unique_ptr<TVOZKeptPlan> Prepare(TVOZAO& Root, TVOZKeptPlanStamp Stamp);
    ~TVOZKeptPlan();
    TVOZKeptPlan(const TVOZKeptPlan&) = delete;
    TVOZKeptPlan& operator=(const TVOZKeptPlan&) = delete;

    // Takes back the root of the run that Prepare saw built, once the
    // statement lets go of its run: the result table goes to the
    // statement's keep and both operators are set back as they stood
    // before their first run. False (the plan freed) when the run did not
    // go through to its result, or anything fails.
    bool Park(std::unique_ptr<TVOZAO> Root) noexcept;
    bool Parked() const { return FParked != nullptr; }
    // The parked plan for a run that asks what it was built for, its leaf given Table (the
    // table as a new leaf takes it from the database's keep), when the
    // stamp and the table's definitions are the ones noted; its leaf has
    // no filter yet (LeafOf). Otherwise nullptr, Table left to the caller.
    std::unique_ptr<TVOZAO> Take(const TVOZKeptPlanAsk& Ask, std::unique_ptr<TVOZTable>& Table);
    // The leaf of a plan Take gave.
    static TVOZAOTable& LeafOf(TVOZAO& Root);
    // The leaf of a plan Take gave takes the filter its last run left, with
    // the placeholders' values bound now; false when none is kept (the
    // leaf then takes a copy of WHERE as a new one would).
    bool GiveLeafKeptFilter(TVOZAO& Root);
    // How many runs Take served since the plan was built, for a look.
    int32_t Takes() const { return FTakes; }

#ifndef NDEBUG
    // What a plan resolved, for the debug comparison with a fresh build.
    static std::string PrintOf(const TVOZAO& Root);
    // A plan built afresh with its leaf's order handed up to its root, as
    // Take hands it up, for that comparison.
    static void HandUpAsTaken(TVOZAO& Root);
#endif

private:
    TVOZKeptPlan() = default;

    // To becomes From, a link as it stood before the first run (no
    // computed ones here); its Source* names only with Sources.
    static void Assign(TVOZFieldLink& To, const TVOZFieldLink& From, bool Sources = true);
    // To, a link of the run's root that From noted, becomes From again in
    // what a run rewrites (where it reads from); a debug build asserts that
    // the rest reads as From's.
    static void SetBack(TVOZFieldLink& To, const TVOZFieldLink& From, bool Sources);
    // The part of a link making the result rewrites (Assign's tail).
    static void SetRewritten(TVOZFieldLink& To, const TVOZFieldLink& From, bool Sources);
    struct TIndexLists {
        std::optional<TVOZStringList> Fields, AscDesc, CaseIns;
    };
    static TIndexLists ListsOf(const TVOZAO& AO);
    static void PutLists(TVOZAO& AO, const TIndexLists& Lists, TVOZAO& Spares);
    // Whether AO's lists are Lists already (absent where Lists has none).
    static bool ListsStand(const TVOZAO& AO, const TIndexLists& Lists);
    // Filter is made of nodes that binding and searching leave as they
    // found them, and holds none taken out.
    static bool MayKeepFilter(const TVOZSQLExpression& Filter);
    // Take's hand-up of the leaf's order to the root, which the run's
    // Execute would do: nothing where the plan was parked with it handed
    // up, else the hand-up itself, its answer noted.
    void TakeOrderUp(TVOZAO& Root, TVOZAOTable& Leaf);

    // What a walk over the leaf's filter found: whether its nodes may be
    // kept, and its constants (those of placeholders take the run's
    // values). Noted with the filter's root and the count of tree changes
    // (TVOZExprNode::ShapeChanges) the walk saw: it holds for that root
    // while no tree has changed since, and is walked again otherwise.
    struct TFilterWalk {
        const TVOZExprNode* Root = nullptr;
        uint64_t ShapeChanges = 0;
        bool MayKeep = false;
        std::vector<TVOZExprNodeConst*> Constants;
    };
    static TFilterWalk WalkFilter(const TVOZSQLExpression& Filter);
    // The walk for Filter: the noted one while it holds, else a new one
    // (noted). A debug build checks a noted one against a fresh walk.
    const TFilterWalk& FilterWalk(const TVOZSQLExpression& Filter);

    TVOZKeptPlanStamp FStamp;
    uint64_t FDefinitionsStamp = 0;
    // The root Prepare saw, to know it again at Park (never followed).
    const TVOZAO* FBuilt = nullptr;
    std::vector<TVOZFieldLink> FRootLinks;
    TVOZIntegerArray FRootOrder;
    TIndexLists FRootLists, FLeafLists;
    // The root's lists as the leaf's hand-up of its order left them, noted
    // at the first take that handed it up without adding a link. They hold
    // for the noted definitions and session (compared at every take), the
    // root's links set back and the leaf's lists noted, while the table is
    // set to no index of its own (asked at every take). A debug build hands
    // the order up afresh at every take of a plan parked so and compares.
    TIndexLists FRootHanded;
    // Whether this run's take handed the order up without adding a link,
    // and whether the plan waits parked with it handed up.
    bool FOrderUpThisRun = false;
    bool FOrderParkedUp = false;
    // Between runs: the root, its leaf parked in it without a table.
    std::unique_ptr<TVOZAO> FParked;
    // Between runs: the leaf's filter as the last run left it, unbound.
    std::unique_ptr<TVOZSQLExpression> FLeafFilter;
    TFilterWalk FFilterWalk;
    int32_t FTakes = 0;
    // The table the leaf's links were pointed at by the last take (never
    // followed): a take of the same component finds them pointing at it.
    const TVOZTable* LLinkedTable = nullptr;
};

}  // namespace voz
