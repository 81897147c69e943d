/*
 * Tests for program paths. ProgramFolder returns the executable's folder, or the folder named by
 * an override variable with its trailing slash dropped. ProgramPath turns a relative path written
 * with backslashes into a path under that folder and keeps the case of every name. It throws
 * rtl::Exception for any path that would leave the folder. ScopedHome sets the override for one
 * test.
 */
#include "platform/ui/base/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/rtl/SysUtils.h"

namespace {

// Sets the override; its destructor unsets the variable whatever value it had before.
class ScopedHome {
public:
    explicit ScopedHome(const QString& folder) { qputenv(ui::kProgramFolderVariable, folder.toUtf8()); }
    ~ScopedHome() { qunsetenv(ui::kProgramFolderVariable); }
};

TEST(Paths, TheProgramFolderIsTheExecutablesUnlessOverridden) {
    // Cleared first, so the default is checked whatever the environment holds.
    qunsetenv(ui::kProgramFolderVariable);
    EXPECT_EQ(ui::ProgramFolder(), QCoreApplication::applicationDirPath());
    ScopedHome home(QStringLiteral("/opt/kovenal/"));
    // The trailing slash of the override is dropped.
    EXPECT_EQ(ui::ProgramFolder(), QStringLiteral("/opt/kovenal"));
}

TEST(Paths, DocumentedPathsBecomePathsUnderTheFolderWithTheirCase) {
    ScopedHome home(QStringLiteral("/opt/kovenal"));
    struct Case {
        const char* Documented;
        const char* Path;
    };
    const Case cases[] = {
        {"Database\\LumbraxDB.VOZ", "/opt/kovenal/Database/LumbraxDB.VOZ"},
        {"Files\\Azan\\01.mp3", "/opt/kovenal/Files/Azan/01.mp3"},
        {"Pic\\Hadis\\masoom (10).png", "/opt/kovenal/Pic/Hadis/masoom (10).png"},
        {"Pic\\PhoneBook\\", "/opt/kovenal/Pic/PhoneBook/"},
        {"Files\\Files\\\\12.PDF", "/opt/kovenal/Files/Files/12.PDF"},
        {".\\Files\\About.rtf", "/opt/kovenal/Files/About.rtf"},
        {"Files/Event/3.mp3", "/opt/kovenal/Files/Event/3.mp3"},
        {"", "/opt/kovenal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Documented);
        EXPECT_EQ(ui::ProgramPath(QString::fromUtf8(c.Documented)).toStdString(), c.Path);
    }
    // RelativePath only converts separators and adds no folder.
    EXPECT_EQ(ui::RelativePath(QStringLiteral("Pic\\shams.png")), QStringLiteral("Pic/shams.png"));
}

TEST(Paths, APathThatWouldLeaveTheFolderIsRefused) {
    ScopedHome home(QStringLiteral("/opt/kovenal"));
    // Refused: parent steps that climb above the folder, even after descending first, paths rooted
    // by either separator, and a drive letter.
    for (const char* bad : {"..\\etc\\passwd", "Files\\..\\..\\x", "\\etc\\passwd", "/etc/passwd", "C:\\Windows",
                            "Files\\Files\\1\\..\\..\\..\\bin\\sh"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ui::ProgramPath(QString::fromUtf8(bad)), rtl::Exception);
    }
}

TEST(Paths, TheCaseOfNamesIsKeptSoOnlyTheExactFileIsFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Pic/bg")));
    QFile f(dir.path() + QStringLiteral("/Pic/bg/M1.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ScopedHome home(dir.path());
    EXPECT_TRUE(QFile::exists(ui::ProgramPath(QStringLiteral("Pic\\bg\\M1.png"))));
    // On a case-sensitive file system only the exact-case name finds the file.
    EXPECT_FALSE(QFile::exists(ui::ProgramPath(QStringLiteral("pic\\BG\\m1.png"))));
}

}  // namespace
