/*
 * Centres the window's whole frame, title bar included, in the desktop work area; an empty work
 * area leaves the window where it is.
 */
#include "app/picker/CentreOnScreen.h"

#include <QWidget>

#include "platform/ui/base/ShapedForm.h"

namespace app {

void CentreOnScreen(QWidget& Window) {
    const QRect work = ui::DesktopWorkArea();
    if (work.isEmpty()) return;
    const QSize size = Window.frameGeometry().size();
    Window.move(work.x() + (work.width() - size.width()) / 2, work.y() + (work.height() - size.height()) / 2);
}

}  // namespace app
