// Data-aware text controls: a one-line edit, a memo and a label.
#pragma once

#include <functional>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/dbaware/DBControl.h"

namespace ui {

// One line of the field's text. The length is limited to the field's size
// for a text field, and to MaxLength when one is set.
class TDBEdit : public QLineEdit, public TFieldControl {
public:
    explicit TDBEdit(QWidget* Parent = nullptr);

    // At most this many characters (0: the field's size only).
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    // Puts a text into the control as if the user typed it (a date chosen
    // in a picker, a file chosen in a dialog): the record goes into edit
    // state and the text is written on post. False when refused.
    bool SetEditText(const QString& Value);

protected:
    void DataChange() override;
    void UpdateData() override;
    void ApplyReadOnly(bool Value) override { setReadOnly(Value); }
    void FieldChanged() override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    int FMaxLength = 0;
};

// An edit with a button at its end (a folder or calendar button); what the
// button does is the caller's: OnButtonClick, typically a dialog whose
// choice goes in with SetEditText.
class TDBButtonEdit : public TDBEdit {
public:
    explicit TDBButtonEdit(QWidget* Parent = nullptr);

    QAction* Button() const { return FButton; }
    std::function<void()> OnButtonClick;

private:
    QAction* FButton;
};

// Several lines of the field's text (memo or text fields). Each line takes
// its reading direction from its own text; all stand against the side the
// control's layout direction starts from (the right, as in the one-line
// edits, for the program's right-to-left windows).
class TDBMemo : public QPlainTextEdit, public TFieldControl {
public:
    explicit TDBMemo(QWidget* Parent = nullptr);

protected:
    void changeEvent(QEvent* Event) override;
    void DataChange() override;
    void UpdateData() override;
    void ApplyReadOnly(bool Value) override { setReadOnly(Value); }
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void AlignToLayoutDirection();
    bool FShowing = false;  // the text is being set from the field
};

// The field's text, read only.
class TDBLabel : public QLabel, public TFieldControl {
public:
    explicit TDBLabel(QWidget* Parent = nullptr);

protected:
    void DataChange() override { setText(FieldText(Field())); }
    void UpdateData() override {}
    void ApplyReadOnly(bool) override {}
};

}  // namespace ui
