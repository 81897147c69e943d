/*
 * Binds a data-aware control to one field, found by name, and turns the data set's notices into
 * the control's callbacks. UpdateField finds the field again whenever the name, the open state or
 * the layout changes, then reports a data change so the control redraws. RecordChanged passes on
 * only notices for the bound field or the whole record. UpdateData writes back only a change the
 * control has marked.
 */
#include "platform/db/FieldDataLink.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace db {

namespace {
// An unset callback is skipped, so a control hooks only the events it needs.
void Fire(const std::function<void()>& E) {
    if (E) E();
}
}  // namespace

void TFieldDataLink::SetFieldName(std::string Value) {
    // The same name neither looks the field up again nor fires OnDataChange.
    if (Value == FFieldName) return;
    FFieldName = std::move(Value);
    UpdateField();
}

// LField is tested for null before its CanModify is called.
bool TFieldDataLink::CanModify() const { return !ReadOnly() && LField != nullptr && LField->CanModify(); }

bool TFieldDataLink::Edit() {
    // The result comes from Editing(), so a link that was already editing also returns true.
    if (CanModify()) TDataLink::Edit();
    return Editing();
}

void TFieldDataLink::UpdateField() {
    TField* f = nullptr;
    // A closed data set or an empty name leaves LField null.
    if (Active() && !FFieldName.empty()) f = DataSet()->FindField(FFieldName);
    LField = f;
    // A field that is gone or another field: whatever the control holds
    // belonged to the old one.
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    Fire(OnActiveChange);
}

void TFieldDataLink::EditingChanged() { Fire(OnEditingChange); }

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* Field) {
    // A null Field means the whole record changed; a notice for another field is ignored.
    if (Field != nullptr && Field != LField) return;
    FModified = false;
    Fire(OnDataChange);
}

void TFieldDataLink::UpdateData() {
    // A flag still set after a throwing OnUpdateData keeps the change pending.
    if (!FModified || LField == nullptr) return;
    Fire(OnUpdateData);
    FModified = false;
}

void TFieldDataLink::FocusControl(TField* Field) {
    if (Field != nullptr && Field == LField) Fire(OnFocusControl);
}

}  // namespace db
