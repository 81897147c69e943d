#include "platform/ui/base/UserDataFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ui/base/Paths.h"
#include "tests/platform/ui/base/SavedVariable.h"

namespace {

void Write(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(Path.section(u'/', 0, -2));
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    f.write(Bytes);
}

QByteArray Read(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(UserDataFolder, FollowsXdgDataHomeElseHome) {
    uitest::SavedVariable xdg("XDG_DATA_HOME"), home("HOME");
    qputenv("HOME", "/home/sara");
    qputenv("XDG_DATA_HOME", "/data/sara/");
    EXPECT_EQ(ui::UserDataFolder(), QStringLiteral("/data/sara/kovenal"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ui::UserDataFolder(), QStringLiteral("/home/sara/.local/share/kovenal"));
    qputenv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(ui::UserDataFolder(), QStringLiteral("/home/sara/.local/share/kovenal"));
}

// The first start copies everything but the executable; a later one adds
// what is missing and never overwrites the user's own files; a journal
// beside the shipped database travels with it.
TEST(UserDataFolder, CopiesWhatIsMissingAndKeepsTheUsersFiles) {
    QTemporaryDir root;
    const QString shipped = root.path() + QStringLiteral("/lib/kovenal"), data = root.path() + QStringLiteral("/data");
    Write(shipped + QStringLiteral("/kovenal"), "program");
    Write(shipped + QStringLiteral("/Database/LumbraxDB.VOZ"), "shipped database");
    Write(shipped + QStringLiteral("/Database/LumbraxDB.VOZ-journal"), "journal");
    Write(shipped + QStringLiteral("/Files/Azan/01.mp3"), "call");
    Write(shipped + QStringLiteral("/Pic/PhoneBook/.keep"), "");

    ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"));
    EXPECT_EQ(Read(data + QStringLiteral("/Database/LumbraxDB.VOZ")), "shipped database");
    EXPECT_EQ(Read(data + QStringLiteral("/Database/LumbraxDB.VOZ-journal")), "journal");
    EXPECT_EQ(Read(data + QStringLiteral("/Files/Azan/01.mp3")), "call");
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/Pic/PhoneBook/.keep")));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/kovenal")));

    // The user's changes, then a reinstall that ships new files.
    Write(data + QStringLiteral("/Database/LumbraxDB.VOZ"), "the user's database");
    QFile::remove(data + QStringLiteral("/Database/LumbraxDB.VOZ-journal"));
    Write(data + QStringLiteral("/Pic/PhoneBook/7.jpg"), "photo");
    Write(shipped + QStringLiteral("/Files/Azan/02.mp3"), "another call");
    ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"));
    EXPECT_EQ(Read(data + QStringLiteral("/Database/LumbraxDB.VOZ")), "the user's database");
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/Database/LumbraxDB.VOZ-journal")))
        << "a shipped journal must never reach a database it does not belong to";
    EXPECT_EQ(Read(data + QStringLiteral("/Pic/PhoneBook/7.jpg")), "photo");
    EXPECT_EQ(Read(data + QStringLiteral("/Files/Azan/02.mp3")), "another call");
}

// A copy cut short (no space, a kill) leaves no half file under a real name.
TEST(UserDataFolder, AFailedCopyRaisesAndLeavesNoHalfFile) {
    QTemporaryDir root;
    const QString shipped = root.path() + QStringLiteral("/lib"), data = root.path() + QStringLiteral("/data");
    Write(shipped + QStringLiteral("/Database/LumbraxDB.VOZ"), "db");
    Write(shipped + QStringLiteral("/Files/x.rtf"), "x");
    // A file where a folder must go: no folder can be made there, not even by root.
    Write(data + QStringLiteral("/Files"), "in the way");
    EXPECT_THROW(ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal")), std::exception);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/Database/LumbraxDB.VOZ")))
        << "the database is copied last, so its presence means the copy is whole";
    QFile::remove(data + QStringLiteral("/Files"));
    ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"));
    EXPECT_EQ(Read(data + QStringLiteral("/Files/x.rtf")), "x");
    EXPECT_EQ(Read(data + QStringLiteral("/Database/LumbraxDB.VOZ")), "db");
}

// Each file's bytes are durable before it gets its name, and its name
// before the next file is copied; the database is the last name given.
TEST(UserDataFolder, EachFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
    QTemporaryDir root;
    const QString shipped = root.path() + QStringLiteral("/lib"), data = root.path() + QStringLiteral("/data");
    Write(shipped + QStringLiteral("/Database/LumbraxDB.VOZ"), "db");
    Write(shipped + QStringLiteral("/Database/LumbraxDB.VOZ-journal"), "journal");
    Write(shipped + QStringLiteral("/Files/x.rtf"), "x");
    Write(shipped + QStringLiteral("/Pic/a.png"), "a");
    QStringList steps;
    ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"), [&](ui::TCopyStep Step, const QString& Path) {
        steps << QString::number(int(Step)) + u' ' + Path.mid(data.size() + 1);
    });
    ASSERT_EQ(steps.size(), 16) << steps.join(u'\n').toStdString();
    for (int i = 0; i < steps.size(); i += 4) {
        const QString file = steps[i].section(u' ', 1);
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(steps.mid(i, 4), (QStringList{QStringLiteral("0 ") + file, QStringLiteral("1 ") + file,
                                                QStringLiteral("2 ") + file, QStringLiteral("3 ") + file}));
    }
    EXPECT_EQ(steps.last(), QStringLiteral("3 Database/LumbraxDB.VOZ"));
    EXPECT_EQ(steps[steps.size() - 5], QStringLiteral("3 Database/LumbraxDB.VOZ-journal"));
}

// A copy cut at any step of the database's copy leaves no database that
// could be taken for a whole copy, and the next start finishes it.
TEST(UserDataFolder, ACopyCutAtAnyStepOfTheDatabaseIsFinishedNextTime) {
    for (const ui::TCopyStep cut : {ui::TCopyStep::Copied, ui::TCopyStep::FileSynced, ui::TCopyStep::Renamed}) {
        SCOPED_TRACE(int(cut));
        QTemporaryDir root;
        const QString shipped = root.path() + QStringLiteral("/lib"), data = root.path() + QStringLiteral("/data");
        Write(shipped + QStringLiteral("/Database/LumbraxDB.VOZ"), "db");
        Write(shipped + QStringLiteral("/Files/x.rtf"), "x");
        const auto cutter = [&](ui::TCopyStep Step, const QString& Path) {
            if (Step == cut && Path.endsWith(QStringLiteral("LumbraxDB.VOZ"))) throw std::runtime_error("cut");
        };
        EXPECT_THROW(ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"), cutter), std::exception);
        EXPECT_EQ(Read(data + QStringLiteral("/Files/x.rtf")), "x");
        const QString db = data + QStringLiteral("/Database/LumbraxDB.VOZ");
        EXPECT_EQ(QFile::exists(db), cut == ui::TCopyStep::Renamed);
        if (QFile::exists(db)) {
            EXPECT_EQ(Read(db), "db") << "a named database is whole";
        }
        ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"));
        EXPECT_EQ(Read(db), "db");
    }
}

// An installed program (its folder has the install marker) works in the
// user's data folder even when it could write beside itself, as root can;
// one built by hand works in its own folder while it can write there. The
// marker is not copied.
TEST(UserDataFolder, AnInstalledProgramAlwaysUsesTheUsersDataFolder) {
    uitest::SavedVariable xdg("XDG_DATA_HOME");
    QTemporaryDir root;
    const QString data = root.path() + QStringLiteral("/xdg");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    const QString built = root.path() + QStringLiteral("/build"), installed = root.path() + QStringLiteral("/opt");
    for (const QString& folder : {built, installed}) {
        Write(folder + QStringLiteral("/kovenal"), "program");
        Write(folder + QStringLiteral("/Database/LumbraxDB.VOZ"), "db");
    }
    Write(installed + u'/' + QLatin1String(ui::kInstalledMarker), "");
    ASSERT_TRUE(ui::ProgramFolderIsWritable(installed));

    EXPECT_EQ(ui::ProgramFolderFor(built, QStringLiteral("kovenal")), built);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/kovenal/Database/LumbraxDB.VOZ")));
    EXPECT_EQ(ui::ProgramFolderFor(installed, QStringLiteral("kovenal")), data + QStringLiteral("/kovenal"));
    EXPECT_EQ(Read(data + QStringLiteral("/kovenal/Database/LumbraxDB.VOZ")), "db");
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/kovenal/") + QLatin1String(ui::kInstalledMarker)));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/kovenal/kovenal")));
}


// A journal left in the user's folder beside a database that is no longer
// there (the user removed a crashed copy) is no journal of the shipped
// database copied in its place: it goes before the copy, replaced by the
// shipped journal when there is one.
TEST(UserDataFolder, AJournalBesideTheMissingCopyGoesBeforeTheDatabaseIsCopied) {
    for (bool shippedJournal : {false, true}) {
        SCOPED_TRACE(shippedJournal ? "a journal ships too" : "no journal ships");
        QTemporaryDir root;
        const QString shipped = root.path() + QStringLiteral("/lib"), data = root.path() + QStringLiteral("/data");
        Write(shipped + QStringLiteral("/Database/LumbraxDB.VOZ"), "shipped database");
        if (shippedJournal) Write(shipped + QStringLiteral("/Database/LumbraxDB.VOZ-journal"), "shipped journal");
        Write(data + QStringLiteral("/Database/LumbraxDB.VOZ-journal"), "the crashed copy's journal");
        ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"));
        EXPECT_EQ(Read(data + QStringLiteral("/Database/LumbraxDB.VOZ")), "shipped database");
        EXPECT_EQ(Read(data + QStringLiteral("/Database/LumbraxDB.VOZ-journal")),
                  shippedJournal ? QByteArray("shipped journal") : QByteArray("<missing>"));
        // The user's copy there, its journal stays its own.
        Write(data + QStringLiteral("/Database/LumbraxDB.VOZ-journal"), "the user's journal");
        ui::CopyMissingProgramFiles(shipped, data, QStringLiteral("kovenal"));
        EXPECT_EQ(Read(data + QStringLiteral("/Database/LumbraxDB.VOZ-journal")), "the user's journal");
    }
}

TEST(UserDataFolder, AFolderIsWritableWithItsDatabase) {
    QTemporaryDir root;
    EXPECT_TRUE(ui::ProgramFolderIsWritable(root.path()));
    Write(root.path() + QStringLiteral("/Database/LumbraxDB.VOZ"), "db");
    EXPECT_TRUE(ui::ProgramFolderIsWritable(root.path()));
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere; the installed program's test runs as another user";
    ::chmod((root.path() + QStringLiteral("/Database/LumbraxDB.VOZ")).toLocal8Bit().constData(), 0400);
    EXPECT_FALSE(ui::ProgramFolderIsWritable(root.path()));
    ::chmod(root.path().toLocal8Bit().constData(), 0500);
    EXPECT_FALSE(ui::ProgramFolderIsWritable(root.path()));
    ::chmod(root.path().toLocal8Bit().constData(), 0700);
}

}  // namespace
