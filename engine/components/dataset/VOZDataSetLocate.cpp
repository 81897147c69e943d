// Searches: the framework's find family, Locate and Lookup.
//
// Locate hands its field values to the cursor, which builds the condition
// through the SQL engine's expression services and searches by index where
// one fits. While no SQL engine is registered (a program or test without
// it) the data set reads the records itself and compares the same way: two
// NULLs are equal, a NULL equals nothing else, texts optionally ignore case
// and may match by prefix (partial key).
#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/dataset/VOZDataSetScope.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

bool TVOZDataSet::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    if (!FHandle) throw EVOZException(err::E10268);
    UpdateCursorPos();
    CursorPosChanged();
    // An unfiltered data set searches with its Filter for this search only.
    const bool searchOnly = !Filtered();
    bool found = false;
    {
        FFindingRecord = true;
        TVOZScopeExit done([this, searchOnly] {
            FFindingRecord = false;
            if (searchOnly && FHandle) {
                try {
                    DeactivateFilters();
                } catch (...) {
                }
            }
        });
        if (searchOnly) ActivateFilters();
        db::TRecordBuffer scratch = AllocRecordBuffer();
        TVOZScopeExit freeScratch([this, &scratch] { FreeRecordBuffer(scratch); });
        if (Restart) {
            if (GoForward) InternalFirst();
            else InternalLast();
        }
        found = GetRecord(scratch, GoForward ? db::gmNext : db::gmPrior, true) == db::grOK;
    }
    if (found) {
        Resync(db::rmExact | db::rmCenter);
        DoAfterScroll();
    }
    return found;
}

bool TVOZDataSet::LocateRecord(const std::string& KeyFields, const db::Variant& KeyValues,
                               db::TLocateOptions Options) {
    if (!FHandle) throw EVOZException(err::E10271);
    CheckBrowseMode();
    CursorPosChanged();
    db::TRecordBuffer scratch = TempBuffer();
    const db::TDataSetState old = SetTempState(db::dsFilter);
    db::TRecordBuffer oldFilter = FFilterBuffer;
    FFilterBuffer = scratch;
    TVOZScopeExit restore([this, old, oldFilter] {
        FFilterBuffer = oldFilter;
        RestoreState(old);
    });
    TVOZCurrentBufferGuard current(FHandle, scratch);
    const bool caseInsensitive = (Options & db::loCaseInsensitive) != 0;
    const bool partialKey = (Options & db::loPartialKey) != 0;
    if (ExpressionEngineAvailable()) return FHandle->Locate(KeyFields, KeyValues, caseInsensitive, partialKey);
    return LocateByReading(KeyFields, KeyValues, caseInsensitive, partialKey, scratch);
}

bool TVOZDataSet::LocateByReading(const std::string& KeyFields, const db::Variant& KeyValues, bool CaseInsensitive,
                                  bool PartialKey, db::TRecordBuffer Scratch) {
    const std::vector<db::TField*> fields = GetFieldList(KeyFields);
    const size_t valueCount = KeyValues.IsArray() ? KeyValues.ArrayItems().size() : 1;
    if (fields.size() != valueCount)
        throw EVOZException::Fmt(err::E30112, static_cast<int32_t>(fields.size()), static_cast<int32_t>(valueCount));
    auto matches = [&] {
        for (size_t i = 0; i < fields.size(); ++i) {
            const db::Variant& key = KeyValues.IsArray() ? KeyValues.ArrayItems()[i] : KeyValues;
            const db::Variant value = fields[i]->AsVariant();
            if (PartialKey && !db::VarIsNull(key) && !db::VarIsNull(value) &&
                (key.VarType() == rtl::varString || key.VarType() == rtl::varUString ||
                 key.VarType() == rtl::varOleStr)) {
                const std::u16string k = db::VarToWideStr(key), v = db::VarToWideStr(value);
                if (v.size() < k.size() ||
                    !db::VarSameValue(db::Variant(v.substr(0, k.size())), db::Variant(k), CaseInsensitive))
                    return false;
            } else if (!db::VarSameValue(value, key, CaseInsensitive)) {
                return false;
            }
        }
        return true;
    };
    TVOZCursorPosition* position = FHandle->SavePosition();
    TVOZScopeExit freePosition([this, &position] { FHandle->FreePosition(position); });
    FHandle->InternalFirst();
    try {
        while (GetRecord(Scratch, db::gmNext, true) == db::grOK)
            if (matches()) return true;
    } catch (...) {
        FHandle->RestorePosition(position);
        throw;
    }
    FHandle->RestorePosition(position);
    return false;
}

bool TVOZDataSet::Locate(const std::string& KeyFields, const db::Variant& KeyValues, db::TLocateOptions Options) {
    if (!FHandle) throw EVOZException(err::E10271);
    DoBeforeScroll();
    const bool found = LocateRecord(KeyFields, KeyValues, Options);
    if (found) {
        Resync(db::rmExact | db::rmCenter);
        DoAfterScroll();
    }
    return found;
}

db::Variant TVOZDataSet::Lookup(const std::string& KeyFields, const db::Variant& KeyValues,
                                const std::string& ResultFields) {
    db::Variant result = db::Variant::Null();
    if (!LocateRecord(KeyFields, KeyValues, 0)) return result;
    // The values of the record found, with its calculated fields; the
    // visible position does not change.
    const db::TDataSetState old = SetTempState(db::dsCalcFields);
    TVOZScopeExit restore([this, old] { RestoreState(old); });
    CalculateFields(TempBuffer());
    result = FieldValues(ResultFields);
    return result;
}

}  // namespace voz
