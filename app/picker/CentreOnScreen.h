// Places a window in the middle of the primary screen's work area (the
// date picker and the main window are designed centred on the screen).
#pragma once

class QWidget;

namespace app {

void CentreOnScreen(QWidget& Window);

}  // namespace app
