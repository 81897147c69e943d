/*
 * Tests three shell helpers: whether the desktop has a program for a document's type, which
 * addresses ShellOpenAddress hands on, and which files ShellOpenDocument passes on. The desktop
 * test builds a private set of XDG folders under a temporary directory and rewrites a program
 * entry and a defaults list for each case. The other two tests install a ScopedShellLauncher whose
 * lambda records each URL and returns true instead of launching anything. Each helper's return
 * value and the count of recorded URLs therefore show what it let through.
 */
#include "platform/ui/base/Shell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

#include "tests/platform/ui/base/SavedVariable.h"

namespace {

// Creates the parent folder first: section(u'/', 0, -2) drops the last path component, so
// ".../data/applications/writer.desktop" gives ".../data/applications". The ASSERT_TRUE returns
// only from this helper, not from the calling test.
void WriteFile(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(Path.section(u'/', 0, -2));
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    f.write(Bytes);
}

// The desktop's answer whether a program opens a type, in a desktop of the
// test's own (private data and configuration folders, no desktop session
// named): none without a program; a program that declares the type's name
// or another name of the same type (RTF is application/rtf and text/rtf);
// none for a program of another type, unless the user made it the default.
TEST(Shell, AProgramForADocumentIsAskedOfTheDesktop) {
    // Where xdg-mime cannot be found on PATH, the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed (scripts/setup installs xdg-utils)";
    QTemporaryDir root;
    // These are the variables that could lead the query to the machine's own data, configuration
    // or desktop session.
    const char* const names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"};
    std::vector<std::unique_ptr<uitest::SavedVariable>> saved;
    // Each value is saved in its own SavedVariable before anything is unset; the vector holds them
    // until the test ends.
    for (const char* name : names) saved.push_back(std::make_unique<uitest::SavedVariable>(name));
    for (const char* name : names) qunsetenv(name);
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    qputenv("XDG_DATA_DIRS", (root.path() + "/system").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root.path() + "/system-config").toUtf8());
    QDir().mkpath(root.path() + "/data");
    // The machine's type database, without the machine's programs.
    QDir().mkpath(root.path() + "/system");
    // The test stops if the link cannot be made, since type detection would then have no database.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), root.path() + "/system/mime"));
    const QString rtf = root.path() + "/occasion.rtf", png = root.path() + "/photo.png";
    WriteFile(rtf, "{\\rtf1 a}");
    WriteFile(png, QByteArray("\x89PNG\r\n\x1a\n", 8));
    struct Case {
        const char* Declares;     // the program's MimeType line; nullptr: no program at all
        const char* Association;  // the user's default, or nullptr
        bool Rtf, Png;
    };
    // The last two cases differ only in the user's default. A program declaring only text/plain
    // answers for PNG once mimeapps.list names it for image/png, while RTF stays false.
    const Case cases[] = {
        {nullptr, nullptr, false, false},
        {"application/rtf;", nullptr, true, false},
        {"text/rtf;", nullptr, true, false},
        {"text/plain;", nullptr, false, false},
        {"text/plain;", "image/png=writer.desktop", false, true},
    };
    // Each case first removes the previous case's program entry and defaults list, so no case
    // inherits another's setup.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Declares ? c.Declares : "-") + " " + (c.Association ? c.Association : "-"));
        QDir(root.path() + "/data/applications").removeRecursively();
        QFile::remove(root.path() + "/config/mimeapps.list");
        if (c.Declares)
            WriteFile(root.path() + "/data/applications/writer.desktop",
                      QByteArray("[Desktop Entry]\nType=Application\nName=Writer\nExec=true %f\nMimeType=") + c.Declares +
                          "\n");
        if (c.Association)
            WriteFile(root.path() + "/config/mimeapps.list", QByteArray("[Default Applications]\n") + c.Association + "\n");
        EXPECT_EQ(ui::DesktopHasProgramFor(rtf), c.Rtf);
        EXPECT_EQ(ui::DesktopHasProgramFor(png), c.Png);
    }
}

// Scheme case and surrounding spaces do not matter. Only http, https and mailto pass. A host is
// required, spaces and line breaks inside are refused, and mailto needs exactly one "@" with a
// plain part before it.
TEST(Shell, OnlyWebAndMailAddressesAreHandedOn) {
    struct Case {
        const char* Address;
        bool Allowed;
    };
    const Case cases[] = {
        {"http://www.example.ir/news/1.html", true},
        {"https://example.ir/?q=%D8%B3", true},
        {"HTTPS://Example.ir", true},
        {"mailto:info@example.ir", true},
        {"  https://example.ir  ", true},
        {"file:///usr/bin/xterm", false},
        {"file:///home/user/a.pdf", false},
        {"/usr/bin/xterm", false},
        {"xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.ir/a", false},
        {"smb://host/share", false},
        {"http:///nohost", false},
        {"https://exa mple.ir", false},
        {"http://example.ir/\nfile:///x", false},
        {"mailto:", false},
        {"mailto:nobody", false},
        {"mailto:a@b@c", false},
        {"mailto:file:///x@y", false},
        {"", false},
    };
    std::vector<QUrl> opened;
    // The launcher always reports success, so a false result can come only from the address check.
    ui::ScopedShellLauncher launcher([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        const size_t before = opened.size();
        EXPECT_EQ(ui::ShellOpenAddress(QString::fromUtf8(c.Address)), c.Allowed);
        // A refused address must leave the recorded list unchanged; an allowed one adds exactly
        // one URL.
        EXPECT_EQ(opened.size(), before + (c.Allowed ? 1 : 0));
    }
    // The first allowed address reaches the launcher with its text unchanged.
    EXPECT_EQ(opened.front().toString(), QStringLiteral("http://www.example.ir/news/1.html"));
}

TEST(Shell, DocumentsOpenByTheirExtensionButNeverAProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // EXPECT rather than ASSERT, because ASSERT cannot return from a lambda that returns a
    // QString.
    auto make = [&](const char* name, const QByteArray& content) {
        const QString path = dir.path() + u'/' + QString::fromUtf8(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    };
    const QString pdf = make("12.pdf", "%PDF-1.4\n");
    // An upper-case extension and a non-Latin name are still accepted.
    const QString upper = make("نامه.DOCX", "PK\x03\x04");
    const QString script = make("run.sh", "#!/bin/sh\n");
    // The name says pdf but the bytes do not, as with evil.txt; both must be refused.
    const QString elfNamedPdf = make("evil.pdf", QByteArray("\x7f" "ELF\x02\x01", 6));
    const QString scriptNamedTxt = make("evil.txt", "#!/bin/sh\nrm -rf ~\n");
    const QString desktop = make("x.desktop", "[Desktop Entry]\n");
    const QString noExtension = make("README", "text");
    const QString linkToProgram = dir.path() + QStringLiteral("/link.pdf");
    // A link with a document extension whose target is a program.
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), linkToProgram));

    std::vector<QUrl> opened;
    ui::ScopedShellLauncher launcher([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    EXPECT_TRUE(ui::ShellOpenDocument(pdf));
    EXPECT_TRUE(ui::ShellOpenDocument(upper));
    // Besides the mismatched files, the refused list covers a missing file, a folder, a program
    // given directly and an empty path.
    for (const QString& refused : {script, elfNamedPdf, scriptNamedTxt, desktop, noExtension, linkToProgram,
                                   dir.path() + QStringLiteral("/missing.pdf"), dir.path(),
                                   QStringLiteral("/bin/sh"), QString()}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_FALSE(ui::ShellOpenDocument(refused));
    }
    // Only the pdf and the DOCX reach the launcher, in call order; the pdf is passed as a
    // local-file URL of the same path.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), pdf);
}

}  // namespace
