// Data-aware text controls: a one-line edit, a memo and a label.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/dbaware/DBControl.h"

namespace ui {

// One line of the field's text. A text field limits the length to its size.
class TDBEdit : public QLineEdit, public TFieldControl {
public:
    explicit TDBEdit(QWidget* Parent = nullptr);

protected:
    void DataChange() override;
    void UpdateData() override;
    void ApplyReadOnly(bool Value) override { setReadOnly(Value); }
    void FieldChanged() override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// Several lines of the field's text (memo or text fields).
class TDBMemo : public QPlainTextEdit, public TFieldControl {
public:
    explicit TDBMemo(QWidget* Parent = nullptr);

protected:
    void DataChange() override;
    void UpdateData() override;
    void ApplyReadOnly(bool Value) override { setReadOnly(Value); }
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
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
