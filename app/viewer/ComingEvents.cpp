#include "app/viewer/ComingEvents.h"

#include "app/content/RichStyles.h"
#include "app/picker/ProgramData.h"
#include "app/viewer/ViewerTexts.h"
#include "app/viewer/uView.h"
#include "calendar/DateTexts.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/richtext/RichView.h"


namespace app {

bool ShowComingEvents(TfView& View, TProgramData& Data) {
    const TTodayDates today = Data.Today();
    const QString later = QString::fromStdString(cal::GetNextPriorDay(today.Year, today.Month, today.Day, 5));
    const QString now = QString::fromStdString(cal::SolarDateText(today.Year, today.Month, today.Day));
    const TQueryRows rows = Data.RunEvent(QStringLiteral("SELECT E.* From tbPrEvent E") + QStringLiteral("\r\n") +
                                          QStringLiteral("Where (E.EDate >= ") + QuotedStr(now) + QStringLiteral("\r\n") +
                                          QStringLiteral("and E.EDate <= ") + QuotedStr(later) + QStringLiteral(")") +
                                          QStringLiteral("\r\n") + QStringLiteral("and (E.Day <> 0)"));
    if (rows.empty()) return false;
    ui::TRichView& view = *View.ViewRichView;
    view.Clear();
    view.AddNL(kComingHeading(), tsHeading, psCentered);
    for (const TQueryRow& row : rows) {
        view.AddNL(row.Str(QStringLiteral("EDate")), tsNormal3, psRight);
        view.AddNL(QStringLiteral(" - ") + row.Str(QStringLiteral("ETitle")), tsJump1, -1, row.Int(QStringLiteral("EventID")));
        view.AddTextNL(row.Str(QStringLiteral("EDesc")), tsNormal, psRight, psRight);
    }
    view.Format();
    view.ScrollToTop();
    View.setWindowTitle(kComingCaption());
    // An occasion opened from this list links back to it: the list is the
    // one place that knows how to show itself again.
    View.OnComingEvents = [&View, &Data] { ShowComingEvents(View, Data); };
    // Shown already (the back link, or the list asked for again while the
    // viewer is open): it is brought up, not shown modally a second time.
    if (View.isVisible()) View.Activate();
    else View.ShowDocumentWindow(true);
    return true;
}

QString ComingEventsMenuText() { return QString::fromUtf16(u"رویدادهای پیش رو"); }

QString NoComingEventsText() {
    return QString::fromUtf16(u"در پنج روز آینده رویدادی با برنامه پیشنهادی نیست.");
}

void ComingEventsMenuClick(TfView& View, TProgramData& Data) {
    if (!ShowComingEvents(View, Data)) ui::Messages().Information(NoComingEventsText());
}

}  // namespace app
