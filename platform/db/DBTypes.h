// The small types the data-access framework's classes share: data set
// states, data events, record fetch modes and results, bookmark flags,
// option sets.
#pragma once

#include <cstdint>
#include <vector>

namespace db {

class TField;

// The data set's state. Temporary states (calculating, filtering, old and
// new value, set-key inside one call) are entered with SetTempState and
// left with RestoreState.
enum TDataSetState : uint8_t {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
    dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

// What a data set tells its data sources and links.
enum TDataEvent : uint8_t {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
    deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};

// The extra word of a data event: a field (deFieldChange, deRecordChange,
// deFocusControl), a buffer shift (deDataSetScroll), a previous state
// (deUpdateState), else nothing.
struct TDataEventInfo {
    TField* Field = nullptr;
    int32_t Value = 0;
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// The flag a record buffer carries beside its bookmark: the record the
// cursor sits on, a position before the first or after the last record, or
// a record being inserted.
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

using TRecordBuffer = uint8_t*;
// A bookmark's bytes; empty is no bookmark.
using TBookmark = std::vector<uint8_t>;

enum TResyncMode : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncModes = uint8_t;

enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

// The answer of an OnPostError, OnEditError or OnDeleteError handler.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

// A provider's change of one record, and what its handler made of it.
enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

}  // namespace db
