// BLOB fields of the data set: streams over the cursor's engine streams,
// handing a field back to the cursor, and the default values of BLOB
// fields in a new record.
#include <cstring>
#include <string>

#include "engine/components/dataset/VOZBlobStream.h"
#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/dataset/VOZDataSetScope.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/db/BlobField.h"

namespace voz {

namespace {

TVOZBLOBOpenMode EngineOpenMode(db::TBlobStreamMode Mode) {
    switch (Mode) {
        case db::bmRead: return bomRead;
        case db::bmWrite: return bomWrite;
        default: return bomReadWrite;
    }
}

}  // namespace

std::unique_ptr<rtl::TStream> TVOZDataSet::CreateBlobStream(db::TField* Field, db::TBlobStreamMode Mode) {
    if (Mode != db::bmRead && FReadOnly) throw EVOZException(err::E10107);
    auto stream = std::make_unique<TVOZBLOBStream>(Field, Mode);
    if (!stream->HasEngineStream() && !FIsRefreshing && State() == db::dsBrowse) {
        // The record could not be read again (another session changed or
        // deleted it): the data set shows the records as they are now and
        // tries once more. Only in browse state: a refresh would post or
        // drop a record being edited.
        stream.reset();
        FIsRefreshing = true;
        {
            TVOZScopeExit done([this] { FIsRefreshing = false; });
            Refresh();
        }
        stream = std::make_unique<TVOZBLOBStream>(Field, Mode);
    }
    // A stream without an engine stream would read nothing and drop every
    // write while the caller believes the value stored.
    if (!stream->HasEngineStream()) throw EVOZException::Fmt(err::E10072, Field->DisplayName());
    return stream;
}

TVOZStream* TVOZDataSet::InternalCreateBlobStream(db::TField* Field, db::TBlobStreamMode Mode) {
    if (!FHandle) throw EVOZException(err::E10108);
    const db::TDataSetState state = State();
    if (Mode != db::bmRead && state != db::dsInsert && state != db::dsEdit) throw EVOZException(err::E10111);
    db::TRecordBuffer buffer = GetActiveRecordBuffer();
    TVOZCurrentBufferGuard current(FHandle, buffer);
    if (!buffer) return FHandle->InternalCreateBlobStream(true, false, Field->FieldNo() - 1, EngineOpenMode(Mode), false);
    TVOZCursorPositionGuard position(FHandle);
    FHandle->CurrentRecordID = TVOZPageItemID::LoadFrom(buffer + FHandle->BookmarkOffset());
    return FHandle->InternalCreateBlobStream(state == db::dsInsert, state == db::dsEdit, Field->FieldNo() - 1,
                                             EngineOpenMode(Mode), state == db::dsBrowse);
}

void TVOZDataSet::CloseBlob(db::TField* Field) {
    if (!FHandle) throw EVOZException(err::E10108);
    TVOZCurrentBufferGuard current(FHandle, GetActiveRecordBuffer());
    FHandle->InternalCloseBLOB(Field->FieldNo() - 1);
}

void TVOZDataSet::ClearBlobModifiedFlags() {
    // Run for every record read: the field's own answer first, the cast
    // only for the blob fields.
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        db::TField& field = Fields()[i];
        if (!field.IsBlob()) continue;
        if (auto* blob = dynamic_cast<db::TBlobField*>(&field)) blob->SetModified(false);
    }
}

void TVOZDataSet::SetDefaultBlobFieldsValues() {
    if (!FHandle) return;
    const TVOZFieldDefs& visible = *FHandle->VisibleFieldDefs();
    for (int32_t i = 0; i < visible.GetCount(); ++i) {
        const TVOZFieldDef& def = *FHandle->FieldDefs()->GetDef(visible.GetDef(i)->FieldNoReference());
        const TVOZBaseFieldType type = def.BaseFieldType();
        if (type != bftBlob && type != bftClob && type != bftWideClob) continue;
        if (def.DefaultValue().IsNull()) continue;
        // The field object of that column, by its name: the data set's
        // fields need not stand in the cursor's order (persistent fields,
        // calculated fields between them).
        db::TField* field = FindField(visible.GetDef(i)->Name());
        if (!field || !field->IsBlob()) continue;
        std::string bytes;
        const bool wide = type == bftWideClob;
        auto textOf = [wide](const TVOZVariant& v) {
            if (!wide) return v.GetDataAsAnsiString();
            const std::u16string w = v.GetDataAsWideString();
            return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
        };
        if (TVOZExpression* expression = def.DefaultValueExpr()) {
            try {
                const TVOZVariant* value = expression->GetValue(true);
                bytes = value ? textOf(*value) : std::string();
            } catch (...) {
                bytes = textOf(def.DefaultValue());
            }
        } else {
            bytes = textOf(def.DefaultValue());
        }
        std::unique_ptr<rtl::TStream> stream = CreateBlobStream(field, db::bmWrite);
        if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
}

}  // namespace voz
