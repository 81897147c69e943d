// The viewer's tiled background: a pale parchment tile with a faint
// eight-pointed star, drawn once by the program (it belongs to the viewer's
// form, not to the program's folder). The star's lines stay light enough
// that text of every style reads on it.
#pragma once

#include <QImage>

namespace app {

// The tile, square, seamless when repeated in both directions.
QImage ViewerBackgroundTile();

}  // namespace app
