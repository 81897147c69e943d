// The toolkit's file dialogs as a Persian-speaking user meets them: their
// labels come from the toolkit's Persian catalogue (Translations.h) and the
// window is laid out right to left like every other, but a path, a file
// name, a size and a date are left-to-right texts (or, for a Persian file
// name, a text of its own direction) that right-to-left layout would
// mirror: "/home/sara" would read "home/sara/". So the folder box and the
// name box run left to right (the folder box's path drawn in the box's own
// direction, not in the application's, which the toolkit's painter takes),
// and each text of the file list is isolated in the direction of its first
// letter. The list's type column names a folder "پوشه" and a file
// "پرونده" with its extension, not in the machine's locale's words, its
// size column writes a file's size in Persian digits and units, and
// its date column shows a file's time as the program writes times (given
// by SetDateText, its digits drawn as the program's windows draw them,
// PersianDigitsStyle.h; without one the toolkit's text stays).
//
// A dialog opens in the folder the user last chose a file from in this
// run, else in the user's home folder, never in the program's working
// folder (which is wherever the program was started from).
//
// One object, installed by the program (DesktopServices.h), watches the
// application for file dialogs being shown; the program's windows call the
// toolkit's dialogs as usual. A dialog that the platform shows natively has
// no widgets of ours to arrange and is left to the platform.
#pragma once

#include <functional>
#include <utility>

#include <QObject>
#include <QString>

class QDateTime;

class QFileDialog;

namespace ui {

class TFileDialogs final : public QObject {
public:
    // Watches the application, which must exist, until destroyed.
    TFileDialogs();
    ~TFileDialogs() override;

    // The folder the next dialog opens in.
    QString StartFolder() const;

    // Arranges Dialog as described above (done by the watch at its first show).
    void Arrange(QFileDialog& Dialog);

    // How the file list writes a file's time of change, for the dialogs
    // arranged from now on; an empty text leaves the toolkit's.
    using TDateText = std::function<QString(const QDateTime&)>;
    void SetDateText(TDateText DateText) { FDateText = std::move(DateText); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QString FLastFolder;
    TDateText FDateText;
};

// Wraps Text in a first-strong isolate (U+2068 ... U+2069), so that it
// keeps its own direction inside a right-to-left line.
QString IsolatedText(const QString& Text);

}  // namespace ui
