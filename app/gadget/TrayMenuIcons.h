// The icons of the tray menu's entries. The gadget's own pictures stand
// for the entries that show it or end it (the sun for «نمایش گجت», the exit
// picture for «خروج»), and a small calendar sheet with today's Solar day
// for «نمایش تقویم», so the menu looks like the gadget it belongs to. A
// database without those pictures still gives every entry an icon: they
// are drawn then.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace app {

// The gadget's entry: its sun picture, else a drawn sun.
QIcon GadgetMenuIcon(const QPixmap& Sun);
// The calendar's entry: a sheet with the day of the month on it.
QIcon CalendarMenuIcon(int Day);
// The exit entry: the gadget's exit picture, else a drawn cross.
QIcon ExitMenuIcon(const QPixmap& Exit);

}  // namespace app
