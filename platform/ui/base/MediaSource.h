// The media file a toolkit player plays, handed over as an open file.
//
// The toolkit's media back-end turns a file address into the path it
// gives its demuxer through an 8-bit Latin-1 conversion: every Persian
// letter of a path (the user's own sound files, a reciter's folder)
// becomes '?', and the file "cannot be opened". An open file is read
// through the toolkit's device interface instead, whatever its name; its
// address still goes along, for the demuxer's guess from the extension.
//
// The player owns the open file; the one it replaces is released only
// after the player's back-end has let go of it (its decoder is deleted
// later in the same event loop, and the file after it). A file that
// cannot be opened goes by its address, so the player reports the error
// as for any other unplayable file.
#pragma once

#include <QString>

class QMediaPlayer;

namespace ui {

// Plays Path (a local file; empty: nothing) in Player from now on.
void SetMediaFile(QMediaPlayer& Player, const QString& Path);

}  // namespace ui
