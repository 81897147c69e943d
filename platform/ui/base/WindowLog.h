// What the program's windows show, written to a text file for end-to-end
// runs: a script that drives the program with the mouse and keyboard reads
// from it where a control is and what it says, as a user reads the screen.
// It is switched on only by the setting KOVENAL_WINDOW_LOG (the file's
// path); the program never reads the file.
//
// The file is rewritten whole (write, then rename) a few times a second
// while its content changes, so a reader never sees half a picture. One
// line per visible control that has a name, a hint or a text, fields
// separated by tabs:
//   window  kind  name  x,y,w,h  hint  text
// window is the top-level window's object name (else its title); kind is
// "window" for the window's own line (its title in text), else the
// control's class; x,y,w,h are screen coordinates. A grid adds a line
// "cell" per shown cell (name "row,column"), a menu one "item" per entry.
// Line breaks inside a text are written as "\n".
#pragma once

#include <memory>

#include <QString>

class QTimer;

namespace ui {

inline constexpr char kWindowLogVariable[] = "KOVENAL_WINDOW_LOG";

// The lines describing every visible top-level window, in the format above.
QString DescribeWindows();

class TWindowLog {
public:
    explicit TWindowLog(const QString& fileName);
    ~TWindowLog();
    TWindowLog(const TWindowLog&) = delete;
    TWindowLog& operator=(const TWindowLog&) = delete;

    // Writes the file now when the windows changed since the last write.
    void Refresh();

    // A log on the file named by the setting, or none when it is not set.
    static std::unique_ptr<TWindowLog> FromEnvironment();

private:
    QString FFileName;
    QString FLast;
    std::unique_ptr<QTimer> FTimer;
};

}  // namespace ui
