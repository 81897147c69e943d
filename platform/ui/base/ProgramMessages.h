// What the program writes to its terminal: its own log (the categories
// named "kovenal.*", such as a sound that cannot be played) and failures
// that end or cripple it (critical and fatal messages), nothing else. The
// toolkit and its media back-end write progress and probing notes to the
// same stream ("listing codecs", a sound server that is not running, a
// missing runtime folder) that a user never asked for, and the media
// back-end's decoder library writes its own notes there directly (a
// length estimated from the bit rate): its log level is set to quiet for
// the run, once the back-end has loaded it (QuietMediaDecoder). A user who asks for the toolkit's messages, through
// QT_LOGGING_RULES, gets them all, the decoder's included.
//
// Installed by the program's host for its run, before the toolkit's
// application is made (making it already writes notes), and taken back at
// its end, the decoder's log level too; the messages it lets through go to
// the handler that was there. A library never installs it.
#pragma once

#include <QtGlobal>

namespace ui {

// Whether a message of Type in Category reaches the terminal when the user
// asked for nothing.
bool IsProgramMessage(QtMsgType Type, const char* Category);

// Told by the players each time they are handed a file, the media
// back-end loaded: while the program's filter is installed (and the user
// asked for nothing), sets the back-end's decoder library's log to quiet,
// until the filter goes. Does nothing otherwise, so a library's player
// never changes the decoder's settings on its own.
void QuietMediaDecoder();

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
