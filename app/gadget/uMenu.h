// The desktop gadget: the program's main window. A small shaped window
// above the others, docked at the right edge or the top of the desktop's
// work area and partly pushed out of view until the user slides it in,
// with an icon and menu in the notification area. It shows today's date in
// the three calendars and a sun or moon picture, opens the main window,
// and owns the alarms' timers. Its layout, pictures and fonts come from
// the design rows and pictures of the database (TGadgetServices).
//
// At creation it warns about a read-only database and runs the product
// server's checks: the installation report once, later the version check.
// Only a version answer that names a later version offers the download;
// a failed, empty or unexpected answer, and declining the offer, go on
// with the program as it is. Accepting opens the download address and
// ends the program.
//
// Its date labels follow the clock's date: a minute tick that finds a new
// day writes them again. Closing it ends the program. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include <QLabel>

class QAction;

#include "app/gadget/GadgetServices.h"
#include "platform/ui/base/ShapedForm.h"

namespace ui {
class TTrayIcon;
}

namespace app {

class TAlarms;
class TfPray;

// A borderless area that reacts to a click (the slide and open areas).
// OnPress runs when the button goes down, before the click.
// It may draw a chevron that says which way a click moves the gadget.
class TClickArea : public QWidget {
public:
    enum class TChevron { None, Left, Right, Up, Down };
    explicit TClickArea(QWidget* parent) : QWidget(parent) {}
    std::function<void()> OnPress;
    std::function<void()> OnClick;
    void SetChevron(TChevron Chevron);
    TChevron Chevron() const { return FChevron; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TChevron FChevron = TChevron::None;
};

class TfMenu : public ui::TShapedForm {
public:
    // Pray gives the call-to-prayer window when an alarm needs it
    // (nullptr until the start-up has made it).
    TfMenu(TGadgetServices& Services, std::function<TfPray*()> Pray);
    ~TfMenu() override;

    // ---- controls ----
    QLabel* DayNumLabel = nullptr;
    QLabel* MonthLabel = nullptr;
    QLabel* YearLabel = nullptr;
    QLabel* DayLabel = nullptr;
    QLabel* MiladiLabel = nullptr;
    QLabel* GhamariLabel = nullptr;
    QLabel* Image1 = nullptr;  // sun
    QLabel* Image2 = nullptr;  // moon
    QLabel* Image3 = nullptr;  // minimise
    QLabel* Image4 = nullptr;  // exit
    TClickArea* RzBorder1 = nullptr;  // opens the main window
    TClickArea* RzBorder2 = nullptr;  // slides the gadget
    ui::TTrayIcon& RzTrayIcon1() { return *FTrayIcon; }
    TAlarms& Alarms() { return *FAlarms; }

    // ---- public fields ----
    bool IsOut = false;        // slid fully into view
    bool ShowEblagh = false;   // the next activation runs OnEblaghi
    int HiddenSize = 0;        // slide distance (design row 1, PLeft)
    int GajetType = 0;         // 0 right edge, else top edge (design row 1, FontSize)

    // ---- the main window and its pages (set by the start-up) ----
    ui::TForm* MainWindow = nullptr;
    std::function<void()> OnOccasionsPage;  // builds the main window's occasions page
    std::function<void()> OnEblaghi;

    // ---- operations ----
    void SetBackground();
    void SetDateOnForm();
    void SetFormCorner();
    void ShowSunOrMoon(int32_t SunPic);
    void RzBorder1Click();
    void RzBorder2Click();
    void Image3Click();
    void Image4Click() { close(); }
    void N1Click() { close(); }
    void N2Click();
    void N8Click();
    void RzTrayIcon1LButtonDown();
    // Shows the list of coming occasions (OnEblaghi) and clears ShowEblagh.
    void EblaghiAction();
    // A further entry of the tray menu, placed before its separator.
    void InsertMenuItem(const QString& Text, std::function<void()> OnClick);

protected:
    void FormCreate() override;
    void FormActivate() override;
    // Docked before it first shows, too, so it never flashes elsewhere.
    void FormShow() override { SetFormCorner(); }
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ApplyRow(QWidget& Control, const TDesignRow& Row, bool Font);
    void ApplyPicture(QLabel& Image, int32_t PicID);
    void CheckProductServer();
    // The tray menu's icons from the gadget's pictures, once they are loaded.
    void SetMenuIcons();
    // The handle's chevron points the way the next slide goes: into the
    // screen while docked, back out while the gadget is in view.
    void UpdateChevron();
    // A click on the inactive gadget activates it before the click acts,
    // as the desktop the gadget was made for did; on X11 the activation
    // may only arrive after the button went up, which would dock the
    // gadget again right after the click slid it out. The press therefore
    // runs the activation's docking itself, and the next activation, which
    // is the click's, does nothing.
    void ActivateBeforeClick();
    bool FActivationDone = false;

    TGadgetServices& LServices;
    std::unique_ptr<ui::TTrayIcon> FTrayIcon;
    // The tray menu's entries "نمایش گجت", "نمایش تقویم" and "خروج".
    QAction *N2 = nullptr, *N8 = nullptr, *N1 = nullptr;
    std::unique_ptr<TAlarms> FAlarms;
};

// The read-only warning and the update offer, as shown.
QString ReadOnlyWarning();
QString UpdateOffer();

// The one instance, made by the start-up.
extern TfMenu* fMenu;

}  // namespace app
