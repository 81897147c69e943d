// The gadget on a real X server: where it docks and slides (Qt's idea and
// the server's agree), what its clicks and tray menu activate, and
// screenshots by day and by night with the design rows and pictures the
// shipped database holds.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "app/alarms/uPray.h"
#include "app/gadget/uMenu.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/TrayIcon.h"
#include "tests/app/gadget/ScriptedGadget.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"
#include "tools/gen/art/GenArt.h"

namespace {

using namespace app;
using app_test::ScriptedGadget;

QString FromU16(const std::u16string& s) { return QString::fromStdU16String(s); }

// The scripted services with the generator's rows and pictures.
class ShippedGadget : public ScriptedGadget {
public:
    ShippedGadget() {
        Rows.clear();
        for (const gen::art::DesignRow& r : gen::art::GadgetDesignRows())
            Rows.push_back({r.ID, r.PHeight, r.PWidth, r.PLeft, r.PUp, FromU16(r.FontName), r.FontSize,
                            FromU16(r.FontColor)});
    }
    QByteArray Picture(int32_t PicID) override {
        const std::vector<uint8_t> png = gen::art::PicturePng(PicID);
        return QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    }
};

class GadgetXvfb : public ::testing::Test {
protected:
    GadgetXvfb()
        : FClock(rtl::EncodeDate(2023, 3, 21) + rtl::EncodeTime(10, 0, 30, 0)), FScopedClock(FClock),
          FScopedMessages(FMessages) {}
    rtl::FixedClock FClock;
    rtl::ScopedClock FScopedClock;
    ui::TFakeMessages FMessages;
    ui::ScopedMessages FScopedMessages;
    TfPray Pray;
    ui::TApplication App;
};

TEST_F(GadgetXvfb, DocksAtTheRightOrTopEdgeAndSlides) {
    ScriptedGadget s;
    TfMenu* m = App.CreateForm<TfMenu>(s, [this]() -> TfPray* { return &Pray; });
    const QRect work = ui::DesktopWorkArea();
    const int right = work.x() + work.width();
    ASSERT_TRUE(xvfb::ShowAndWait(*m));
    m->SetFormCorner();
    xvfb::Settle();
    EXPECT_EQ(xvfb::ServerGeometry(*m), QRect(right - 218, 100, 258, 158));
    m->RzBorder2Click();
    xvfb::Settle();
    EXPECT_EQ(xvfb::ServerGeometry(*m), QRect(right - 258, 100, 258, 158));
    m->RzBorder2Click();
    xvfb::Settle();
    EXPECT_EQ(xvfb::ServerGeometry(*m), QRect(right - 218, 100, 258, 158));

    s.Rows[0].FontSize = 1;
    m->SetFormCorner();
    xvfb::Settle();
    EXPECT_EQ(xvfb::ServerGeometry(*m), QRect(right - 258 - 100, 40 - 158, 258, 158));
    m->close();
}

// A real click on the slide area of the inactive gadget: the activation the
// click brings (which the X server may deliver after the button went up)
// must not dock the gadget again.
TEST_F(GadgetXvfb, AClickOnTheHandleSlidesItIntoView) {
    ScriptedGadget s;
    TfMenu* m = App.CreateForm<TfMenu>(s, [this]() -> TfPray* { return &Pray; });
    ASSERT_TRUE(xvfb::ShowAndWait(*m));
    const int right = ui::DesktopWorkArea().x() + ui::DesktopWorkArea().width();
    ASSERT_EQ(xvfb::ServerGeometry(*m).topLeft(), QPoint(right - 218, 100));
    const QPoint handle = m->mapToGlobal(m->RzBorder2->geometry().center());
    xvfb::ClickAt(handle);
    EXPECT_TRUE(m->IsOut);
    EXPECT_EQ(xvfb::ServerGeometry(*m).topLeft(), QPoint(right - 258, 100));
    m->close();
}

// The tray menu's "show the calendar" brings the main window up active, as
// the gadget's open area does: the main window writes its date and prayer
// times when it is activated, and a shown window is not activated by
// itself where no window manager (or a cautious one) does it.
TEST_F(GadgetXvfb, TheTrayMenuShowsTheMainWindowActive) {
    class CountingMain : public ui::TForm {
    public:
        int Activations = 0;

    protected:
        void FormActivate() override { ++Activations; }
    };
    ScriptedGadget s;
    TfMenu* m = App.CreateForm<TfMenu>(s, [this]() -> TfPray* { return &Pray; });
    CountingMain main;
    main.resize(300, 200);
    m->MainWindow = &main;
    ASSERT_TRUE(xvfb::ShowAndWait(*m));
    QAction* entry = nullptr;
    for (QAction* a : m->RzTrayIcon1().PopupMenu()->actions())
        if (a->text() == QStringLiteral("نمایش تقویم")) entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(xvfb::RunUntil([&] { return main.isActiveWindow(); }, 60000));
    EXPECT_EQ(main.Activations, 1);
    main.close();
    m->close();
}

TEST_F(GadgetXvfb, ScreenshotsByDayAndByNight) {
    ShippedGadget s;
    s.State.SunPic = 1;
    TfMenu* m = App.CreateForm<TfMenu>(s, [this]() -> TfPray* { return &Pray; });
    ASSERT_TRUE(xvfb::ShowAndWait(*m));
    m->SetFormCorner();
    m->RzBorder2Click();  // fully in view
    xvfb::Settle();
    const QRect where = xvfb::ServerGeometry(*m);
    EXPECT_EQ(where.right(), ui::DesktopWorkArea().right());
    xvfb::GrabScreen().copy(where.adjusted(-20, -20, 0, 20)).save(xvfb::ScreenshotPath("gadget-day"));

    m->ShowSunOrMoon(0);
    xvfb::Settle();
    xvfb::GrabScreen().copy(where.adjusted(-20, -20, 0, 20)).save(xvfb::ScreenshotPath("gadget-night"));

    m->RzBorder2Click();  // docked again
    xvfb::Settle();
    xvfb::GrabScreen().copy(QRect(ui::DesktopWorkArea().right() - 300, 0, 301, 400)).save(
        xvfb::ScreenshotPath("gadget-docked"));
    m->close();
}

}  // namespace
