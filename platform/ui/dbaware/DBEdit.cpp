/*
 * Builds the text controls on TFieldControl. Each widget starts right to left and read-only, and
 * it becomes editable only when the link reports it can modify. A user's edit becomes a
 * BeginChange call whose callback puts back the typed text and cursor in case entering edit state
 * redisplayed the field. UpdateData writes the widget's text through SetFieldText, and losing
 * focus writes a pending change. Escape with a pending change resets to the field's text. The memo
 * uses FShowing to tell its own setPlainText calls from typing, because textChanged fires for
 * both.
 */
#include "platform/ui/dbaware/DBEdit.h"

#include <algorithm>

#include <QAction>
#include <QKeyEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include "platform/db/Field.h"
#include "platform/ui/base/Application.h"

namespace ui {

// ---- TDBEdit

TDBEdit::TDBEdit(QWidget* Parent) : QLineEdit(Parent) {
    setLayoutDirection(Qt::RightToLeft);
    // Read-only until RefreshReadOnly runs from the link's callbacks, so nothing can be typed
    // before a field is known to accept changes.
    setReadOnly(true);
    // textEdited comes from the user only, after the change.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& Typed) {
        // Captured before BeginChange, because redisplaying the field's value while entering edit
        // state moves the cursor.
        const int pos = cursorPosition();
        BeginChange([this, Typed, pos] {
            setText(Typed);
            setCursorPosition(pos);
        });
    });
}

void TDBEdit::SetMaxLength(int Value) {
    FMaxLength = std::max(Value, 0);
    FieldChanged();
}

void TDBEdit::FieldChanged() {
    db::TField* f = Field();
    const bool text = f != nullptr && (f->DataType() == db::ftString || f->DataType() == db::ftWideString ||
                                       f->DataType() == db::ftFixedChar || f->DataType() == db::ftFixedWideChar);
    // A string field of size 40 with MaxLength 10 gives 10; a non-text field, or a text field
    // reporting no size, starts from 32767.
    int limit = text && f->Size() > 0 ? f->Size() : 32767;
    if (FMaxLength > 0) limit = std::min(limit, FMaxLength);
    setMaxLength(limit);
}

bool TDBEdit::SetEditText(const QString& Value) {
    // Reapply runs only when edit state was newly entered, so the text is also set here for a
    // record that was already editing.
    if (isReadOnly() || !BeginChange([this, Value] { setText(Value); })) return false;
    setText(Value);
    return true;
}

void TDBEdit::DataChange() { setText(FieldText(Field())); }

void TDBEdit::UpdateData() { SetFieldText(*Field(), text()); }

void TDBEdit::focusOutEvent(QFocusEvent* Event) {
    UpdateRecord();
    QLineEdit::focusOutEvent(Event);
}

void TDBEdit::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && IsModified()) {
        Reset();
        // Selecting the restored text lets the next keystroke replace it whole.
        selectAll();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

// ---- TDBButtonEdit

TDBButtonEdit::TDBButtonEdit(QWidget* Parent)
    : TDBEdit(Parent),
      FButton(addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition)) {
    connect(FButton, &QAction::triggered, this, [this] {
        // Guarded keeps an exception from the caller's handler from unwinding through Qt's signal.
        if (OnButtonClick) Guarded(OnButtonClick);
    });
}

// ---- TDBMemo

TDBMemo::TDBMemo(QWidget* Parent) : QPlainTextEdit(Parent) {
    setLayoutDirection(Qt::RightToLeft);
    AlignToLayoutDirection();
    setReadOnly(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Skips the changes DataChange and the reapply callback make themselves, so they are not
        // taken as user edits.
        if (FShowing) return;
        const QString typed = toPlainText();
        const int pos = textCursor().position();
        BeginChange([this, typed, pos] {
            FShowing = true;
            setPlainText(typed);
            FShowing = false;
            QTextCursor c = textCursor();
            c.setPosition(pos);
            setTextCursor(c);
        });
    });
}

void TDBMemo::AlignToLayoutDirection() {
    // The plain-text layout aligns its lines by the document's text option
    // only (it does not mirror for the widget's direction).
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    // A right-to-left control stands its lines against the right edge, while each line's own
    // reading direction still comes from its text.
    option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    document()->setDefaultTextOption(option);
}

void TDBMemo::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::LayoutDirectionChange) AlignToLayoutDirection();
    QPlainTextEdit::changeEvent(Event);
}

void TDBMemo::DataChange() {
    FShowing = true;
    setPlainText(FieldText(Field()));
    FShowing = false;
}

void TDBMemo::UpdateData() { SetFieldText(*Field(), toPlainText()); }

void TDBMemo::focusOutEvent(QFocusEvent* Event) {
    UpdateRecord();
    QPlainTextEdit::focusOutEvent(Event);
}

void TDBMemo::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && IsModified()) {
        Reset();
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

// ---- TDBLabel

TDBLabel::TDBLabel(QWidget* Parent) : QLabel(Parent) {
    setLayoutDirection(Qt::RightToLeft);
}

}  // namespace ui
