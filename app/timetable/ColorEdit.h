// The editor's colour picker: a swatch of the chosen colour;
// a click opens the full colour dialog, where any colour may be chosen.
// Not bound to a field: the editor reads and sets the colour itself.
#pragma once

#include <QPushButton>

#include "platform/ui/base/Colors.h"

namespace app {

class TColorEdit : public QPushButton {
public:
    explicit TColorEdit(QWidget* Parent = nullptr);

    ui::TColor SelectedColor() const { return FColor; }
    void SetSelectedColor(ui::TColor Value);

private:
    void Pick();
    ui::TColor FColor;
};

}  // namespace app
