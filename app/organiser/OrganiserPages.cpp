/*
 * Wires the organiser into the main window. It fills plain data structs with the data module's
 * tables, data sources and callbacks, creates each page or window over them, and sets the main
 * window's click handlers to show them. The callbacks capture DM, Main or the created widgets by
 * reference or pointer, so DM and Main must outlive the pages. Every widget is parented to a tab
 * or to the main window. One read-only lambda is shared by the pages, so each check asks the
 * database at the moment of use.
 */
#include "app/organiser/OrganiserPages.h"

#include <QVBoxLayout>

#include "app/accounts/AccountPage.h"
#include "app/album/uMedia.h"
#include "app/feeds/RssPage.h"
#include "app/mainwin/uMain.h"
#include "app/phonebook/PhonePage.h"
#include "app/picker/uCalendar.h"
#include "app/settings/uProperties.h"
#include "app/start/uDM.h"
#include "app/timetable/uScheduleView.h"
#include "app/todo/TodoPage.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"

namespace app {

namespace {

void Place(QWidget* Tab, QWidget* Page) {
    // A layout the tab already has is reused; otherwise a vertical one is created on the tab, and
    // zero margins let the page fill it.
    auto* box = Tab->layout() ? Tab->layout() : new QVBoxLayout(Tab);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(Page);
}

}  // namespace

void ConnectOrganiserPages(TfMain& Main, TDM& DM, TProgramData& Data, TfCalendar* Calendar) {
    // Evaluated on each call, so pages already built see a database that becomes read-only later.
    auto readOnly = [&DM] { return DM.Database->ReadOnly(); };

    TPhonePageData phone;
    phone.PhoneBook = DM.tbPhoneBook;
    phone.PhoneBookDS = DM.tbPhoneBookDS;
    phone.Group = DM.tbGroup;
    phone.GroupDS = DM.tbGroupDS;
    phone.ReadOnly = readOnly;
    // The phone book is opened, if needed, before its page is built over it.
    if (!DM.tbPhoneBook->Active()) DM.tbPhoneBook->Open();
    Place(Main.TabPhone, new TPhonePage(phone, Main.TabPhone));

    TTodoPageData todo;
    todo.ToDo = DM.tbToDo;
    todo.ToDoDS = DM.tbToDoDS;
    todo.ReadOnly = readOnly;
    todo.ReopenToDoQuery = [&DM] { DM.OpenToDoQuery(); };
    todo.Today = [&DM] { return DM.GetDate(); };
    todo.Now = [&DM] { return DM.GetTime(false); };
    todo.CheckTime = [&DM](const QString& T) { return DM.CheckTime(T); };
    // Calendar is captured by value and may be null, in which case picking gives an empty string.
    // CalDate is cleared before the modal so that a date from an earlier pick is not returned.
    todo.PickDate = [Calendar] {
        if (Calendar == nullptr) return QString();
        Calendar->ChangeDate = false;
        Calendar->CalDate.clear();
        Calendar->ShowModal();
        return Calendar->CalDate;
    };
    Place(Main.TabToDo, new TTodoPage(todo, Main.TabToDo));

    // The week view, created once with its bars; the timetable button shows
    // it modally.
    TScheduleData schedule;
    schedule.Schedule = DM.tbSchedule;
    schedule.ScheduleDS = DM.tbScheduleDS;
    schedule.ReadOnly = readOnly;
    // The schedule copies the to-do callbacks, calendar picker included, as values.
    schedule.CheckTime = todo.CheckTime;
    schedule.ToDo = todo;
    // The week view is created and the timetable click set only when tbSchedule is already open;
    // otherwise OnScheduleClick is left as it was.
    if (DM.tbSchedule->Active()) {
        auto* week = new TfScheduleView(schedule, &Main);
        week->TableShow();
        Main.OnScheduleClick = [week] { week->ShowModal(); };
    }

    Place(Main.TabAccount, new TAccountPage({DM.tbAccount, DM.tbAccountDS}, Main.TabAccount));

    // The news page: tbRss is opened by the main window at its creation.
    auto* rss = new TRssPage({DM.tbRss, DM.tbRssDS}, Main.TabRss);
    Place(Main.TabRss, rss);
    // The main window calls this to run the news page's toolbar action.
    Main.OnRssPage = [rss] { rss->RzToolbarButton1Click(); };

    TSettingsData settings;
    settings.Property = DM.tbProperty;
    settings.PropertyDS = DM.tbPropertyDS;
    settings.Query = &Data;
    settings.ReadOnly = readOnly;
    // The new position and city are stored in DM before the three time updates run for DM's
    // current day and month.
    settings.Applied = [&DM, &Main](double Lat, double Long, const QString& City) {
        DM.Latitude = Lat;
        DM.Longitude = Long;
        DM.CityName = City;
        Main.SetShareeTimeOnForm(DM.TodayDay, DM.TodayMonth);
        DM.SetAzanTime(DM.TodayDay, DM.TodayMonth);
        DM.SetSunTime(DM.TodayDay, DM.TodayMonth);
    };
    // Created once with its place lists; each opening edits the settings row.
    auto* properties = new TfProperties(settings, &Main);
    properties->FillPlaces();
    // Prepare decides whether the window opens at all; when it returns false nothing is shown.
    Main.OnToolsClick = [properties] {
        if (properties->Prepare()) properties->ShowModal();
    };

    // The album window, created once, shown without being modal.
    auto* media = new TfMedia(Data, &Main);
    // FormCreate runs once here, before any Activate from the album click.
    media->FormCreate();
    Main.OnAlbumClick = [media] { media->Activate(); };
}

}  // namespace app
