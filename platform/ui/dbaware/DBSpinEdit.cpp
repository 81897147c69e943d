#include "platform/ui/dbaware/DBSpinEdit.h"

#include <algorithm>
#include <limits>

#include "platform/db/Field.h"

namespace ui {

TDBSpinEdit::TDBSpinEdit(QWidget* Parent) : QSpinBox(Parent) {
    setLayoutDirection(Qt::RightToLeft);
    setReadOnly(true);
    // A blank: QSpinBox treats an empty special text as none.
    setSpecialValueText(QStringLiteral(" "));
    SetRange(FMin, FMax);
    connect(this, &QSpinBox::valueChanged, this, [this](int Value) {
        if (FShowing) return;
        BeginChange([this, Value] {
            FShowing = true;
            setValue(Value);
            FShowing = false;
        });
    });
}

void TDBSpinEdit::SetRange(int32_t Min, int32_t Max) {
    // The blank below the minimum needs room under it.
    FMin = std::max(Min, std::numeric_limits<int32_t>::min() + 1);
    FMax = std::max(Max, FMin);
    FShowing = true;
    setRange(FMin - 1, FMax);
    FShowing = false;
    if (Field() != nullptr) DataChange();
}

void TDBSpinEdit::DataChange() {
    FShowing = true;
    db::TField* f = Field();
    setValue(f == nullptr || f->IsNull() ? minimum() : f->AsInteger());
    FShowing = false;
}

void TDBSpinEdit::UpdateData() {
    if (value() == minimum()) Field()->Clear();
    else Field()->SetAsInteger(value());
}

void TDBSpinEdit::focusOutEvent(QFocusEvent* Event) {
    QSpinBox::focusOutEvent(Event);  // takes a typed number first
    UpdateRecord();
}

}  // namespace ui
