// The program's main block: the engine, the desktop services with the
// engine's dialogs, the data module and the windows, created once in their
// order, then the message loop until the gadget (the main window) closes.
//
// A database that cannot be opened stops the program after its one
// message: the windows would otherwise each fail on closed tables in turn.
// The windows come in the documented order: data module, gadget, main
// window, date picker, viewer, call window, player. The main window and
// the viewer are handed the windows made after them (picker, viewer,
// player) once those exist; nothing of theirs runs before that. The
// windows are created in that order, but what only a shown window needs
// (the main window's design and pictures, the picker's month, the call
// window's outline) waits until each is first shown, and the organiser's
// windows (album, editors, settings) are made with their pages when the
// main window first shows: the start-up is the gadget's.
#include <memory>

#include "app/alarms/uPray.h"
#include "app/content/uPlayer.h"
#include "app/gadget/DMServices.h"
#include "app/gadget/uMenu.h"
#include "app/mainwin/DMProgramData.h"
#include "app/mainwin/uMain.h"
#include "app/organiser/OrganiserPages.h"
#include "app/picker/uCalendar.h"
#include "app/start/SolarDateTimeText.h"
#include "app/start/uDM.h"
#include "app/viewer/ComingEvents.h"
#include "app/viewer/uView.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/sql/VOZSQLRuntime.h"
#include "platform/ui/base/Application.h"
#include "platform/ui/base/DesktopServices.h"
#include "platform/ui/base/Forms.h"
#include "platform/ui/base/ProgramMessages.h"
#include "platform/ui/hooks/UiHooks.h"
#include "platform/ui/hooks/desktop/DesktopUiHooks.h"

int main(int argc, char** argv) {
    // Only what the program itself has to say reaches the terminal, from
    // the making of the toolkit's application on.
    ui::TProgramMessages terminal;
    voz::SQLRuntime engine;
    ui::PrepareDesktopEnvironment();
    ui::TQtApplication qt(argc, argv);
    ui::TDesktopServices desktop(QStringLiteral("Toravelin"));
    // The file dialogs write files' times in the program's calendar, not
    // in the machine's locale.
    desktop.FileDialogs().SetDateText(app::SolarDateTimeText);
    // The engine's boxes, password request and wait window, on the desktop.
    ui::TScopedUiHooks engineDialogs(std::make_unique<ui::TDesktopUiHooks>());
    // The windows' views of the data module outlive the application object,
    // which destroys the windows and the data module when it goes.
    std::unique_ptr<app::TDMServices> gadgetData;
    std::unique_ptr<app::TDMProgramData> windowData;
    ui::TApplication application;

    app::TDM* dm = application.CreateForm<app::TDM>();
    if (!dm || !dm->Database->Connected()) return 1;
    gadgetData = std::make_unique<app::TDMServices>(*dm);
    windowData = std::make_unique<app::TDMProgramData>(*dm);
    app::TDMServices& services = *gadgetData;
    app::TDMProgramData& data = *windowData;

    app::TfMenu* menu = application.CreateForm<app::TfMenu>(services, []() -> app::TfPray* { return app::fPray; });
    if (!menu) return 1;
    app::TfMain* mainWindow = application.CreateForm<app::TfMain>(data);
    app::TfCalendar* calendar = application.CreateForm<app::TfCalendar>(data);
    app::TfView* view = application.CreateForm<app::TfView>(data);
    app::fPray = application.CreateForm<app::TfPray>();
    app::TfPlayer* player = application.CreateForm<app::TfPlayer>();
    if (!mainWindow || !calendar || !view || !app::fPray || !player) return 1;
    mainWindow->SetPeers(*calendar, *view, *player);
    view->SetPlayer(*player);

    dm->DatePicker = calendar;
    // The organiser's pages and windows wait, like the main window's
    // design, until the user first opens the main window.
    mainWindow->OnFirstShow = [mainWindow, dm, &data, calendar] {
        app::ConnectOrganiserPages(*mainWindow, *dm, data, calendar);
    };
    menu->MainWindow = mainWindow;
    menu->OnOccasionsPage = [mainWindow] { mainWindow->ImageEventClick(); };
    menu->OnEblaghi = [view, &data] { app::ShowComingEvents(*view, data); };
    menu->InsertMenuItem(app::ComingEventsMenuText(), [view, &data] { app::ComingEventsMenuClick(*view, data); });

    if (application.Terminated()) return 0;
    menu->show();
    application.Run();
    return 0;
}
