// The main window's pages: the rich-text page of the content readers, the
// organiser's pages, and what a click on a link of the rich-text page does.
#include <QLabel>
#include <QStackedWidget>

#include "app/content/ContentPages.h"
#include "app/content/ContentTexts.h"
#include "app/content/ServiceLinks.h"
#include "app/content/uPlayer.h"
#include "app/mainwin/ClickImage.h"
#include "app/mainwin/MainTexts.h"
#include "app/mainwin/uMain.h"
#include "app/picker/uCalendar.h"
#include "app/viewer/uView.h"
#include "calendar/DateTexts.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/richtext/RichView.h"

namespace app {

// Formats and scrolls the document the caller has just built, and a null Caption keeps the current
// caption. ActName is set last, and both ActDo and KovenalRichViewJump dispatch on it.
void TfMain::ShowRichPage(const QString& Caption, const QString& Name) {
    KovenalRichView->Format();
    KovenalRichView->ScrollToTop();
    RzPageControl1->setCurrentWidget(TabRichView);
    if (!Caption.isNull()) CaptionLabel->setText(Caption);
    ActName = Name;
}

void TfMain::ImageEventClick() {
    // The caption is set here, before the page is built. ShowRichPage then gets a null caption, so
    // this one is kept.
    CaptionLabel->setText(kEventCaption());
    BuildEventPage(KovenalRichView->Document(), FData, Picker().PickerDate());
    ShowRichPage(QString(), QStringLiteral("Event"));
}

void TfMain::DailyPage(int Page, TClickImage* Button, const QString& Name) {
    // The page is chosen by Page cast back to TDailyPage and by a day count derived from the
    // selected Solar day and month. PageTitle runs after the build and may first apply a pending
    // design.
    BuildDailyPage(KovenalRichView->Document(), FData, static_cast<TDailyPage>(Page),
                   cal::DayCountInDate(Picker().CalDay, Picker().CalMonth));
    ShowRichPage(PageTitle(Button), Name);
}

// Each name here matches its entry in ActDo's table, so a date step rebuilds the same page.
void TfMain::ImageQuranClick() { DailyPage(static_cast<int>(TDailyPage::Quran), ImageQuran, QStringLiteral("Quran")); }
void TfMain::ImageHadisClick() { DailyPage(static_cast<int>(TDailyPage::Hadis), ImageHadis, QStringLiteral("Hadis")); }
void TfMain::ImageAhkamClick() { DailyPage(static_cast<int>(TDailyPage::Ahkam), ImageAhkam, QStringLiteral("Ahkam")); }
void TfMain::ImageShohadaClick() { DailyPage(static_cast<int>(TDailyPage::QA), ImageShohada, QStringLiteral("QA")); }
void TfMain::ImageMoshaverClick() {
    DailyPage(static_cast<int>(TDailyPage::Moshaver), ImageMoshaver, QStringLiteral("Moshaver"));
}
void TfMain::ImageSokhanClick() { DailyPage(static_cast<int>(TDailyPage::Sokhan), ImageSokhan, QStringLiteral("Sokhan")); }
void TfMain::ImageSireClick() { DailyPage(static_cast<int>(TDailyPage::Sire), ImageSire, QStringLiteral("Sire")); }
void TfMain::ImageVelayatClick() {
    DailyPage(static_cast<int>(TDailyPage::Velayat), ImageVelayat, QStringLiteral("Velayat"));
}

void TfMain::FileList(int32_t FType, TClickImage* Button, const QString& Name) {
    // The title is read before the build because BuildFileList takes it. When the build returns
    // false, the user is told nothing was found, and both the page on show and ActName stay
    // unchanged.
    const QString title = PageTitle(Button);
    if (!BuildFileList(KovenalRichView->Document(), FData, FType, title)) {
        ui::Messages().ShowMessage(kNothingFound());
        return;
    }
    ShowRichPage(title, Name);
}

// FType 1 is the document list and 2 the media list. Their names, "Command" and "Aghazin", select
// the matching branches in KovenalRichViewJump.
void TfMain::ImageFileClick() { FileList(1, ImageFile, QStringLiteral("Command")); }
void TfMain::ImageMediaClick() { FileList(2, ImageMedia, QStringLiteral("Aghazin")); }

// All three about pages share the name "About", so their links are told apart only by Tag.
void TfMain::AboutProgramBorderClick() {
    BuildAboutPage(KovenalRichView->Document(), TAboutPage::Program);
    ShowRichPage(PageTitle(AboutProgramBorder), QStringLiteral("About"));
}

void TfMain::AboutSazmanBorderClick() {
    BuildAboutPage(KovenalRichView->Document(), TAboutPage::Sazman);
    ShowRichPage(PageTitle(AboutSazmanBorder), QStringLiteral("About"));
}

void TfMain::AboutMarkazBorderClick() {
    BuildAboutPage(KovenalRichView->Document(), TAboutPage::Markaz);
    ShowRichPage(PageTitle(AboutMarkazBorder), QStringLiteral("About"));
}

void TfMain::KovenalRichViewJump(int ItemNo, int Tag) {
    (void)ItemNo;
    if (ActName == QLatin1String("Event")) {
        // The document window opens only when ShowOccasion returns true.
        if (View().ShowOccasion(Tag, false)) View().ShowDocumentWindow(false);
    } else if (ActName == QLatin1String("Aghazin")) {
        const QString file = MediaFilePath(FData, Tag);
        // An empty path means there is no file for Tag, and the player is left untouched.
        if (file.isEmpty()) return;
        Player().PlayFile(file);
        Player().show();
    } else if (ActName == QLatin1String("Command")) {
        const QString file = DocumentFilePath(FData, Tag);
        // Only an existing document with an allowed extension is handed on;
        // when the desktop has no program for it the user is told, instead
        // of a click that does nothing.
        if (!file.isEmpty() && ui::IsAllowedDocument(file) && !ui::ShellOpenDocument(file))
            ui::Messages().ShowMessage(kNoProgramForFile());
    } else if (ActName == QLatin1String("Ahkam")) {
        ui::ShellOpenAddress(RulingsFooter().Address);
    } else if (ActName == QLatin1String("QA")) {
        ui::ShellOpenAddress(QuestionsFooter().Address);
    } else if (ActName == QLatin1String("About")) {
        // Tags 1 to 7 index the answering services from zero, so Tag 3 opens entry 2. Any other
        // tag does nothing.
        if (Tag >= 1 && Tag <= 7) ui::ShellOpenAddress(AnsweringServices()[static_cast<size_t>(Tag - 1)].Address);
    }
}

void TfMain::ShowOrganiserPage(QWidget* Page, const QString& Caption, const QString& Name,
                               const std::function<void()>& Fill) {
    // Fill runs before the switch, so the page is filled before it is seen. An empty function is
    // skipped.
    if (Fill) Fill();
    RzPageControl1->setCurrentWidget(Page);
    CaptionLabel->setText(Caption);
    ActName = Name;
}

void TfMain::ImagePhoneClick() { ShowOrganiserPage(TabPhone, PageTitle(ImagePhone), QStringLiteral("Phone"), OnPhonePage); }
void TfMain::ImageTodoClick() { ShowOrganiserPage(TabToDo, PageTitle(ImageTodo), QStringLiteral("ToDo"), OnToDoPage); }
// The news page is on show before its feed is read, so that a failed read
// leaves the user on it.
void TfMain::ImageRssClick() {
    ShowOrganiserPage(TabRss, PageTitle(ImageRss), QStringLiteral("Rss"), {});
    if (OnRssPage) OnRssPage();
}

// The accounts page, which no button of the design shows, is reached
// through the window's menu.
void TfMain::ShowAccountPage() {
    ShowOrganiserPage(TabAccount, QString::fromUtf16(u"حساب‌های کاربری"), QStringLiteral("Account"), OnAccountPage);
}

}  // namespace app
