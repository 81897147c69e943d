// What every data-aware control shares. A control follows one field of a
// data source through a field data link: it shows the active record's
// value whenever the link says the value on show is stale, takes a change
// the user makes only after the record went into edit state, and writes the
// change into the field when the data set posts (or the control loses the
// focus). The controls are right to left unless told otherwise; texts pass
// between the framework's UTF-16 strings and QString unchanged.
//
// No exception may unwind through Qt: whatever a control starts from a Qt
// signal runs under ui::Guarded (base/Application.h), which shows the error.
#pragma once

#include <functional>
#include <string>

#include <QString>

#include "platform/db/FieldDataLink.h"

namespace db {
class TDataSource;
class TField;
}  // namespace db

namespace ui {

// The field's value as text; empty without a field and for NULL.
QString FieldText(const db::TField* Field);
// Text fields take the text as it stands (an empty text is an empty
// string); any other field reads the text in its own way, an empty text
// clearing it.
void SetFieldText(db::TField& Field, const QString& Text);
// A name or label kept in the framework's 8-bit strings (code page 1256).
QString FromCp1256(const std::string& Text);

class TFieldControl {
public:
    TFieldControl();
    TFieldControl(const TFieldControl&) = delete;
    TFieldControl& operator=(const TFieldControl&) = delete;
    virtual ~TFieldControl();

    db::TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(db::TDataSource* Value) { FDataLink.SetDataSource(Value); }
    const std::string& DataField() const { return FDataLink.FieldName(); }
    void SetDataField(std::string Value) { FDataLink.SetFieldName(std::move(Value)); }
    db::TField* Field() const { return FDataLink.Field(); }
    // A read-only control never edits; one whose field or data set cannot
    // change is read-only whatever this says.
    bool ReadOnly() const { return FDataLink.ReadOnly(); }
    void SetReadOnly(bool Value);
    // Whether the control holds a change not yet written into the field.
    bool IsModified() const { return FDataLink.IsModified(); }
    // Writes a pending change into the field now (what leaving it does).
    void UpdateRecord();
    // Drops a pending change and shows the field's value again.
    void Reset() { FDataLink.Reset(); }

protected:
    // Shows the field's value (nothing without a field).
    virtual void DataChange() = 0;
    // Writes the control's value into Field().
    virtual void UpdateData() = 0;
    // Makes the widget read-only or editable.
    virtual void ApplyReadOnly(bool Value) = 0;
    // The field came or went (the data set opened or closed, another name).
    virtual void FieldChanged() {}

    // Takes a change the user just made: puts the record into edit state,
    // where going into edit state showed the field's value again Reapply
    // puts the user's change back, and marks the change pending. Refused
    // (the data set cannot edit): the control shows the field's value again.
    bool BeginChange(const std::function<void()>& Reapply);
    // Makes the widget read-only when the link cannot change the field.
    void RefreshReadOnly();

    db::TFieldDataLink FDataLink;

private:
    db::TField* LShownField = nullptr;
};

}  // namespace ui
