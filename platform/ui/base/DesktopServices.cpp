#include "platform/ui/base/DesktopServices.h"

#include <QApplication>

#include "platform/ui/base/Fonts.h"
#include "platform/ui/base/Messages.h"

namespace ui {

TDesktopServices::TDesktopServices(const QString& title)
    : FPreviousTitle(ApplicationTitle()),
      FPreviousFont(QApplication::font()),
      FScopedClock(FClock),
      FWindowLog(TWindowLog::FromEnvironment()),
      FExitWhenShown(TExitWhenShown::FromEnvironment()) {
    SetApplicationTitle(title);
    QApplication::setApplicationDisplayName(title);
    InstallFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
}

TDesktopServices::~TDesktopServices() {
    QApplication::setFont(FPreviousFont);
    SetApplicationTitle(FPreviousTitle);
}

}  // namespace ui
