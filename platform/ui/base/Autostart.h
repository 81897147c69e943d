// Start with the desktop: an XDG autostart entry in place of the Run value
// of the original desktop's registry, under the same names and calls.
//
// RunOnStartup writes "<config>/autostart/<sProgTitle>.desktop", where
// <config> is $XDG_CONFIG_HOME or ~/.config, whose Exec line starts
// sCmdLine (the program's full path, quoted whole, so that spaces and
// quotes in it stay one argument). With bRunOnce the entry removes itself
// when it runs, as a RunOnce value did. RemoveOnStartup deletes the entry
// that RunOnStartup (bRunOnce false) wrote; a missing entry is no error.
// A folder or file that cannot be written raises rtl::EInOutError.
#pragma once

#include <QString>

namespace ui {

void RunOnStartup(const QString& sProgTitle, const QString& sCmdLine, bool bRunOnce);
void RemoveOnStartup(const QString& sProgTitle);

// "<config>/autostart", and the entry of a title there.
QString AutostartFolder();
QString AutostartEntry(const QString& sProgTitle, bool bRunOnce);

// One argument of an Exec line, quoted and escaped as the desktop entry
// format asks (its string escapes included).
QString DesktopExecArgument(const QString& argument);

}  // namespace ui
