/*
 * Binds a combo box to a field through TFieldControl. DataChange shows the field's value, and
 * UpdateData writes the selection or the typed text back. FValues runs parallel to the items, and
 * FShowing is set around every change the code makes itself so the user handlers ignore them. User
 * edits go through BeginChange, and losing focus calls UpdateRecord.
 */
#include "platform/ui/dbaware/DBComboBox.h"

#include <QLineEdit>

#include "platform/db/Field.h"

namespace ui {

TDBComboBox::TDBComboBox(QWidget* Parent) : QComboBox(Parent) {
    setLayoutDirection(Qt::RightToLeft);
    setEnabled(false);
    // activated comes from the user only.
    connect(this, &QComboBox::activated, this, [this](int Index) {
        // Ignores selections made by Show, AddItem or ClearItems.
        if (FShowing) return;
        BeginChange([this, Index] { Show(Index, itemText(Index)); });
    });
}

void TDBComboBox::AddItem(const QString& Item, const QString& Value) {
    FShowing = true;
    addItem(Item);
    FShowing = false;
    FValues.push_back(Value);
    // A new item may now match the field's value, so the value is shown again unless an edit is
    // pending.
    if (!IsModified()) DataChange();
}

void TDBComboBox::ClearItems() {
    FShowing = true;
    clear();
    FShowing = false;
    FValues.clear();
}

QString TDBComboBox::ValueOf(int Index) const {
    if (Index < 0 || Index >= count()) return QString();
    // An item beyond FValues stores its own text.
    return Index < FValues.size() ? FValues[Index] : itemText(Index);
}

int TDBComboBox::IndexOfValue(const QString& Value) const {
    for (int i = 0; i < count(); ++i)
        if (ValueOf(i) == Value) return i;
    return -1;
}

void TDBComboBox::SetEditable(bool Value) {
    setEditable(Value);
    if (Value && lineEdit() != nullptr) {
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& Typed) {
            const int pos = lineEdit()->cursorPosition();
            // setEditText moves the cursor, so the position taken before the change is restored.
            BeginChange([this, Typed, pos] {
                Show(findText(Typed, Qt::MatchExactly), Typed);
                lineEdit()->setCursorPosition(pos);
            });
        });
    }
    RefreshReadOnly();
}

void TDBComboBox::Show(int Index, const QString& Text) {
    FShowing = true;
    setCurrentIndex(Index);
    if (isEditable()) setEditText(Text);
    FShowing = false;
}

void TDBComboBox::DataChange() {
    db::TField* f = Field();
    if (f == nullptr || f->IsNull()) {
        Show(-1, QString());
        return;
    }
    const QString v = FieldText(f);
    const int i = IndexOfValue(v);
    Show(i, i >= 0 ? itemText(i) : v);
}

// In an editable box, a typed text matching an item exactly stores that item's value and any other
// text is stored as typed. Index -1 clears the field.
void TDBComboBox::UpdateData() {
    int i = currentIndex();
    if (isEditable()) {
        const QString typed = currentText();
        i = findText(typed, Qt::MatchExactly);
        if (i < 0) {
            SetFieldText(*Field(), typed);
            return;
        }
    }
    if (i < 0) Field()->Clear();
    else SetFieldText(*Field(), ValueOf(i));
}

void TDBComboBox::ApplyReadOnly(bool Value) {
    // A combo box has no read-only mode of its own: a read-only one shows
    // its value but cannot be opened or typed into.
    setEnabled(!Value);
}

void TDBComboBox::focusOutEvent(QFocusEvent* Event) {
    // Writes a pending edit before the focus leaves.
    UpdateRecord();
    QComboBox::focusOutEvent(Event);
}

}  // namespace ui
