// The style sheet of the main window's rich-text view, which the viewer's
// documents share: text styles 0 to 9 and paragraph styles 0 to 2, by the
// numbers the pages use.
#pragma once

#include <memory>

#include "platform/ui/richtext/RVStyle.h"

namespace app {

enum TTextStyleNo {
    tsNormal = 0,      // IRLotus 13, bold
    tsHeading = 1,     // IRNazanin 14, bold, blue
    tsNormal2 = 2,     // bold, green
    tsQuran = 3,       // IRBadr 16, bold
    tsJump1 = 4,       // green link
    tsJump2 = 5,       // black link
    tsDesc = 6,        // plain
    tsHadis = 7,       // IRBadr 14, bold, navy
    tsHadisTrans = 8,  // Tahoma 9, navy
    tsNormal3 = 9,     // bold, red
};

enum TParaStyleNo { psRight = 0, psCentered = 1, psLeftStyle = 2 };

std::shared_ptr<ui::TRVStyle> MainStyleSheet();

}  // namespace app
