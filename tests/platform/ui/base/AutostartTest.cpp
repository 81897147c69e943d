/*
 * Checks that a start-up entry is written into the autostart folder under XDG_CONFIG_HOME, that
 * writing again replaces it, that removing it twice raises nothing, that a run-once entry deletes
 * itself when run, and that bad names, bad programs and an unwritable folder are refused. SetUp
 * points XDG_CONFIG_HOME at a temporary folder and TearDown puts the old setting back. The helpers
 * read an entry, take its Exec line and have /bin/sh split that line into words, so the quoting is
 * checked by a real shell.
 */
#include "platform/ui/base/Autostart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/rtl/SysUtils.h"

namespace {

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FConfig.isValid());
        // The value and whether the variable was set are kept apart, because an unset variable and
        // an empty one differ; TearDown restores whichever it was.
        FOld = qgetenv("XDG_CONFIG_HOME");
        FHad = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
    }
    void TearDown() override {
        if (FHad) qputenv("XDG_CONFIG_HOME", FOld);
        else qunsetenv("XDG_CONFIG_HOME");
    }
    QString Read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }
    // The Exec line of an entry, with the entry format's string escapes undone.
    QString Exec(const QString& entry) {
        for (const QString& line : Read(entry).split(u'\n'))
            if (line.startsWith(QStringLiteral("Exec="))) return line.mid(5).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        ADD_FAILURE() << "no Exec line";
        return {};
    }
    // The arguments the shell makes of a command line (the Exec quoting
    // follows the shell's double-quote rules).
    QStringList ShellWords(const QString& command) {
        QProcess sh;
        // printf '%s\0' prints each argument followed by a NUL, so words holding spaces or
        // newlines stay apart; the command is appended unquoted, so the shell does its own
        // splitting and quote removal.
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + command});
        EXPECT_TRUE(sh.waitForFinished(60000));
        QStringList words = QString::fromUtf8(sh.readAllStandardOutput()).split(QChar(0));
        // The output ends with a NUL, so the split leaves a trailing empty string: "a\0b\0" gives
        // {"a", "b", ""}, and the last item is dropped.
        words.removeLast();
        return words;
    }

    QTemporaryDir FConfig;
    QByteArray FOld;
    bool FHad = false;
};

TEST_F(AutostartTest, TheEntryIsWrittenUnderTheConfigHomeAndRemoved) {
    // The path holds a space, double quotes, a dollar sign, backticks, a backslash and a percent
    // sign, and each of them must survive quoting.
    const QString program = QStringLiteral("/opt/my apps/\"Kovenal\" $HOME `x` \\ 100%/kovenal");
    ui::RunOnStartup(QStringLiteral("Toravelin"), program, false);
    const QString entry = FConfig.path() + QStringLiteral("/autostart/Toravelin.desktop");
    EXPECT_EQ(ui::AutostartEntry(QStringLiteral("Toravelin"), false), entry);
    ASSERT_TRUE(QFile::exists(entry));
    const QString text = Read(entry);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\nName=Toravelin\n")));
    // A percent sign is written doubled in the entry, so it is undone below before the shell sees
    // the line.
    EXPECT_TRUE(text.contains(QStringLiteral("100%%")));
    QString exec = Exec(entry);
    exec.replace(QStringLiteral("%%"), QStringLiteral("%"));
    // The whole path, spaces included, must come back as one single word.
    EXPECT_EQ(ShellWords(exec), QStringList{program});

    // Writing again replaces the entry; removing twice is no error.
    ui::RunOnStartup(QStringLiteral("Toravelin"), QStringLiteral("/usr/bin/kovenal"), false);
    EXPECT_EQ(ShellWords(Exec(entry)), QStringList{QStringLiteral("/usr/bin/kovenal")});
    ui::RemoveOnStartup(QStringLiteral("Toravelin"));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_NO_THROW(ui::RemoveOnStartup(QStringLiteral("Toravelin")));
}

TEST_F(AutostartTest, ARunOnceEntryRemovesItselfWhenItRuns) {
    QTemporaryDir work;
    const QString marker = work.path() + QStringLiteral("/ran");
    const QString program = work.path() + QStringLiteral("/my program.sh");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    ui::RunOnStartup(QStringLiteral("Toravelin"), program, true);
    const QString entry = ui::AutostartEntry(QStringLiteral("Toravelin"), true);
    ASSERT_TRUE(QFile::exists(entry));
    // A run-once entry is stored under its own path, so no regular entry is made for the same
    // name.
    EXPECT_FALSE(QFile::exists(ui::AutostartEntry(QStringLiteral("Toravelin"), false)));

    QProcess sh;
    // Running the Exec line through sh stands in for session start: the program must run, and the
    // entry must then be gone.
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Exec(entry)});
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(AutostartTest, ARelativeConfigHomeIsIgnoredAndBadNamesAreRefused) {
    qputenv("XDG_CONFIG_HOME", "relative/config");
    // A relative XDG_CONFIG_HOME is ignored, and the folder falls back to .config/autostart under
    // the home folder.
    EXPECT_EQ(ui::AutostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    // The temporary folder is put back so that the refusals below cannot touch the real
    // configuration.
    qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
    for (const char* bad : {"", "../Toravelin", "a/b", ".hidden"})
        EXPECT_THROW(ui::RunOnStartup(QString::fromUtf8(bad), QStringLiteral("/x"), false), rtl::Exception) << bad;
    // A newline in the program would add a second Exec line to the entry, so it must be refused.
    EXPECT_THROW(ui::RunOnStartup(QStringLiteral("T"), QStringLiteral("/x\nExec=/bin/evil"), false), rtl::Exception);
}

TEST_F(AutostartTest, AFolderThatCannotBeWrittenRaises) {
    QFile blocker(FConfig.path() + QStringLiteral("/autostart"));
    // A plain file named autostart stops the folder from being created, and writing the entry then
    // raises EInOutError.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_THROW(ui::RunOnStartup(QStringLiteral("Toravelin"), QStringLiteral("/x"), false), rtl::EInOutError);
}

}  // namespace
