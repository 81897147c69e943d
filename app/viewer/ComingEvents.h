// The list of coming occasions (today to five days on) with their suggested
// programmes, in the viewer. The gadget's menu and the viewer's back link
// run it.
#pragma once

#include <QString>

namespace app {

class TfView;
class TProgramData;

// Builds the list from tbPrEvent and shows the viewer modally (brings it up
// when it is already shown); the viewer's back link then leads to the list
// again. False, with nothing shown, when no occasion
// falls in the next five days.
bool ShowComingEvents(TfView& View, TProgramData& Data);

// What the gadget's menu item runs: the list, or a message that no
// occasion falls in the next five days (a menu item that silently did
// nothing would look broken).
void ComingEventsMenuClick(TfView& View, TProgramData& Data);
// The menu item's text and the message.
QString ComingEventsMenuText();
QString NoComingEventsText();

}  // namespace app
