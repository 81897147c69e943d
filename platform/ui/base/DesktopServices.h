// What the program installs once its toolkit application exists and
// removes again when it ends (in reverse): the toolkit's
// Persian texts (Translations.h), the arrangement of file dialogs
// (FileDialogs.h), the program's title for its
// boxes, the font substitutes with the windows' default font (Tahoma 8, as
// the forms are designed), the style that shows digits in Persian
// (PersianDigitsStyle.h), Iran's civil time as the program's clock, and,
// for end-to-end runs and the start-up benchmark that ask for them, the log
// of what the windows show and the exit once a named window is shown.
//
// The filter that keeps the toolkit's notes off the terminal
// (ProgramMessages.h) comes before the application, whose making already
// writes some.
//
//   ui::TProgramMessages terminal;
//   ui::PrepareDesktopEnvironment();
//   ui::TQtApplication app(argc, argv);
//   ui::TDesktopServices services(QStringLiteral("Toravelin"));
//   ... create the data module and the windows, run ...
#pragma once

#include <memory>

#include <QFont>
#include <QString>

#include "platform/rtl/Clock.h"
#include "platform/ui/base/ExitWhenShown.h"
#include "platform/ui/base/FileDialogs.h"
#include "platform/ui/base/IranClock.h"
#include "platform/ui/base/Translations.h"
#include "platform/ui/base/WindowLog.h"

namespace ui {

class TDesktopServices {
public:
    explicit TDesktopServices(const QString& title);
    ~TDesktopServices();
    TDesktopServices(const TDesktopServices&) = delete;
    TDesktopServices& operator=(const TDesktopServices&) = delete;

    const TIranClock& Clock() const { return FClock; }
    const TToolkitTranslations& Translations() const { return FTranslations; }
    TFileDialogs& FileDialogs() { return FFileDialogs; }

private:
    TToolkitTranslations FTranslations;
    TFileDialogs FFileDialogs;
    QString FPreviousTitle;
    QFont FPreviousFont;
    QString FPreviousStyle;
    TIranClock FClock;
    rtl::ScopedClock FScopedClock;
    std::unique_ptr<TWindowLog> FWindowLog;
    std::unique_ptr<TExitWhenShown> FExitWhenShown;
};

}  // namespace ui
