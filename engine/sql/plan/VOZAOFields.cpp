// Field links of an operator: how names resolve (FieldExists), how the
// select list becomes the visible output (SetResultFields), how names are
// made unique, and the lookups the planner and the expressions use.
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace voz {

namespace {

// Names compare as their upper case, through the code page's case table
// and without upper-cased copies: a statement resolves its names at every
// run.
bool SameName(std::string_view a, std::string_view b) { return rtl::Cp1256SameUpperCase(a, b); }

// An input's matches for a name, set aside from the list the input wrote
// them to: a few in place, more in a block of their own.
class TChildMatches {
public:
    // Cuts what Child resolves Name to from the end of Out, where it wrote
    // it after what Out holds, also when the child fails.
    template <typename TResolve>
    void TakeFrom(TVOZIntegerArray& Out, TResolve&& Resolve) {
        struct TCut {
            TVOZIntegerArray& List;
            int32_t At;
            ~TCut() { List.ItemCount = At; }
        } cut{Out, Out.ItemCount};
        Resolve(Out);
        FCount = Out.ItemCount - cut.At;
        const int32_t* from = Out.Items.data() + cut.At;
        if (static_cast<size_t>(FCount) > FFew.size()) FMany.assign(from, from + FCount);
        else std::copy(from, from + FCount, FFew.begin());
    }
    int32_t Count() const { return FCount; }
    int32_t operator[](int32_t i) const { return Data()[i]; }
    bool Holds(int32_t Value) const { return std::find(Data(), Data() + FCount, Value) != Data() + FCount; }

private:
    const int32_t* Data() const { return FMany.empty() ? FFew.data() : FMany.data(); }

    std::array<int32_t, 8> FFew{};
    std::vector<int32_t> FMany;
    int32_t FCount = 0;
};

}  // namespace

int32_t TVOZAO::AppendFieldLink(TVOZFieldLink&& Link) {
    FFieldLinks.push_back(std::move(Link));
    return FieldCount() - 1;
}

TVOZFieldLink& TVOZAO::NewFieldLink() { return FFieldLinks.emplace_back(); }

void TVOZAO::FieldIndexError(const TVOZNativeError& Error, int32_t FieldNo) const {
    if (FieldNo < 0 || FieldNo >= FieldCount()) throw EVOZException::Fmt(Error, FieldNo, FieldCount());
}

void TVOZAO::HiddenFieldError(const TVOZNativeError& Error, int32_t FieldNo) const {
    const TVOZFieldLink& link = FieldLink(FieldNo);
    throw EVOZException::Fmt(Error, FTableName, link.FieldName, link.DisplayName, FieldNo);
}

// ---- names ----

std::string TVOZAO::GetFieldName(int32_t FieldNo, bool ApplyOrderBy) {
    FieldIndexError(err::E10306, FieldNo);
    const TVOZFieldLink& link = FieldLink(FieldNo);
    // A derived table's column goes by the name its subquery shows it
    // under, never by a source column's name inside.
    if (IsDerivedTable()) return link.FieldName;
    if (link.Dataset) {
        // An ordering is made on this operator's own result table, whose
        // columns bear the links' names; the input a set operation shows
        // meanwhile may name the column otherwise (K_1 of a join's second
        // table, shown as K).
        if (link.Dataset == FResultDataset.get() || ApplyOrderBy) return link.FieldName;
        TVOZCursor* cursor = link.Dataset->Handle();
        if (cursor && cursor->FieldDefs() && link.FieldNo >= 0 && link.FieldNo < cursor->FieldDefs()->GetCount())
            return cursor->FieldDefs()->GetDef(link.FieldNo)->Name();
        return link.FieldName;
    }
    if (link.AO && link.AO != this) return ApplyOrderBy ? link.FieldName : link.AO->GetFieldName(link.FieldNo, false);
    return link.FieldName;
}

std::string TVOZAO::GetFieldNameByColumnName(const std::string& ColumnName) const {
    int32_t no = -1;
    return FindFieldInFieldLinks(ColumnName, no) ? FieldLink(no).FieldName : std::string();
}

bool TVOZAO::FindFieldInFieldLinks(const std::string& FieldName, int32_t& FieldNo) const {
    const std::string name = AnsiUpperCase(FieldName);
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TVOZFieldLink& link = FieldLink(i);
        if (AnsiUpperCase(link.FieldName) == name || AnsiUpperCase(link.DisplayName) == name) {
            FieldNo = i;
            return true;
        }
    }
    return false;
}

std::string TVOZAO::GetFieldNameByColumnNo(int32_t ColumnNo) const {
    FieldIndexError(err::E10306, ColumnNo);
    return FieldLink(ColumnNo).FieldName;
}

std::string TVOZAO::GetFieldNameByVisibleNumber(int32_t VisibleFieldNo) const {
    if (FResultFieldsOrder.ItemCount == 0) {
        // No select list was applied (a set operation): the columns shown
        // are the visible links in order.
        int32_t visible = 0;
        for (int32_t i = 0; VisibleFieldNo >= 0 && i < FieldCount(); ++i) {
            const TVOZFieldLink& link = FieldLink(i);
            if (link.IsHidden) continue;
            if (visible++ == VisibleFieldNo) return link.DisplayName.empty() ? link.FieldName : link.DisplayName;
        }
        throw EVOZException::Fmt(err::E20243, VisibleFieldNo + 1);
    }
    if (VisibleFieldNo < 0 || VisibleFieldNo >= FResultFieldsOrder.ItemCount)
        throw EVOZException::Fmt(err::E20243, VisibleFieldNo + 1);
    return FieldLink(FResultFieldsOrder[VisibleFieldNo]).DisplayName;
}

int32_t TVOZAO::GetFieldNoByVisibleNumber(int32_t VisibleFieldNo) const {
    if (FResultFieldsOrder.ItemCount == 0) return VisibleFieldNo;
    if (VisibleFieldNo < 0 || VisibleFieldNo >= FResultFieldsOrder.ItemCount)
        throw EVOZException::Fmt(err::E20243, VisibleFieldNo + 1);
    return FResultFieldsOrder[VisibleFieldNo];
}

std::string TVOZAO::NameNoLinkBears(const std::string& Name) const {
    const auto taken = [this](const std::string& Candidate) {
        for (int32_t i = 0; i < FieldCount(); ++i)
            if (SameName(FieldLink(i).FieldName, Candidate)) return true;
        return false;
    };
    if (!taken(Name)) return Name;
    std::string name = Name + "_1";
    for (int32_t attempt = 2; taken(name); ++attempt) name += std::to_string(attempt);
    return name;
}

void TVOZAO::SetFieldNames() {
    for (int32_t i = 0; i < FieldCount(); ++i) {
        std::string name = GetFieldName(i, false);
        if (name.empty()) name = rtl::WideToCp1256(GetTemporaryName(u"Expr"));
        Link(i).FieldName = name;
    }
    // X, X_1, X_12, X_123: each further attempt appends its number's digits
    // to the name built so far.
    auto makeUnique = [this](int32_t i) {
        auto clashes = [this, i](const std::string& name) {
            for (int32_t j = 0; j < i; ++j)
                if (SameName(FieldLink(j).FieldName, name)) return true;
            return false;
        };
        std::string name = FieldLink(i).FieldName;
        if (!clashes(name)) return;
        name += "_1";
        for (int32_t attempt = 2; clashes(name); ++attempt) name += std::to_string(attempt);
        Link(i).FieldName = name;
    };
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (FieldLink(i).IsHidden) makeUnique(i);
    for (int32_t i = 1; i < FieldCount(); ++i) makeUnique(i);
}

// ---- resolution ----

bool TVOZAO::LeafAnswersTo(const std::string& UpperTable) const {
    if (UpperTable == AnsiUpperCase(FTableAlias)) return true;
    return !FTableNameHidden && UpperTable == AnsiUpperCase(FTableName);
}

int32_t TVOZAO::FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                            TVOZIntegerArray* FieldNumbers, bool UnhideChildrenOnly, bool ScanOnlyVisibleFields) {
    const bool qualified = !TableName.empty();
    if (FIsAOTable && qualified && !SameName(TableName, FTableAlias) &&
        (FTableNameHidden || !SameName(TableName, FTableName)))
        return 0;
    // A grouping operator shows only what its own select list made visible.
    const bool unhideOwn = Unhide && !UnhideChildrenOnly && !FIsAOGroupBy;
    // The matches go straight after what the caller's list holds (a list
    // of their own only when the caller wants no numbers): a name is
    // resolved many times while a plan is built, and a list of its own
    // per call would be allocated and copied each time.
    TVOZIntegerArray own;
    TVOZIntegerArray& out = FieldNumbers ? *FieldNumbers : own;
    const int32_t first = out.ItemCount;
    auto taken = [&](int32_t i) {
        for (int32_t m = first; m < out.ItemCount; ++m)
            if (out[m] == i) return true;
        return false;
    };
    auto take = [&](int32_t i) {
        if (taken(i)) return;
        out.Append(i);
        if (unhideOwn) Link(i).IsHidden = false;
    };

    // The inputs' matches go to the same list, after what it holds, and are
    // set aside from it: no list of their own per input.
    TChildMatches left, right;
    const auto resolveIn = [&](TVOZAO* child) {
        return [&, child](TVOZIntegerArray& list) {
            child->FieldExists(FieldName, TableName, Unhide, &list, false, false);
        };
    };
    if (FLeftAO) left.TakeFrom(out, resolveIn(FLeftAO.get()));
    if (FRightAO) right.TakeFrom(out, resolveIn(FRightAO.get()));
    // Links of this operator that carry a child's matches, in the child's
    // order.
    auto mapChild = [&](const TVOZAO* child, const TChildMatches& matches, bool skipHidden) {
        for (int32_t m = 0; m < matches.Count(); ++m)
            for (int32_t i = 0; i < FieldCount(); ++i) {
                const TVOZFieldLink& link = FieldLink(i);
                if (link.AO != child || link.FieldNo != matches[m]) continue;
                if (skipHidden && link.IsHidden) continue;
                take(i);
            }
    };

    if (FieldName == "*" && !FIsAOTable && qualified && SameName(TableName, FTableAlias)) {
        // "d.*" of a derived table seen under the alias d: every column it
        // shows.
        for (int32_t i = 0; i < FieldCount(); ++i)
            if (!FieldLink(i).IsHidden) take(i);
    } else if (FieldName == "*") {
        if (FIsAOTable) {
            for (int32_t i = 0; i < FieldCount(); ++i) take(i);
        } else {
            for (int32_t i = 0; i < FieldCount(); ++i) {
                const TVOZFieldLink& link = FieldLink(i);
                const bool computed = link.IsExpression && link.AO == this && SameName(TableName, FTableName);
                if (computed || (FLeftAO && link.AO == FLeftAO.get() && left.Holds(link.FieldNo))) take(i);
            }
            for (int32_t i = 0; i < FieldCount(); ++i) {
                const TVOZFieldLink& link = FieldLink(i);
                if (FRightAO && link.AO == FRightAO.get() && right.Holds(link.FieldNo)) take(i);
            }
        }
    } else {
        mapChild(FLeftAO.get(), left, ScanOnlyVisibleFields);
        mapChild(FRightAO.get(), right, ScanOnlyVisibleFields);
        const bool tableFits = !qualified || SameName(TableName, FTableName) || SameName(TableName, FTableAlias);
        // A name an input resolves is that input's column; this operator's
        // own names (its computed columns, a column an input shows under
        // an alias) answer only otherwise. A column's own name comes before
        // the name a select list shows another column under: in SELECT a
        // AS b, b the second item is b.
        int32_t byName = -1, byShownName = -1;
        const bool ownNames = tableFits && out.ItemCount == first;
        for (int32_t i = 0; ownNames && i < FieldCount() && byName < 0; ++i) {
            const TVOZFieldLink& link = FieldLink(i);
            if (ScanOnlyVisibleFields && link.IsHidden) continue;
            if (SameName(link.FieldName, FieldName))
                byName = i;
            else if (byShownName < 0 && SameName(link.DisplayName, FieldName))
                byShownName = i;
        }
        if (byName >= 0)
            take(byName);
        else if (byShownName >= 0)
            take(byShownName);
    }
    // The inputs are gone (the result is made): a column still answers to
    // its table's name or alias, as it did through the input.
    if (!FLeftAO && !FRightAO && !FIsAOTable && qualified && FieldName != "*") {
        const std::string table = AnsiUpperCase(TableName);
        const std::string name = AnsiUpperCase(FieldName);
        for (int32_t i = 0; i < FieldCount(); ++i) {
            const TVOZFieldLink& link = FieldLink(i);
            // A hidden column is not in the result.
            if (link.SourceColumn.empty() || link.IsHidden) continue;
            if (table != link.SourceTable && table != link.SourceAlias) continue;
            if (name == link.SourceColumn || name == link.SourceShown) take(i);
        }
    }
    return out.ItemCount - first;
}

bool TVOZAO::LinkSource(int32_t FieldNo, TVOZFieldLink& Source) const {
    const TVOZFieldLink& link = FieldLink(FieldNo);
    if (FIsAOTable || !FTableAlias.empty() || IsDerivedTable()) {
        // A table answers to its name and alias, a derived table to its
        // alias; both by the column's own names.
        // Written in the room the names have: a kept plan's root records
        // them at every run.
        if (FIsAOTable && !FTableNameHidden)
            rtl::Cp1256UpperCaseInto(Source.SourceTable, FTableName);
        else
            Source.SourceTable.clear();
        rtl::Cp1256UpperCaseInto(Source.SourceAlias, FTableAlias);
        rtl::Cp1256UpperCaseInto(Source.SourceColumn, link.FieldName);
        rtl::Cp1256UpperCaseInto(Source.SourceShown, link.DisplayName);
        return true;
    }
    if (!link.SourceColumn.empty()) {
        Source.SourceTable = link.SourceTable;
        Source.SourceAlias = link.SourceAlias;
        Source.SourceColumn = link.SourceColumn;
        Source.SourceShown = link.SourceShown;
        return true;
    }
    return link.AO && link.AO != this && !link.IsExpression && link.AO->LinkSource(link.FieldNo, Source);
}

void TVOZAO::RecordLinkSources() {
    if (FIsAOTable) return;
    // A parked plan's links hold the sources its last run recorded in the
    // links it recorded (FLinkSourcesRecorded); this run would record the
    // same in the same links.
    const bool stand = FLinkSourcesStand;
    FLinkSourcesStand = false;
    std::vector<uint8_t>& recorded = FLinkSourcesRecorded;
    if (!stand) recorded.clear();
    recorded.resize(static_cast<size_t>(FieldCount()), 0);
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TVOZFieldLink& link = Link(i);
        uint8_t& done = recorded[static_cast<size_t>(i)];
        if (!link.AO || link.AO == this || link.IsExpression || link.IsHidden) {
            assert((!stand || !done) && "a parked plan's run records other links than its last run");
            done = 0;
            continue;
        }
#ifndef NDEBUG
        if (stand && done) {
            TVOZFieldLink fresh;
            link.AO->LinkSource(link.FieldNo, fresh);
            assert(fresh.SourceTable == link.SourceTable && fresh.SourceAlias == link.SourceAlias &&
                   fresh.SourceColumn == link.SourceColumn && fresh.SourceShown == link.SourceShown &&
                   "a parked plan's link sources differ from the ones its run records");
        }
#endif
        if (stand && done) continue;
        // Written straight into the link: LinkSource reads the input's
        // links only, and writes nothing when it finds no source.
        link.AO->LinkSource(link.FieldNo, link);
        done = 1;
    }
}

void TVOZAO::SetResultFields(TVOZFields& FieldRefs, bool bDistinct) {
    // The names the select list shows its plain columns under are given
    // once every item is resolved: an item resolved later must not find a
    // column by the alias an earlier one gave it (SELECT a AS b, b).
    std::vector<std::pair<int32_t, std::string>> shownNames;
    shownNames.reserve(FieldRefs.size());
    if (FieldRefs.empty()) {
        FieldExists("*", "", true, &FResultFieldsOrder, false, false);
    } else {
        for (TVOZSelectListItem& item : FieldRefs) {
            const std::string pseudonym = rtl::WideToCp1256(item.Pseudonym);
            if (item.IsExpression && item.ValueExpr && (FIsAOGroupBy || !item.ValueExpr->IsAggregated())) {
                TVOZSQLExpression& expr = *item.ValueExpr;
                expr.AssignAO(this, nullptr, nullptr);
                TVOZFieldLink link;
                link.FieldName = pseudonym.empty() ? rtl::WideToCp1256(GetTemporaryName(u"Expr")) : pseudonym;
                link.DisplayName = link.FieldName;
                // Shown as written, but stored apart from a column of the
                // input that bears the name already: the second of two q1.k
                // over a join is shown as k_1, the name the join gave q2.k.
                link.FieldName = NameNoLinkBears(link.FieldName);
                link.FieldType = expr.GetDataType();
                link.FieldSize = expr.GetDataSize();
                link.FieldPrecision = expr.GetPrecision();
                link.AO = this;
                link.IsExpression = true;
                link.IsAggregate = expr.IsAggregated();
                const bool aggregate = link.IsAggregate;
                const std::string linkName = link.FieldName;
                link.Expr = std::move(item.ValueExpr);
                FResultFieldsOrder.Append(AppendFieldLink(std::move(link)));
                FExpressionsExists = true;
                if (!FIsAOGroupBy && !aggregate) {
                    item.IsExpression = false;
                    item.FieldName = linkName;
                }
                continue;
            }
            const std::string name = item.AllFields ? std::string("*") : item.FieldName;
            if (name.empty()) continue;
            const int32_t before = FResultFieldsOrder.ItemCount;
            const int32_t n = FieldExists(name, item.TableName, true, &FResultFieldsOrder, false, false);
            if (n == 0) throw EVOZException::Fmt(err::E10305, name);
            if (name == "*") continue;
            if (n > 1) {
                // One name that two inputs both carry names neither of them.
                const TVOZFieldLink& first = FieldLink(FResultFieldsOrder[before]);
                for (int32_t m = before + 1; m < FResultFieldsOrder.ItemCount; ++m) {
                    const TVOZFieldLink& other = FieldLink(FResultFieldsOrder[m]);
                    if (other.AO != first.AO || other.Dataset != first.Dataset)
                        throw EVOZException::Fmt(err::E10404, item.TableName.empty() ? name : item.TableName + "." + name);
                }
                while (FResultFieldsOrder.ItemCount > before + 1) FResultFieldsOrder.Delete(FResultFieldsOrder.ItemCount - 1);
            }
            shownNames.emplace_back(FResultFieldsOrder[before], pseudonym.empty() ? name : pseudonym);
        }
    }
    for (auto& [linkNo, shown] : shownNames) Link(linkNo).DisplayName = std::move(shown);
    for (int32_t m = 0; m < FResultFieldsOrder.ItemCount; ++m) {
        TVOZFieldLink& link = Link(FResultFieldsOrder[m]);
        if (link.DisplayName.empty()) link.DisplayName = link.FieldName;
    }
    if (bDistinct) {
        std::string names;
        for (int32_t m = 0; m < FResultFieldsOrder.ItemCount; ++m) {
            if (m > 0) names += ";";
            names += FieldLink(FResultFieldsOrder[m]).FieldName;
        }
        ApplyDistinct(names);
    }
    FHasSetResultFields = true;
}

void TVOZAO::AddFieldLink(int32_t FieldLinkNo, bool SkipHiddenFields) {
    TVOZAO* child = FLeftAO.get();
    if (!child) return;
    const TVOZFieldLink& src = child->FieldLink(FieldLinkNo);
    if (child->FHasSetResultFields && src.IsHidden && SkipHiddenFields) return;
    const std::string& name = child->FHasSetResultFields && !src.DisplayName.empty() ? src.DisplayName : src.FieldName;
    // Two columns the child shows under one name (q1.s and q2.s grouped)
    // stay apart here as s and s_1, the second still shown as s. The name
    // is drawn before the link is added, which must not bear it yet.
    std::string unique = NameNoLinkBears(name);
    TVOZFieldLink& link = NewFieldLink();
    link.AO = child;
    link.FieldNo = FieldLinkNo;
    link.IsHidden = src.IsHidden;
    if (unique != name) link.DisplayName = name;
    link.FieldName = std::move(unique);
    link.FieldType = src.FieldType;
    link.FieldSize = src.FieldSize;
    link.FieldPrecision = src.FieldPrecision;
    link.BLOBCompressionAlgorithm = src.BLOBCompressionAlgorithm;
    link.BLOBCompressionMode = src.BLOBCompressionMode;
    link.BLOBBlockSize = src.BLOBBlockSize;
}

}  // namespace voz
