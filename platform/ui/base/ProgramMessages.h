// What the program writes to its terminal: its own log (the categories
// named "kovenal.*", such as a sound that cannot be played) and failures
// that end or cripple it (critical and fatal messages), nothing else. The
// toolkit and its media back-end write progress and probing notes to the
// same stream ("listing codecs", a sound server that is not running) that a
// user never asked for. A user who asks for the toolkit's messages, through
// QT_LOGGING_RULES, gets them all.
//
// Installed by the program for its run (DesktopServices.h), taken back at
// its end; the messages it lets through go to the handler that was there.
#pragma once

#include <QtGlobal>

namespace ui {

// Whether a message of Type in Category reaches the terminal when the user
// asked for nothing.
bool IsProgramMessage(QtMsgType Type, const char* Category);

class TProgramMessages {
public:
    TProgramMessages();
    ~TProgramMessages();
    TProgramMessages(const TProgramMessages&) = delete;
    TProgramMessages& operator=(const TProgramMessages&) = delete;

private:
    QtMessageHandler FPrevious = nullptr;
};

}  // namespace ui
