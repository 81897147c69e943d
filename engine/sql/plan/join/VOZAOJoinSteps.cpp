// The join's stepping: one output row per step, for the cross product
// (nested loops), the inner, left and right outer joins (a driving input
// and a probe input rewound to the start of the current key group) and
// the full outer join (a merge of both inputs).
#include "engine/sql/plan/join/VOZAOJoin.h"

#include "engine/components/table/VOZTable.h"
#include "engine/sql/expr/VOZExpression.h"

namespace voz {

void TVOZAOJoin::InternalFirst() {
    FHeld.DropHeldRows();
    FInMemory = FHeld.CanHoldInMemory() && FHeld.StartHeldPairs();
    if (FInMemory) return;
    // The merge reads both inputs in their keys' order.
    while (!FUnorderedInputs.empty()) OrderByKeysNow(FUnorderedInputs.back());
    FLeftAO->First();
    FRightAO->First();
    switch (FJoinType) {
        case ajtCross: FEof = FLeftAO->GetEof() || FRightAO->GetEof(); break;
        case ajtLeftOuter: FEof = FLeftAO->GetEof(); break;
        case ajtRightOuter: FEof = FRightAO->GetEof(); break;
        case ajtFullOuter: FEof = FLeftAO->GetEof() && FRightAO->GetEof(); break;
        // An empty input leaves an inner join no row; without key pairs
        // (NATURAL over operands that share no column) the stepping would
        // pair the other input's rows with the empty one's NULLs.
        default: FEof = FLeftAO->GetEof() || FRightAO->GetEof(); break;
    }
    if (FEof) return;
    FEqualStarted = false;
    FBothNullsStarted = false;
    FGroupStartTaken = false;
    FLinkCount = 0;
    FRightBeginBookmark.clear();
    FRightEndBookmark.clear();
    FMatchedRight.clear();
    FRightPass = false;
    FFirstTimeCalled = true;
    InternalNext();
    FFirstTimeCalled = false;
}

bool TVOZAOJoin::WriteRemainingRows(TVOZResultRowWriter& Writer, TVOZResultRecordSink& Sink) {
    return FInMemory && FHeld.WritePairs(Writer, Sink);
}

void TVOZAOJoin::InternalNext() {
    if (FInMemory) {
        FHeld.StepHeld();
        return;
    }
    FLeftAONull = false;
    FRightAONull = false;
    switch (FJoinType) {
        case ajtCross: StepCross(); break;
        case ajtFullOuter:
            if (FJoinCondition && !FJoinCondition->IsEmpty())
                StepFullOuterWithCondition();
            else
                StepFullOuter();
            break;
        default: StepDriving(FJoinType); break;
    }
}

bool TVOZAOJoin::InternalGetEof() {
    if (FInMemory) return FEof;
    return FEof || (FLeftAO->GetEof() && FRightAO->GetEof());
}

void TVOZAOJoin::StepCross() {
    if (FFirstTimeCalled) return;
    FRightAO->Next();
    if (!FRightAO->GetEof()) return;
    FLeftAO->Next();
    if (!FLeftAO->GetEof()) FRightAO->First();
}

// ---- inner, left and right outer joins ----

int32_t TVOZAOJoin::DrivingKeyLink(TVOZJoinType AsType, int32_t K) const {
    return AsType == ajtRightOuter ? FFields2[K] : FFields1[K];
}

bool TVOZAOJoin::KeepDrivingKeys(TVOZJoinType AsType) {
    TVOZAO* driving = AsType == ajtRightOuter ? FRightAO.get() : FLeftAO.get();
    if (!FFieldsLink || driving->GetEof()) return false;
    const bool leftNull = FLeftAONull, rightNull = FRightAONull;
    FLeftAONull = false;
    FRightAONull = false;
    while (FDrivingKeys.size() < static_cast<size_t>(FFields1.ItemCount))
        FDrivingKeys.push_back(std::make_unique<TVOZVariant>());
    bool kept = true;
    try {
        for (int32_t k = 0; k < FFields1.ItemCount && kept; ++k) {
            TVOZVariant& key = *FDrivingKeys[static_cast<size_t>(k)];
            GetFieldValue(key, DrivingKeyLink(AsType, k), true, true);
            kept = !key.IsNull();
        }
    } catch (...) {
        FLeftAONull = leftNull;
        FRightAONull = rightNull;
        throw;
    }
    FLeftAONull = leftNull;
    FRightAONull = rightNull;
    return kept;
}

bool TVOZAOJoin::DrivingKeysGreater(TVOZJoinType AsType) {
    const bool leftNull = FLeftAONull, rightNull = FRightAONull;
    FLeftAONull = false;
    FRightAONull = false;
    TVOZCompareResult result = cmprEqual;
    try {
        for (int32_t k = 0; k < FFields1.ItemCount && result == cmprEqual; ++k) {
            GetFieldValue(FDrivingKey, DrivingKeyLink(AsType, k), false, true);
            result = FDrivingKey.Compare(*FDrivingKeys[static_cast<size_t>(k)], true, false, false);
        }
    } catch (...) {
        FLeftAONull = leftNull;
        FRightAONull = rightNull;
        throw;
    }
    FLeftAONull = leftNull;
    FRightAONull = rightNull;
    return result == cmprGreater;
}

bool TVOZAOJoin::ProbePassed(TVOZJoinType AsType) {
    if (AsType == ajtRightOuter) {
        if (FLeftAO->GetEof()) return true;
        return FFieldsLink && (FCompareResult == cmprGreater || FCompareResult == cmprRightNull ||
                               FCompareResult == cmprBothNull);
    }
    if (FRightAO->GetEof()) return true;
    return FFieldsLink &&
           (FCompareResult == cmprLower || FCompareResult == cmprLeftNull || FCompareResult == cmprBothNull);
}

void TVOZAOJoin::StepDriving(TVOZJoinType AsType) {
    const bool inner = AsType == ajtInner;
    const bool outer = !inner;
    TVOZAO* driving = AsType == ajtRightOuter ? FRightAO.get() : FLeftAO.get();
    TVOZAO* probe = AsType == ajtRightOuter ? FLeftAO.get() : FRightAO.get();
    for (;;) {
        if (!FFirstTimeCalled) {
            if (ProbePassed(AsType)) {
                const bool keysKept = KeepDrivingKeys(AsType);
                driving->Next();
                if (inner && FLeftAO->GetEof()) FEof = true;
                FLinkCount = 0;
                FGroupStartTaken = false;
                if (outer && driving->GetEof()) FEof = true;
                if (FEof) return;
                // Every probe row since the rewind position compared equal
                // to or below the last driving row (or had a NULL key); a
                // driving row with greater keys would only pass over them
                // again, so the probe stays where it is.
                if (!keysKept || !DrivingKeysGreater(AsType)) GotoBookmark(probe, FRightBeginBookmark);
            } else {
                probe->Next();
            }
        }
        FFirstTimeCalled = false;
        FLeftAONull = false;
        FRightAONull = false;
        if (FFieldsLink) CompareRecords();
        if (!ProbePassed(AsType)) {
            const bool keysEqual = !FFieldsLink || FCompareResult == cmprEqual;
            if (keysEqual && FFieldsLink && !FGroupStartTaken) {
                FRightBeginBookmark = BookmarkOf(probe);
                FGroupStartTaken = true;
            }
            if (keysEqual && JoinConditionHolds()) {
                ++FLinkCount;
                return;
            }
            // A probe row below the driving row is below every later
            // driving row too: the next rewind starts after it, for outer
            // joins as well (else each driving row without a match would
            // rescan every probe row before it).
            const bool probeBelow = AsType == ajtRightOuter
                                        ? FCompareResult == cmprLower || FCompareResult == cmprLeftNull
                                        : FCompareResult == cmprGreater || FCompareResult == cmprRightNull;
            if (FFieldsLink && probeBelow) FRightBeginBookmark = BookmarkOf(probe);
        } else if (FLinkCount == 0) {
            if (AsType == ajtLeftOuter || AsType == ajtFullOuter) {
                FRightAONull = true;
                return;
            }
            if (AsType == ajtRightOuter) {
                FLeftAONull = true;
                return;
            }
            if (inner && FLeftAO->GetEof()) FEof = true;
        }
        if (FEof) return;
    }
}

// ---- full outer join ----

void TVOZAOJoin::StepFullOuterWithCondition() {
    // Which right rows a residual condition lets pair is known only after
    // every left row has been tried, so they are remembered (as bookmarks,
    // not rows) and the unmatched ones follow the left pass.
    if (!FRightPass) {
        if (!(FFirstTimeCalled && FLeftAO->GetEof())) {
            StepDriving(ajtLeftOuter);
            if (!FEof) {
                if (!FRightAONull) FMatchedRight.insert(BookmarkOf(FRightAO.get()));
                return;
            }
        }
        FRightPass = true;
        FEof = false;
        FLeftAONull = true;
        FRightAO->First();
    } else {
        FLeftAONull = true;
        FRightAO->Next();
    }
    for (; !FRightAO->GetEof(); FRightAO->Next())
        if (!FMatchedRight.count(BookmarkOf(FRightAO.get()))) return;
    FEof = true;
}

bool TVOZAOJoin::AtEnd() {
    return FEof || (FLeftAO->GetEof() && FRightAO->GetEof());
}

void TVOZAOJoin::AdvanceLowerInput(bool& LeftMoved, bool& RightMoved) {
    CompareRecords();
    if (FLeftAO->GetEof()) {
        FRightAO->Next();
        RightMoved = true;
    } else if (FRightAO->GetEof()) {
        FLeftAO->Next();
        LeftMoved = true;
    } else {
        const TVOZCompareResult c = FCompareResult;
        if (c == cmprLower || c == cmprLeftNull || c == cmprBothNull) {
            FLeftAO->Next();
            LeftMoved = true;
        }
        if (c == cmprEqual || c == cmprGreater || c == cmprRightNull || c == cmprBothNull) {
            FRightAO->Next();
            RightMoved = true;
            if (c == cmprEqual && FRightAO->GetEof()) {
                FLeftAO->Next();
                LeftMoved = true;
            }
        }
    }
    CompareRecords();
}

bool TVOZAOJoin::RowsLinked() {
    if (FCompareResult != cmprEqual || !JoinConditionHolds()) return false;
    if (!FEqualStarted) {
        FRightBeginBookmark = BookmarkOf(FRightAO.get());
        FEqualStarted = true;
    }
    FRightEndBookmark = BookmarkOf(FRightAO.get());
    return true;
}

bool TVOZAOJoin::ContinueEqualGroup(bool LeftMoved) {
    if (LeftMoved) {
        GotoBookmark(FRightAO.get(), FRightBeginBookmark);
        CompareRecords();
        if (RowsLinked()) return true;
    }
    for (;;) {
        CompareRecords();
        if (RowsLinked()) return true;
        if (FCompareResult == cmprEqual) {
            FEqualStarted = false;
            GotoBookmark(FRightAO.get(), FRightBeginBookmark);
            return false;
        }
        if (FCompareResult == cmprGreater) {
            FEqualStarted = false;
            GotoBookmark(FRightAO.get(), FRightEndBookmark);
            return false;
        }
        FLeftAO->Next();
        if (FLeftAO->GetEof()) {
            FEqualStarted = false;
            GotoBookmark(FRightAO.get(), FRightEndBookmark);
            return false;
        }
        GotoBookmark(FRightAO.get(), FRightBeginBookmark);
    }
}

void TVOZAOJoin::StepFullOuter() {
    bool leftMoved = false;
    bool rightMoved = false;
    if (FFirstTimeCalled || FBothNullsStarted)
        CompareRecords();
    else
        AdvanceLowerInput(leftMoved, rightMoved);
    if (leftMoved && rightMoved && FCompareResult == cmprEqual && FJoinCondition) {
        FLeftAO->ResultDataset()->Prior();
        FLeftAO->Next();
        leftMoved = false;
    }
    if (AtEnd()) return;
    if (FEqualStarted) {
        if (ContinueEqualGroup(leftMoved)) return;
        leftMoved = rightMoved = false;
        AdvanceLowerInput(leftMoved, rightMoved);
    }
    // Two rows with NULL keys never pair: the left one, then the right one.
    // An input past its end reads as NULL too, but has no row left to show.
    if (FCompareResult == cmprBothNull && !FLeftAO->GetEof() && !FRightAO->GetEof()) {
        if (!FBothNullsStarted) {
            FBothNullsStarted = true;
            FRightAONull = true;
        } else {
            FBothNullsStarted = false;
            FLeftAONull = true;
        }
        return;
    }
    if (AtEnd()) return;
    if (RowsLinked()) return;
    const bool leftEnd = FLeftAO->GetEof();
    const bool rightEnd = FRightAO->GetEof();
    if (!leftEnd && !rightEnd) {
        switch (FCompareResult) {
            case cmprEqual:
            case cmprGreater:
            case cmprRightNull: FLeftAONull = true; break;
            default: FRightAONull = true; break;
        }
        return;
    }
    if (leftEnd)
        FLeftAONull = true;
    else
        FRightAONull = true;
}

}  // namespace voz
