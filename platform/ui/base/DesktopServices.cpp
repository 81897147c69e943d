/*
 * Saves the current title, font and style, then installs the program's title, font substitutes,
 * default font and digit style; the destructor puts the saved three back.
 */
#include "platform/ui/base/DesktopServices.h"

#include <QApplication>

#include "platform/ui/base/Fonts.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/PersianDigitsStyle.h"

namespace ui {

TDesktopServices::TDesktopServices(const QString& title)
    : FPreviousTitle(ApplicationTitle()),
      FPreviousFont(QApplication::font()),
      FPreviousStyle(QApplication::style()->name()),
      FScopedClock(FClock),
      FWindowLog(TWindowLog::FromEnvironment()),
      FExitWhenShown(TExitWhenShown::FromEnvironment()) {
    SetApplicationTitle(title);
    QApplication::setApplicationDisplayName(title);
    InstallFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
    QApplication::setStyle(new TPersianDigitsStyle(FPreviousStyle));
}

TDesktopServices::~TDesktopServices() {
    // Restored in reverse of construction; the clock, window log and exit probe are undone
    // afterwards by their members' own destructors.
    QApplication::setStyle(FPreviousStyle);
    QApplication::setFont(FPreviousFont);
    SetApplicationTitle(FPreviousTitle);
}

}  // namespace ui
