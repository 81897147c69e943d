// While the main window is open (shown modally, as the gadget shows it),
// everything else stays usable, with a window manager (openbox) and
// without one, each driven with the real mouse (xdotool): the tray icon's
// menu opens, an occasion's viewer opens above the main window, its Print
// and Save buttons respond, and the main window still closes with its own
// close picture. Screenshots of the screen at each step land in the test's
// folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/content/uPlayer.h"
#include "app/mainwin/ClickImage.h"
#include "app/mainwin/uMain.h"
#include "app/picker/uCalendar.h"
#include "app/viewer/uView.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Paths.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/base/TrayIcon.h"
#include "platform/ui/base/WindowModality.h"
#include "platform/ui/base/WindowPlacement.h"
#include "platform/ui/richtext/PrintPreview.h"
#include "tests/app/support/WidgetInput.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/support/WindowManager.h"
#include "tests/app/xvfb/ShippedMainDesign.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

using apptest::U;

using THelper = apptest::THelperProcess;

using xvfb::ClickAt;
void Click(const QWidget& w) { ClickAt(w.mapToGlobal(w.rect().center())); }

bool Exposed(const QWidget& w) { return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed(); }

// The share of the window's pixels that the screen shows as the window
// draws them: near 1 when nothing stands over it.
double OnTop(QWidget& w) {
    // Where the toolkit knows the window's inside to stand (a window
    // manager's frame around it is no part of it).
    const QRect at(w.mapToGlobal(QPoint(0, 0)), w.size());
    const QImage screen = xvfb::GrabScreen().copy(at);
    const QImage own = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != own.size() || own.isNull()) return 0;
    qint64 same = 0;
    for (int y = 0; y < own.height(); y += 2)
        for (int x = 0; x < own.width(); x += 2) same += screen.pixel(x, y) == own.pixel(x, y);
    return double(same) / double(((own.width() + 1) / 2) * ((own.height() + 1) / 2));
}

class OverTheMainWindow : public ::testing::TestWithParam<bool> {
protected:
    OverTheMainWindow() : FScopedMessages(FMessages) {
        qputenv(ui::kProgramFolderVariable, FFolder.path().toUtf8());
        apptest::AddShippedMainDesign(Data, FFolder.path());
        Data.Insert("tbEvent", {1, U(u"آغاز نوروز"), U(u"جشن آغاز سال نو (نوروز) با دید و بازدید."), 0, 1, 1, 1, "s", ""});
        Data.SetToday(1403, 1, 1);
        Picker.FormCreate();
        Main.FormCreate();
    }
    ~OverTheMainWindow() override { qunsetenv(ui::kProgramFolderVariable); }

    QString Shot(const char* step) const {
        return xvfb::ScreenshotPath(QStringLiteral("over-main-%1-%2")
                                        .arg(QString::fromUtf8(step), GetParam() ? QStringLiteral("openbox")
                                                                                 : QStringLiteral("no-wm"))
                                        .toUtf8()
                                        .constData());
    }

    QTemporaryDir FFolder;
    QTemporaryDir FHome;
    ui::TFakeMessages FMessages;
    ui::ScopedMessages FScopedMessages;
    apptest::TSqliteProgramData Data;
    app::TfPlayer Player;
    app::TfCalendar Picker{Data};
    app::TfView View{Data, Player};
    app::TfMain Main{Data, Picker, View, Player};
};

TEST_P(OverTheMainWindow, TrayMenuViewerWithItsButtonsAndCloseStayUsable) {
    std::unique_ptr<apptest::TWindowManager> wm;
    if (GetParam()) {
        wm = std::make_unique<apptest::TWindowManager>(FHome.path());
        ASSERT_TRUE(wm->Started()) << "openbox is missing (scripts/setup installs it)";
        ASSERT_TRUE(xvfb::RunUntil([] { return ui::WindowManagerRuns(); }, 10000)) << "openbox did not start";
        ASSERT_TRUE(wm->ManagesWindows()) << "openbox frames no window";
    } else {
        ASSERT_FALSE(ui::WindowManagerRuns());
    }
    // The notification area, top left; the icon docks there by the X11 tray
    // protocol (the test's environment has no session bus).
    THelper trayHost(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("left"),
                      QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                      QStringLiteral("24"), QStringLiteral("--expand"), QStringLiteral("false"),
                      QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--SetPartialStrut"),
                      QStringLiteral("false")},
                     FHome.path());
    ASSERT_TRUE(trayHost.Started()) << "trayer is missing (scripts/setup installs it)";
    ASSERT_TRUE(xvfb::RunUntil([] { return ui::TTrayIcon::Available(); }, 10000)) << "no notification area";
    ui::TTrayIcon tray;
    QPixmap green(22, 22);
    green.fill(QColor(0, 160, 0));
    tray.SetIcon(QIcon(green));
    tray.AddItem(U(u"رویدادهای پیش رو"), QIcon(), [] {});
    tray.Show();
    ASSERT_TRUE(xvfb::RunUntil([&] { return tray.Geometry().isValid() && tray.Geometry().width() > 0; }, 10000));

    std::vector<QUrl> opened;
    ui::ScopedShellLauncher launcher([&](const QUrl& Url) {
        opened.push_back(Url);
        return true;
    });
    const QString saved = FHome.filePath(QStringLiteral("occasion.rtf"));
    View.OnSaveDialog = [&] { return saved; };

    bool menuOpened = false, viewerAbove = false, previewShown = false, closed = false;
    Main.ImageEventClick();
    QTimer::singleShot(0, &Main, [&] {
        ASSERT_TRUE(xvfb::RunUntil([&] { return Exposed(Main); }, 10000));
        xvfb::RunUntil([] { return false; }, 500);

        // The tray icon's menu, with the right button as a user opens it.
        ClickAt(tray.Geometry().center(), 3);
        menuOpened = xvfb::RunUntil([&] { return Exposed(*tray.PopupMenu()); }, 5000);
        xvfb::RunUntil([] { return false; }, 300);
        xvfb::GrabScreen().save(Shot("tray-menu"));
        tray.PopupMenu()->hide();

        // An occasion of the occasions page opens the viewer, above.
        Main.KovenalRichViewJump(0, 1);
        ASSERT_TRUE(xvfb::RunUntil([&] { return Exposed(View); }, 10000));
        xvfb::RunUntil([] { return false; }, 800);
        xvfb::GrabScreen().save(Shot("viewer"));
        viewerAbove = OnTop(View) > 0.95;
        EXPECT_TRUE(viewerAbove) << "the viewer stands under another window (" << OnTop(View) << ")";
        if (!GetParam()) {
            // Placed over the main window, not in the corner.
            EXPECT_TRUE(Main.frameGeometry().contains(View.frameGeometry().center()));
        }

        // Print: the preview comes up (modal over both); it is shot and closed.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* preview = dynamic_cast<ui::TPreviewForm*>(ui::ActiveModalWindow());
            if (!preview || !Exposed(*preview) || previewShown) return;
            previewShown = true;
            xvfb::RunUntil([] { return false; }, 500);
            xvfb::GrabScreen().save(Shot("preview"));
            preview->reject();
        });
        poll.start(100);
        Click(*View.RzBitBtn3);
        xvfb::RunUntil([&] { return previewShown && ui::ActiveModalWindow() == &Main; }, 15000);
        poll.stop();

        // Save: the document is written where the save dialog said.
        Click(*View.RzBitBtn1);
        xvfb::RunUntil([&] { return QFile::exists(saved); }, 5000);

        // The main window's own close picture still ends it.
        Click(*Main.CloseImage);
        closed = xvfb::RunUntil([&] { return !Main.isVisible(); }, 5000);
        if (!closed) Main.close();
    });
    Main.ShowModal();
    EXPECT_TRUE(menuOpened) << "the tray icon's menu did not open";
    EXPECT_TRUE(previewShown) << "Print did not respond";
    EXPECT_TRUE(QFile::exists(saved)) << "Save did not respond";
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(closed) << "the main window's close picture did not close it";
    View.close();
    tray.Hide();
}

INSTANTIATE_TEST_SUITE_P(WindowManager, OverTheMainWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("None");
                         });

}  // namespace
