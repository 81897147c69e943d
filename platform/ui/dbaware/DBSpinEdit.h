// A whole number of the field in a spin box between a minimum and a
// maximum. NULL shows as a blank one step below the minimum: stepping down
// to it clears the field.
#pragma once

#include <cstdint>

#include <QSpinBox>

#include "platform/ui/dbaware/DBControl.h"

namespace ui {

class TDBSpinEdit : public QSpinBox, public TFieldControl {
public:
    explicit TDBSpinEdit(QWidget* Parent = nullptr);

    int32_t MinValue() const { return FMin; }
    int32_t MaxValue() const { return FMax; }
    void SetRange(int32_t Min, int32_t Max);

protected:
    void DataChange() override;
    void UpdateData() override;
    void ApplyReadOnly(bool Value) override { setReadOnly(Value); }
    void focusOutEvent(QFocusEvent* Event) override;

private:
    int32_t FMin = 0, FMax = 100;
    bool FShowing = false;
};

}  // namespace ui
