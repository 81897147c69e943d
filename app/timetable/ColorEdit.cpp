/*
 * A push button that shows a 28 by 14 swatch of FColor. SetSelectedColor keeps the field and the
 * icon in step. A click runs Pick, which opens the colour dialog at the current colour.
 */
#include "app/timetable/ColorEdit.h"

#include <QColorDialog>
#include <QPixmap>

namespace app {

namespace {

constexpr ui::TColor clHighlight = ui::SystemColor(13);

}  // namespace

TColorEdit::TColorEdit(QWidget* Parent) : QPushButton(Parent), FColor(clHighlight) {
    SetSelectedColor(clHighlight);
    connect(this, &QPushButton::clicked, this, [this] { Pick(); });
}

void TColorEdit::SetSelectedColor(ui::TColor Value) {
    FColor = Value;
    QPixmap swatch(28, 14);
    swatch.fill(ui::ColorToQColor(Value));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void TColorEdit::Pick() {
    const QColor chosen = QColorDialog::getColor(ui::ColorToQColor(FColor), this);
    // Cancelling the dialog gives an invalid colour, which leaves the current colour unchanged.
    if (chosen.isValid()) SetSelectedColor(ui::QColorToColor(chosen));
}

}  // namespace app
