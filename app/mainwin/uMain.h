// The main window: a shaped window in its season's picture with a date
// panel (the selected day in the three calendars, with buttons to step,
// pick and return to today), a prayer panel (that day's prayer and sun
// times), eighteen picture buttons, three about areas, a caption line and
// a page area that shows one page at a time: the rich-text page of the
// content readers or the organiser's pages. Its layout comes from the
// design table (layout/), its selected date from the date picker.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <QString>
#include <QStringList>

#include "app/layout/MainLayout.h"
#include "platform/ui/base/ShapedForm.h"

class QLabel;
class QMenu;
class QStackedWidget;

namespace ui {
class TBalloonHints;
class TRichView;
}

namespace app {

class TClickImage;
class TfCalendar;
class TfPlayer;
class TfView;
class TProgramData;

class TfMain : public ui::TShapedForm {
public:
    // The program creates the main window before its date picker, viewer
    // and player (the documented order) and hands them over with SetPeers
    // once they exist; the window's creation needs none of them.
    explicit TfMain(TProgramData& Data, QWidget* Parent = nullptr);
    TfMain(TProgramData& Data, TfCalendar& Picker, TfView& View, TfPlayer& Player, QWidget* Parent = nullptr);
    void SetPeers(TfCalendar& Picker, TfView& View, TfPlayer& Player);

    // The page on show ("Event", "Quran", ..., "Phone", "ToDo", "Rss").
    QString ActName;

    // Date steps on the picker's selected date.
    void Image4Click();  // next day
    void Image3Click();  // prior day
    void Image6Click();  // pick a date
    void Image7Click();  // today
    // Re-runs the page of ActName for the selected date.
    void ActDo();
    void SetDateOnForm();
    // The prayer panel for Solar day D of month M of the selected year.
    void SetShareeTimeOnForm(uint16_t D, uint16_t M);
    static QString GetMonthName(uint16_t M, const QString& MType);

    // The layout (layout/): the whole design, and the season background of
    // Solar month M. The window applies its design when it is first shown
    // (its pictures are most of the start-up's work otherwise); a month
    // step before that only notes the month whose season it will show.
    void SetDesign();
    void SetBackground(uint16_t M);
    int BackgroundSeason() const { return FBackgroundSeason; }
    // What the last SetDesign could not apply.
    const QStringList& DesignProblems() const { return FDesignProblems; }

    // Runs once after the design when the window is first shown: the
    // program puts the organiser's pages in then.
    std::function<void()> OnFirstShow;

    // The pages (content/).
    void ImageEventClick();
    void ImageQuranClick();
    void ImageHadisClick();
    void ImageAhkamClick();
    void ImageShohadaClick();
    void ImageMoshaverClick();
    void ImageSokhanClick();
    void ImageSireClick();
    void ImageVelayatClick();
    void ImageFileClick();
    void ImageMediaClick();
    void AboutProgramBorderClick();
    void AboutSazmanBorderClick();
    void AboutMarkazBorderClick();
    void KovenalRichViewJump(int ItemNo, int Tag);
    // The organiser's pages.
    void ImagePhoneClick();
    void ImageTodoClick();
    void ImageRssClick();
    void ShowAccountPage();
    // The window's right-click menu: the accounts page, which no button of
    // the design shows. The web page has no address and no content of its
    // own, so no entry leads to it.
    void FillContextMenu(QMenu& Menu);
    void CloseImageClick();

    // Windows of other parts of the program, connected by the program.
    std::function<void()> OnToolsClick;     // settings
    std::function<void()> OnAlbumClick;     // album
    std::function<void()> OnScheduleClick;  // weekly timetable, modal
    // Fills an organiser page before it is shown (phone book, to-do list,
    // accounts); reads the news page's feed once that page is shown.
    std::function<void()> OnPhonePage, OnToDoPage, OnRssPage, OnAccountPage;

    // Controls.
    QLabel* CaptionLabel = nullptr;
    QWidget* KovenalPanel = nullptr;
    QLabel* Image9 = nullptr;
    QLabel *DayNameLabel = nullptr, *DayLabel = nullptr, *MonthLabel = nullptr, *YearLabel = nullptr;
    QLabel *GhDayLabel = nullptr, *GhMonthLabel = nullptr, *GhYearLabel = nullptr;
    QLabel *MDayLabel = nullptr, *MMonthLabel = nullptr, *MYearLabel = nullptr;
    TClickImage *Image3 = nullptr, *Image4 = nullptr, *Image6 = nullptr, *Image7 = nullptr;
    QWidget* ShareePanel = nullptr;
    QLabel* Image5 = nullptr;
    QLabel *MPrayLabelT = nullptr, *SunRiseLabelT = nullptr, *NPrayLabelT = nullptr, *SunSetLabelT = nullptr,
           *EPrayLabelT = nullptr, *MidNightLabelT = nullptr;
    QLabel *MPrayLabel = nullptr, *SunRiseLabel = nullptr, *NPrayLabel = nullptr, *SunSetLabel = nullptr,
           *EPrayLabel = nullptr, *MidNightLabel = nullptr;
    TClickImage *AboutProgramBorder = nullptr, *AboutSazmanBorder = nullptr, *AboutMarkazBorder = nullptr;
    TClickImage *ToolsImage = nullptr, *AlbumImage = nullptr, *CloseImage = nullptr, *ImageEvent = nullptr,
                *ImageQuran = nullptr, *ImageHadis = nullptr, *ImageAhkam = nullptr, *ImageShohada = nullptr,
                *ImageMoshaver = nullptr, *ImageMedia = nullptr, *ImageRss = nullptr, *ImageFile = nullptr,
                *ImageTodo = nullptr, *ImagePhone = nullptr, *ImageSchedule = nullptr, *ImageSokhan = nullptr,
                *ImageSire = nullptr, *ImageVelayat = nullptr;
    QStackedWidget* RzPageControl1 = nullptr;
    QWidget *TabRichView = nullptr, *TabPhone = nullptr, *TabRss = nullptr, *TabToDo = nullptr,
            *TabAccount = nullptr, *TabWeb = nullptr;
    ui::TRichView* KovenalRichView = nullptr;
    // The balloon hints of the picture buttons, date buttons and about areas.
    ui::TBalloonHints* Hints = nullptr;

    // The creation handler (opens the tables the pages need; the design
    // waits for the first show) and the activation handler (fills the date
    // and prayer panels for the selected date).
    void FormCreate() override;
    void FormActivate() override;

protected:
    void FormFirstShow() override;
    void FormShow() override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void BuildControls();
    void BuildDatePanel();
    void BuildPrayerPanel();
    void BuildButtons();
    TMainLayoutTarget LayoutTarget();
    // Runs a date change and refreshes the window, loading the season's
    // picture when the month changed.
    void StepDate(const std::function<void()>& Change);
    void NextPriorDay(int32_t DayCount);
    // Shows the rich-text page with its caption and name.
    void ShowRichPage(const QString& Caption, const QString& Name);
    void DailyPage(int Page, TClickImage* Button, const QString& Name);
    void FileList(int32_t FType, TClickImage* Button, const QString& Name);
    void ShowOrganiserPage(QWidget* Page, const QString& Caption, const QString& Name,
                           const std::function<void()>& Fill);
    // A button's hint, the title of its page: the design gives it, so a
    // page built before the first show applies the design first.
    QString PageTitle(TClickImage* Button);

    // The peers, asserted to be there (SetPeers) before the first use.
    TfCalendar& Picker() const;
    TfView& View() const;
    TfPlayer& Player() const;

    TProgramData& FData;
    TfCalendar* LPicker = nullptr;
    TfView* LView = nullptr;
    TfPlayer* LPlayer = nullptr;
    QSize FDesignSize;
    int FBackgroundSeason = 0;
    QStringList FDesignProblems;
    bool FDesignPending = false;
    uint16_t FPendingBackgroundMonth = 0;  // a month stepped to before the design
};

}  // namespace app
