// The cursor as opened: its settings noted at the open, compared and set
// back for a reader that takes a kept cursor.
#include <cassert>

#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

// A member added to the cursor is either a setting a reader may change,
// which Settings and ResetToOpened must cover, or not (a position, a
// buffer, a per-call result): look, then move the number.
static_assert(sizeof(TVOZCursor) == 576, "a new member of TVOZCursor: a setting joins TVOZCursorSettings");

TVOZCursorSettings TVOZCursor::Settings() const {
    TVOZCursorSettings s;
    s.IndexName = FIndexName;
    s.IndexID = FIndexID;
    s.IndexReversed = FIndexReversed;
    s.ReadOnly = FReadOnly;
    s.Exclusive = FExclusive;
    s.PhysicalOrder = FPhysicalOrder;
    s.DisableTempFiles = FDisableTempFiles;
    s.InBatchUpdate = FBatchUpdate;
    s.HasFilterExpression = FFilterExpression != nullptr;
    s.HasFilterRecord = static_cast<bool>(FilterRecord);
    s.SQLFilterExpression = FSQLFilterExpression;
    s.RangeStartBuffer = FRangeStartBuffer;
    s.RangeEndBuffer = FRangeEndBuffer;
    s.RangeStartKeyFieldCount = FRangeStartKeyFieldCount;
    s.RangeEndKeyFieldCount = FRangeEndKeyFieldCount;
    s.RangeStartExclusive = FRangeStartExclusive;
    s.RangeEndExclusive = FRangeEndExclusive;
    s.DistinctFieldCount = FDistinctFieldCount;
    s.KeyFieldCount = FKeyFieldCount;
    s.SettingProjection = FSettingProjection;
    if (FVisibleFieldDefs) {
        s.VisibleFields.reserve(static_cast<size_t>(FVisibleFieldDefs->GetCount()));
        for (int32_t i = 0; i < FVisibleFieldDefs->GetCount(); ++i) {
            const TVOZFieldDef* def = FVisibleFieldDefs->GetDef(i);
            s.VisibleFields.emplace_back(def->Name(), def->FieldNoReference());
        }
    }
    s.RecordBufferSize = FRecordBufferSize;
    s.BLOBStreamCount = FBLOBStreams.size();
    s.Dataset = Dataset;
    return s;
}

void TVOZCursor::NoteOpened() {
    FOpened = std::make_unique<TVOZCursorSettings>(Settings());
    FOpenedFieldListsStamp = FFieldListsStamp;
    FOpenedSettingChanges = FSettingChanges;
}


// A setting added to TVOZCursorSettings joins the comparison below too.
static_assert(sizeof(TVOZCursorSettings) == 144, "a new cursor setting: IsAsOpened must compare it");

bool TVOZCursor::IsAsOpened() const {
    if (!FOpened) return false;
    // Asked at every statement that takes a kept table: the settings are
    // compared where they stand, without building a copy of them.
    const TVOZCursorSettings& o = *FOpened;
    // Most often nothing was written since the settings were noted (or
    // set back): the count and the few settings it does not cover tell.
    if (FSettingChanges == FOpenedSettingChanges && FReadOnly == o.ReadOnly &&
        FSettingProjection == o.SettingProjection && FSQLFilterExpression == o.SQLFilterExpression &&
        Dataset == o.Dataset && static_cast<bool>(FilterRecord) == o.HasFilterRecord &&
        FBLOBStreams.size() == o.BLOBStreamCount && FFieldListsStamp == FOpenedFieldListsStamp) {
        assert(Settings() == o && "a cursor setting changed without moving the settings count");
        return true;
    }
    bool same = FIndexID == o.IndexID && FIndexReversed == o.IndexReversed && FReadOnly == o.ReadOnly &&
                FExclusive == o.Exclusive && FPhysicalOrder == o.PhysicalOrder &&
                FDisableTempFiles == o.DisableTempFiles && FBatchUpdate == o.InBatchUpdate &&
                (FFilterExpression != nullptr) == o.HasFilterExpression &&
                static_cast<bool>(FilterRecord) == o.HasFilterRecord &&
                FSQLFilterExpression == o.SQLFilterExpression && FRangeStartBuffer == o.RangeStartBuffer &&
                FRangeEndBuffer == o.RangeEndBuffer && FRangeStartKeyFieldCount == o.RangeStartKeyFieldCount &&
                FRangeEndKeyFieldCount == o.RangeEndKeyFieldCount &&
                FRangeStartExclusive == o.RangeStartExclusive && FRangeEndExclusive == o.RangeEndExclusive &&
                FDistinctFieldCount == o.DistinctFieldCount && FKeyFieldCount == o.KeyFieldCount &&
                FSettingProjection == o.SettingProjection && FRecordBufferSize == o.RecordBufferSize &&
                FBLOBStreams.size() == o.BLOBStreamCount && Dataset == o.Dataset && FIndexName == o.IndexName;
    // Lists whose stamp has not moved since they were noted hold the
    // visible fields noted; lists changed since are compared field by field
    // (a projection set back holds them again).
    if (same && FFieldListsStamp != FOpenedFieldListsStamp) same = VisibleFieldsAsOpened();
    assert(same == (Settings() == o) && "IsAsOpened and Settings disagree on a setting");
    return same;
}

void TVOZCursor::ResetToOpened() {
    if (!FOpened) return;
    const TVOZCursorSettings& opened = *FOpened;
    // Nothing written since the settings were noted or last set back: only
    // what the count does not cover is set back.
    if (FSettingChanges == FOpenedSettingChanges) {
        assert(CountedSettingsAsOpened() && "a cursor setting changed without moving the settings count");
        FReadOnly = opened.ReadOnly;
        FSettingProjection = opened.SettingProjection;
        if (FSQLFilterExpression != opened.SQLFilterExpression) SetSQLFilterExpression(opened.SQLFilterExpression);
        if (!opened.HasFilterRecord) FilterRecord = nullptr;
        if (FFieldListsStamp != FOpenedFieldListsStamp) ResetFieldListsToOpened();
        assert((!FVisibleFieldDefs || FFieldListsStamp != FOpenedFieldListsStamp || VisibleFieldsAsOpened()) &&
               "a cursor's visible fields changed without a new lists stamp");
        Dataset = opened.Dataset;
        DisableRecordBitmap();
        return;
    }
    // Given back at every run of a kept plan, the cursor most often still
    // reads the index it was opened in: the name is looked up again only
    // when a reader named another one.
    if (FIndexID != opened.IndexID || FIndexName != opened.IndexName) SetIndexName(opened.IndexName);
    FIndexID = opened.IndexID;
    FIndexReversed = opened.IndexReversed;
    FReadOnly = opened.ReadOnly;
    FExclusive = opened.Exclusive;
    FPhysicalOrder = opened.PhysicalOrder;
    FDisableTempFiles = opened.DisableTempFiles;
    FBatchUpdate = opened.InBatchUpdate;
    // Filters and ranges a reader set are its own; the open had none that
    // the cursor could make again.
    if (!opened.HasFilterExpression) FFilterExpression.reset();
    if (!opened.HasFilterRecord) FilterRecord = nullptr;
    // The same filter is left as it is, and what is kept from it with it.
    if (FSQLFilterExpression != opened.SQLFilterExpression) SetSQLFilterExpression(opened.SQLFilterExpression);
    FRangeStartBuffer = opened.RangeStartBuffer;
    FRangeEndBuffer = opened.RangeEndBuffer;
    FRangeStartKeyFieldCount = opened.RangeStartKeyFieldCount;
    FRangeEndKeyFieldCount = opened.RangeEndKeyFieldCount;
    FRangeStartExclusive = opened.RangeStartExclusive;
    FRangeEndExclusive = opened.RangeEndExclusive;
    FDistinctFieldCount = opened.DistinctFieldCount;
    FKeyFieldCount = opened.KeyFieldCount;
    FSettingProjection = opened.SettingProjection;
    ResetFieldListsToOpened();
    FRecordBufferSize = opened.RecordBufferSize;
    Dataset = opened.Dataset;
    // Set back as noted, the count is noted anew; the one setting that
    // cannot be set back (the open's filter expression a reader dropped)
    // leaves it apart, so that IsAsOpened compares and answers false.
    if ((FFilterExpression != nullptr) == opened.HasFilterExpression) {
        assert(CountedSettingsAsOpened() && "ResetToOpened left a counted setting as a reader set it");
        FOpenedSettingChanges = FSettingChanges;
    }
    DisableRecordBitmap();
}

bool TVOZCursor::VisibleFieldsAsOpened() const {
    const TVOZCursorSettings& opened = *FOpened;
    const int32_t count = FVisibleFieldDefs ? FVisibleFieldDefs->GetCount() : 0;
    if (static_cast<size_t>(count) != opened.VisibleFields.size()) return false;
    for (int32_t i = 0; i < count; ++i) {
        const TVOZFieldDef* def = FVisibleFieldDefs->GetDef(i);
        const auto& [name, ref] = opened.VisibleFields[static_cast<size_t>(i)];
        if (def->FieldNoReference() != ref || def->Name() != name) return false;
    }
    return true;
}

void TVOZCursor::ResetFieldListsToOpened() {
    // Lists whose stamp has not moved since the open are the ones noted.
    if (FFieldListsStamp == FOpenedFieldListsStamp) {
        assert((!FVisibleFieldDefs || VisibleFieldsAsOpened()) &&
               "a cursor's visible fields changed without a new lists stamp");
        return;
    }
    if (!FVisibleFieldDefs || !FFieldDefs) return;
    if (!VisibleFieldsAsOpened()) {
        // The visible fields as they were: copies of the table's fields by
        // their numbers, under the names they bore.
        auto own = std::make_shared<TVOZFieldDefs>();
        for (const auto& [name, ref] : FOpened->VisibleFields) {
            if (ref < 0 || ref >= FFieldDefs->GetCount()) continue;
            auto def = std::make_unique<TVOZFieldDef>();
            def->Assign(*FFieldDefs->GetDef(ref));
            def->SetName(name);
            def->SetFieldNoReference(ref);
            own->Add(std::move(def));
        }
        FVisibleFieldDefs = std::move(own);
        FieldListsChanged();
    }
    // The lists hold the opened fields again: the next comparison takes
    // the stamp rather than walking them.
    FOpenedFieldListsStamp = FFieldListsStamp;
}

bool TVOZCursor::CountedSettingsAsOpened() const {
    const TVOZCursorSettings& o = *FOpened;
    return FIndexID == o.IndexID && FIndexReversed == o.IndexReversed &&
           FExclusive == o.Exclusive && FPhysicalOrder == o.PhysicalOrder && FDisableTempFiles == o.DisableTempFiles &&
           FBatchUpdate == o.InBatchUpdate && (FFilterExpression != nullptr) == o.HasFilterExpression &&
           FRangeStartBuffer == o.RangeStartBuffer &&
           FRangeEndBuffer == o.RangeEndBuffer && FRangeStartKeyFieldCount == o.RangeStartKeyFieldCount &&
           FRangeEndKeyFieldCount == o.RangeEndKeyFieldCount && FRangeStartExclusive == o.RangeStartExclusive &&
           FRangeEndExclusive == o.RangeEndExclusive && FDistinctFieldCount == o.DistinctFieldCount &&
           FKeyFieldCount == o.KeyFieldCount &&
           FRecordBufferSize == o.RecordBufferSize && FIndexName == o.IndexName;
}


}  // namespace voz
