// Opening addresses and documents with the desktop's handlers, behind
// allow-lists.
//
// The addresses come from the database and from the network (feed links,
// account links, the about pages), so they are untrusted: only web pages
// (http, https with a host) and mail addresses (mailto with an address)
// are handed on; "file:", scripts and every other scheme are refused.
// Documents are opened only when they are existing regular files with an
// extension from a fixed list and are not programs (an executable header
// or a "#!" line is refused whatever the name says), so that a crafted row
// can never start a local program. A document is handed on only when the
// desktop names a program for its type (DesktopHasProgramFor): the
// desktop's opener itself reports success for a file nobody takes. The
// functions return whether anything was handed on; the caller tells the
// user when nothing was.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class QUrl;

namespace ui {

// The address as it would be opened, or an empty URL when it is refused.
bool IsAllowedAddress(const QString& address, QUrl* url = nullptr);
// True for an existing regular file with an allowed extension that is no program.
bool IsAllowedDocument(const QString& path);
const QStringList& AllowedDocumentExtensions();

// Whether the desktop names a program that opens files of path's type
// (`xdg-mime query default` for its type and the type's other names);
// false when the desktop's tools are not there to say.
bool DesktopHasProgramFor(const QString& path);
// How long one question to the desktop may take.
inline constexpr int kDesktopQueryLimitMs = 10000;

bool ShellOpenAddress(const QString& address);
bool ShellOpenDocument(const QString& path);

// What hands a URL to the desktop (for a local file, after asking
// DesktopHasProgramFor; then xdg-open through Qt);
// replaceable so that tests see what would be opened without opening it.
using TShellLauncher = std::function<bool(const QUrl&)>;

class ScopedShellLauncher {
public:
    explicit ScopedShellLauncher(TShellLauncher launcher);
    ~ScopedShellLauncher();
    ScopedShellLauncher(const ScopedShellLauncher&) = delete;
    ScopedShellLauncher& operator=(const ScopedShellLauncher&) = delete;

private:
    TShellLauncher FPrevious;
};

}  // namespace ui
