// The cursor as opened: its settings noted at the open, compared and set
// back for a reader that takes a kept cursor.
#include <cassert>

#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

// A member added to the cursor is either a setting a reader may change,
// which Settings and ResetToOpened must cover, or not (a position, a
// buffer, a per-call result): look, then move the number.
static_assert(sizeof(TVOZCursor) == 560, "a new member of TVOZCursor: a setting joins TVOZCursorSettings");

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
}

// A setting added to TVOZCursorSettings joins the comparison below too.
static_assert(sizeof(TVOZCursorSettings) == 144, "a new cursor setting: IsAsOpened must compare it");

bool TVOZCursor::IsAsOpened() const {
    if (!FOpened) return false;
    // Asked at every statement that takes a kept table: the settings are
    // compared where they stand, without building a copy of them.
    const TVOZCursorSettings& o = *FOpened;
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
    if (same && FFieldListsStamp != FOpenedFieldListsStamp) {
        const int32_t count = FVisibleFieldDefs ? FVisibleFieldDefs->GetCount() : 0;
        same = static_cast<size_t>(count) == o.VisibleFields.size();
        for (int32_t i = 0; same && i < count; ++i) {
            const TVOZFieldDef* def = FVisibleFieldDefs->GetDef(i);
            const auto& [name, ref] = o.VisibleFields[static_cast<size_t>(i)];
            same = def->FieldNoReference() == ref && def->Name() == name;
        }
    }
    assert(same == (Settings() == o) && "IsAsOpened and Settings disagree on a setting");
    return same;
}

void TVOZCursor::ResetToOpened() {
    if (!FOpened) return;
    const TVOZCursorSettings& opened = *FOpened;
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
    // Lists whose stamp has not moved since the open are the ones noted.
#ifndef NDEBUG
    if (FVisibleFieldDefs && FFieldListsStamp == FOpenedFieldListsStamp) {
        bool noted = FVisibleFieldDefs->GetCount() == static_cast<int32_t>(opened.VisibleFields.size());
        for (int32_t i = 0; noted && i < FVisibleFieldDefs->GetCount(); ++i)
            noted = FVisibleFieldDefs->GetDef(i)->Name() == opened.VisibleFields[static_cast<size_t>(i)].first &&
                    FVisibleFieldDefs->GetDef(i)->FieldNoReference() == opened.VisibleFields[static_cast<size_t>(i)].second;
        assert(noted && "a cursor's visible fields changed without a new lists stamp");
    }
#endif
    if (FVisibleFieldDefs && FFieldDefs && FFieldListsStamp != FOpenedFieldListsStamp) {
        // The visible fields as they were: copies of the table's fields by
        // their numbers, under the names they bore.
        bool same = FVisibleFieldDefs->GetCount() == static_cast<int32_t>(opened.VisibleFields.size());
        for (int32_t i = 0; same && i < FVisibleFieldDefs->GetCount(); ++i) {
            const TVOZFieldDef* def = FVisibleFieldDefs->GetDef(i);
            same = def->Name() == opened.VisibleFields[static_cast<size_t>(i)].first &&
                   def->FieldNoReference() == opened.VisibleFields[static_cast<size_t>(i)].second;
        }
        if (!same) {
            auto own = std::make_shared<TVOZFieldDefs>();
            for (const auto& [name, ref] : opened.VisibleFields) {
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
    FRecordBufferSize = opened.RecordBufferSize;
    Dataset = opened.Dataset;
    DisableRecordBitmap();
}

}  // namespace voz
