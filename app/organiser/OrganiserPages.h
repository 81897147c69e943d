// Puts the organiser's pages and windows into the main window: the phone
// book and to-do pages on their tabs, and the settings window behind the
// settings button, the album behind the album button, the weekly timetable
// behind the timetable button, all over the data module's tables.
#pragma once

namespace app {

class TDM;
class TfCalendar;
class TfMain;
class TProgramData;

// Called once after the main window was created.
void ConnectOrganiserPages(TfMain& Main, TDM& DM, TProgramData& Data, TfCalendar* Calendar);

}  // namespace app
