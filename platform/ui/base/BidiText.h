// Texts shown inside the program's right-to-left windows (message boxes,
// the engine's dialogs, labels of text from outside: file names, the
// engine's English messages).
//
// A right-to-left window lays every paragraph out right to left, whatever
// its letters: an English question then shows its "?" at the front. Each
// line here takes the direction of its first letter, as the platform the
// program comes from did: a line that starts with a Latin letter is laid
// out left to right (an embedding), one that starts with a Persian letter
// or with no letter at all right to left. A right-to-left mark before
// either keeps the paragraph right to left, so every line stands at the
// window's right and a leading digit or bracket does not turn it.
#pragma once

#include <QString>

namespace ui {

QString DirectedLines(const QString& Text);

// A value from a record shown in a right-to-left place (a grid's cell).
// One without a right-to-left letter (a phone number typed with spaces, a
// Latin title, a web address) is laid out left to right, so it reads in the
// order it was typed: in a right-to-left paragraph the groups of a number
// parted by spaces stand in reverse. One with a right-to-left letter comes
// back as it is.
QString InWrittenOrder(const QString& Text);

}  // namespace ui
