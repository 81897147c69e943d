// UNION, INTERSECT and EXCEPT (MINUS), with or without ALL, with
// CORRESPONDING [BY]: one sequential pass over two inputs ordered by their
// paired columns (no hashing, no sorting in memory).
//
// The inputs run in the constructor, so that their output columns (their
// select lists, else their visible columns) are known and read from data
// sets, and the columns are paired by position, by name (CORRESPONDING)
// or by a list of names (CORRESPONDING BY). The output links read straight
// from the input that shows the current row: the left input's result
// table, or the right input's for a UNION row that only the right input
// has. INTERSECT and EXCEPT output left rows only; duplicates are removed
// (without ALL) by the DISTINCT of the materialisation.
//
// Two things the set operations never do silently: queries with different
// numbers of columns (without CORRESPONDING) are refused with 10333 rather
// than cut to the shorter one, and a BLOB, byte or GUID column is kept by
// UNION ALL and refused by INTERSECT and EXCEPT (10313), which would have
// to compare it, rather than dropped from the result.
#pragma once

#include <memory>

#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZAOUnion : public TVOZAO {
public:
    // Takes both children; FieldList (CORRESPONDING BY, or nullptr) stays
    // the caller's. ParentQueryAO and ParentCursor belong to an enclosing
    // query (nullptr otherwise).
    TVOZAOUnion(std::unique_ptr<TVOZAO> LeftChild, std::unique_ptr<TVOZAO> RightChild, TVOZUnionType UnionType,
                TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor, bool IsCorresponding, bool bDistinct,
                const TVOZFields* FieldList);
    ~TVOZAOUnion() override;

    void InternalFirst() override;
    void InternalNext() override;
    bool InternalGetEof() override;
    int64_t InternalGetRecordCount() override;

    TVOZUnionType UnionType() const { return FUnionType; }
    // The paired columns, as link numbers of the left and right input.
    const TVOZIntegerArray& Fields1() const { return FFields1; }
    const TVOZIntegerArray& Fields2() const { return FFields2; }

private:
    // The ordering texts of the pairs: this operator's names, the left
    // and the right input's field names.
    struct TVOZOrderTexts {
        std::string Own, Left, Right;
    };
    void PairColumns(bool IsCorresponding, const TVOZFields* FieldList);
    void AddPair(int32_t LeftNo, int32_t RightNo, TVOZOrderTexts& Order);
    // Points the links at the data sets that hold Input's columns.
    void ShowInput(TVOZAO& Input, const TVOZIntegerArray& Columns);
    void ShowLeftAO();
    void ShowRightAO();
    // Compares the current rows over the pairs (two NULLs equal, NULL
    // first) into FCompareResult.
    void CompareRecords();
    void StepUnionAll();
    void StepUnion();
    void StepIntersect();
    void StepExcept();

    bool FEof = false;
    TVOZUnionType FUnionType = autUnion;
    bool FDistinct = false;
    TVOZIntegerArray FFields1;
    TVOZIntegerArray FFields2;
    TVOZCompareResult FCompareResult = cmprEqual;
    bool FFirstTimeCalled = false;
    bool FShowLeft = true;
    bool FRightEmpty = false;
    TVOZVariant FLeftValue;
    TVOZVariant FRightValue;
};

}  // namespace voz
