// The gadget and the main window put together from the design rows and
// pictures, with sample dates, as the program lays them out: for looking at
// the design as a whole and for checking that rows and pictures agree.
#pragma once

#include <QImage>

namespace gen::art {

QImage PreviewGadget(bool Night);
QImage PreviewMainWindow(int Season);
// Every tbPic picture, small ones three times enlarged.
QImage PreviewSheet();
// The content pictures one under the other, on the page colour.
QImage PreviewContent();

}  // namespace gen::art
