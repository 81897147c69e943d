// The main window's layout from the design table and its season picture.
#include <QLabel>
#include <QStackedWidget>

#include "app/mainwin/ClickImage.h"
#include "app/mainwin/uMain.h"
#include "app/picker/ProgramData.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/richtext/RichView.h"

namespace app {

// Gathers the window's controls and two setters for app::SetDesign. SetWindowSize records the size
// in FDesignSize, which SetBackground restores after each new picture.
TMainLayoutTarget TfMain::LayoutTarget() {
    TMainLayoutTarget t;
    t.SetWindowSize = [this](int Width, int Height) {
        FDesignSize = QSize(Width, Height);
        setFixedSize(FDesignSize);
    };
    t.PageArea = RzPageControl1;
    t.SetPageColor = [this](const QColor& Color) { KovenalRichView->SetBackgroundColor(Color); };
    t.CaptionLabel = CaptionLabel;
    t.ShareePanel = ShareePanel;
    t.Image5 = Image5;
    t.PrayTitles = {MPrayLabelT, SunRiseLabelT, NPrayLabelT, SunSetLabelT, EPrayLabelT, MidNightLabelT};
    t.PrayTimes = {MPrayLabel, SunRiseLabel, NPrayLabel, SunSetLabel, EPrayLabel, MidNightLabel};
    t.KovenalPanel = KovenalPanel;
    t.Image9 = Image9;
    t.DateLabels = {DayNameLabel, DayLabel, MonthLabel, YearLabel, GhDayLabel,
                    GhMonthLabel, GhYearLabel, MDayLabel, MMonthLabel, MYearLabel};
    t.DateButtons = {Image4, Image3, Image6, Image7};
    t.AboutAreas = {AboutMarkazBorder, AboutProgramBorder, AboutSazmanBorder};
    t.Buttons = {ToolsImage,   AlbumImage,    CloseImage, ImageEvent, ImageQuran, ImageHadis,
                 ImageAhkam,   ImageShohada,  ImageMoshaver, ImageMedia, ImageRss, ImageFile,
                 ImageTodo,    ImagePhone,    ImageSchedule, ImageSokhan, ImageSire, ImageVelayat};
    return t;
}

void TfMain::SetDesign() {
    // Cleared first so that SetBackground, called back from inside the design, loads the picture
    // instead of only noting the month again.
    FDesignPending = false;
    // A month stepped to before the first show wins over today's. For example, a step from month 3
    // into month 4 before the design leaves 4 here.
    const uint16_t month = FPendingBackgroundMonth != 0 ? FPendingBackgroundMonth : FData.Today().Month;
    FPendingBackgroundMonth = 0;
    TMainLayoutTarget target = LayoutTarget();
    QStringList backgroundProblems;
    // A failing background is caught inside the callback so the rest of the design still applies.
    // Its message is added after the design's own problems, and all of them appear in one error,
    // joined by line breaks.
    FDesignProblems = app::SetDesign(FData, target, [&] {
        try {
            SetBackground(month);
        } catch (const rtl::Exception& e) {
            backgroundProblems << QString::fromStdString(e.Message());
        }
    });
    FDesignProblems += backgroundProblems;
    if (!FDesignProblems.isEmpty()) ui::Messages().Error(FDesignProblems.join(QLatin1Char('\n')));
}

void TfMain::SetBackground(uint16_t M) {
    // Until the design is applied, only the latest month is kept. SetDesign uses it and then
    // resets it to 0.
    if (FDesignPending) {
        FPendingBackgroundMonth = M;
        return;
    }
    SetShapePicture(LoadBackground(M));
    FBackgroundSeason = SeasonOfMonth(M);
    // The picture gives the outline; the window keeps its designed size.
    setFixedSize(FDesignSize);
    KovenalPanel->update();
    ShareePanel->update();
}

QString TfMain::PageTitle(TClickImage* Button) {
    if (FDesignPending) SetDesign();
    return Button->toolTip();
}

}  // namespace app
