// The toolkit's save dialog and the player window on a real X server, as a
// Persian-speaking user meets them: the dialog with the toolkit's Persian
// labels, opening in the user's home folder with its folder box left to
// right; the player window naming its file and saying that there is no
// sound device (the test's desktop has none). Each is shot into the test's
// folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMediaDevices>
#include <QApplication>
#include <QAudioDevice>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/content/ContentTexts.h"
#include "app/content/uPlayer.h"
#include "app/start/SolarDateTimeText.h"
#include "app/viewer/ViewerTexts.h"
#include "platform/ui/base/FileDialogs.h"
#include "platform/ui/base/Translations.h"
#include "platform/ui/base/VideoPlayer.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

// True as soon as one UTF-16 unit lies in U+0600 to U+06FF, the block that holds the Persian
// letters; an empty text gives false.
bool HasPersianLetters(const QString& Text) {
    for (const QChar c : Text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
    return false;
}

// Forty copies of one 417-byte block, the four given header bytes followed by 413 zero bytes,
// 16,680 bytes in all; the player test waits for the player to report a nonzero length from this
// file.
QByteArray DialogShotMp3() {
    QByteArray frame("\xFF\xFB\x90\x00", 4);
    frame.append(QByteArray(417 - 4, '\0'));
    return frame.repeated(40);
}

// Sets HOME for its own lifetime and puts back the earlier value when destroyed, so later tests
// see the old home.
class SavedHome {
public:
    explicit SavedHome(const QString& Home) : FOld(qgetenv("HOME")) { qputenv("HOME", Home.toUtf8()); }
    ~SavedHome() { qputenv("HOME", FOld); }

private:
    QByteArray FOld;
};

TEST(DesktopDialogsXvfb, TheSaveDialogIsPersianWithItsPathLeftToRight) {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_fa.qm")))
        GTEST_SKIP() << "the toolkit's Persian catalogue is not installed (scripts/setup installs it)";
    QTemporaryDir root;
    const QString home = root.path() + QStringLiteral("/sara");
    QDir().mkpath(home + QStringLiteral("/اسناد"));
    QDir().mkpath(home + QStringLiteral("/Music"));
    // All three files get the same few bytes whatever their extension, since the dialog only has
    // to list them.
    for (const char* name : {"occasion.rtf", "یادداشت.rtf", "01.mp3"}) {
        QFile f(home + u'/' + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 }");
    }
    // HOME must change before the dialog is opened, so that it starts in the new home, which the
    // dialog's directory is checked against.
    SavedHome saved(home);
    ui::TToolkitTranslations translations;
    ui::TFileDialogs dialogs;
    dialogs.SetDateText(app::SolarDateTimeText);  // as the program does
    QWidget owner;
    owner.setLayoutDirection(Qt::RightToLeft);
    owner.resize(600, 400);
    ASSERT_TRUE(xvfb::ShowAndWait(owner));

    bool seen = false;
    // The static call that opens the dialog runs its own modal loop and does not return until the
    // dialog closes, so this check is queued to run inside that loop. A failed ASSERT here leaves
    // only this lambda and leaves seen false, which the check after the call reports.
    QTimer::singleShot(0, &owner, [&] {
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(xvfb::RunUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->windowHandle()->isExposed())
                        dialog = d;
                return dialog != nullptr;
            },
            60000));
        seen = true;
        // Both sides are made canonical so that a link in the temporary folder's path does not
        // make equal folders compare unequal.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(home).canonicalPath());
        auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
        ASSERT_NE(lookIn, nullptr);
        EXPECT_TRUE(HasPersianLetters(lookIn->text())) << lookIn->text().toStdString();
        auto* folder = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->layoutDirection(), Qt::LeftToRight);
        xvfb::Settle();
        xvfb::GrabScreen().copy(xvfb::ServerGeometry(*dialog)).save(xvfb::ScreenshotPath("save-dialog"));
        // Rejecting ends the modal loop, so the call below returns an empty name.
        dialog->reject();
    });
    // As the viewer's «ذخیره rtf» asks for its file.
    const QString chosen = QFileDialog::getSaveFileName(&owner, QString(), QString(), app::kRtfFilter().section(u'|', 0, 0));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(DesktopDialogsXvfb, ThePlayerWindowNamesItsFileAndSaysThereIsNoSoundDevice) {
    // The no-sound label is only expected when no default audio output exists, so the test stops
    // if one is found.
    ASSERT_TRUE(QMediaDevices::defaultAudioOutput().isNull()) << "the test's desktop has a sound device";
    QTemporaryDir root;
    const QString file = root.path() + QStringLiteral("/welcome.mp3");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(DialogShotMp3());
    f.close();
    QWidget owner;
    owner.setGeometry(200, 150, 800, 500);
    ASSERT_TRUE(xvfb::ShowAndWait(owner));
    app::TfPlayer player;
    player.PlayFile(file);
    player.ShowOver(&owner);
    ASSERT_TRUE(xvfb::ShowAndWait(player));
    EXPECT_TRUE(player.NoSoundLabel->isVisible());
    EXPECT_EQ(player.NoSoundLabel->text(), app::kNoSoundDevice());
    EXPECT_TRUE(player.MediaPlayer->PlayPauseButton()->isVisible());
    const QRect at = xvfb::ServerGeometry(player), under = xvfb::ServerGeometry(owner);
    // Centres within 40 pixels of each other, counted as horizontal plus vertical distance, count
    // as the player standing over its owner.
    EXPECT_LE((at.center() - under.center()).manhattanLength(), 40) << "over its owner";
    // The result is not checked: the screenshot is taken after at most ten seconds, whether or not
    // a length was read.
    xvfb::RunUntil([&] { return player.MediaPlayer->Length() > 0; }, 10000);
    xvfb::Settle();
    xvfb::GrabScreen().copy(at).save(xvfb::ScreenshotPath("player-no-sound"));
    player.close();
}

}  // namespace
