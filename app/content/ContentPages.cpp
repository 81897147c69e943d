/*
 * Builds the main window's rich-text documents from the program's database. Each routine fills a
 * ui::TRVDocument with text pieces, pictures and links, using the text and paragraph style numbers
 * of RichStyles.h, which must match the shared style sheet. Occasion pages query tbEvent once per
 * calendar, daily pages choose their table and layout by TDailyPage, list pages read tbFiles, and
 * about pages load an RTF file. Links carry an EID or a service row number as their tag.
 * MediaFilePath and DocumentFilePath turn a tag back into a file path under the program's folder.
 */
#include "app/content/ContentPages.h"

#include "app/content/ContentTexts.h"
#include "app/content/RichStyles.h"
#include "app/content/ServiceLinks.h"
#include "app/picker/MonthGrid.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/Paths.h"
#include "platform/ui/richtext/Rtf.h"

namespace app {

namespace {

// Every picture is added under this one name.
const QString kPictureName = QStringLiteral("Name");

void AddPicture(ui::TRVDocument& Doc, const QString& DocumentedPath, int ParaNo) {
    Doc.AddPictureFile(kPictureName, ui::ProgramPath(DocumentedPath), ParaNo);
}

void AddSource(ui::TRVDocument& Doc, const TQueryRow& Row) {
    const QString mine = Row.Str(QStringLiteral("Mine"));
    // A blank or whitespace-only source adds nothing, not even the heading.
    if (mine.trimmed().isEmpty()) return;
    Doc.AddNL(kSource(), tsHeading, psRight);
    Doc.AddTextNL(mine, tsNormal2, psRight, psRight);
}

// Name in a new right-aligned paragraph, then 16 spaces and the address as a green link carrying
// Tag.
void AddFooter(ui::TRVDocument& Doc, const TServiceLink& Link, int Tag) {
    Doc.AddNL(Link.Name, tsNormal, psRight);
    Doc.AddNL(QString(16, QLatin1Char(' ')), tsNormal, -1);
    Doc.AddNL(Link.Address, tsJump1, -1, Tag);
}

// Any other CType gives an empty path, and EventList then adds no icon.
QString CalendarIcon(const QString& CType) {
    if (CType == QLatin1String("s")) return QStringLiteral("Pic\\shams.png");
    if (CType == QLatin1String("g")) return QStringLiteral("Pic\\ghamar.png");
    if (CType == QLatin1String("m")) return QStringLiteral("Pic\\milad.png");
    return {};
}

}  // namespace

void EventList(ui::TRVDocument& Doc, TProgramData& Data, const QString& CType, uint16_t D, uint16_t M,
               bool MonthEndsOn29) {
    const TQueryRows rows = Data.RunEvent(
        SqlLines({QStringLiteral("SELECT E.EID, E.ETitle, E.Holiday From tbEvent E"),
                  QStringLiteral("Where (") + LunarDayCondition(QStringLiteral("E.Day"), D, MonthEndsOn29),
                  QStringLiteral(")And (E.Month = %1").arg(M),
                  QStringLiteral(")And (E.EState <> ") + QuotedStr(kRemovedState()),
                  QStringLiteral(")And E.CType = ") + QuotedStr(CType)}));
    // A calendar with no occasions adds nothing, not even its icon.
    if (rows.empty()) return;
    const QString icon = CalendarIcon(CType);
    if (!icon.isEmpty()) AddPicture(Doc, icon, psRight);
    for (const TQueryRow& row : rows) {
        const int32_t eid = row.Int(QStringLiteral("EID"));
        const QString title = QStringLiteral(" - ") + row.Str(QStringLiteral("ETitle"));
        // Holiday 1 gives a green link (tsJump1) with the holiday mark after the title; any other
        // value gives a black link (tsJump2). Both carry the EID as their tag.
        if (row.Int(QStringLiteral("Holiday")) == 1) Doc.AddNL(title + kHolidayMark(), tsJump1, -1, eid);
        else Doc.AddNL(title, tsJump2, -1, eid);
    }
}

void BuildEventPage(ui::TRVDocument& Doc, TProgramData& Data, const cal::TPickerDate& Date) {
    Doc.Clear();
    Doc.AddBreak();
    EventList(Doc, Data, QStringLiteral("s"), Date.CalDay, Date.CalMonth);
    // The && skips the database check unless the Lunar day is 29. For such a day, when the month
    // ends on the 29th, the occasions stored on the 30th are listed too.
    const bool endsOn29 =
        Date.CalDayGH == 29 && LunarMonthEndsOn29(Data, Date.CalYear, Date.CalMonth, Date.CalDay);
    EventList(Doc, Data, QStringLiteral("g"), Date.CalDayGH, Date.CalMonthGH, endsOn29);
    EventList(Doc, Data, QStringLiteral("m"), Date.CalDayM, Date.CalMonthM);
}

QString DailyPageSql(TDailyPage Page, uint16_t Key) {
    struct Source {
        const char* Select;
        const char* Where;
    };
    // Indexed by the value of TDailyPage, so the order must follow the enum's: Quran, Hadis,
    // Ahkam, QA, Moshaver, Sokhan, Sire, Velayat.
    static const Source sources[] = {
        {"SELECT Q.* From tbQuran Q", "Where Q.QID = "},    {"SELECT H.* From tbHadis H", "Where H.HID = "},
        {"SELECT A.* From tbAhkam A", "Where A.HokmID = "}, {"SELECT Q.* From tbQA Q", "Where Q.QID = "},
        {"SELECT M.* From tbMoshavere M", "Where M.MID = "}, {"SELECT S.* From tbSokhan S", "Where S.SID = "},
        {"SELECT S.* From tbSire S", "Where S.SID = "},     {"SELECT V.* From tbVelayat V", "Where V.VID = "},
    };
    const Source& source = sources[static_cast<int>(Page)];
    // For example, Hadis with Key 45 gives the lines "SELECT H.* From tbHadis H" and "Where H.HID
    // = 45".
    return SqlLines({QString::fromLatin1(source.Select), QString::fromLatin1(source.Where) + QString::number(Key)});
}

QString HadisOpeningPicture(int32_t WNum) {
    // Speaker 0 gives doa(1), 12 gives doa(3), 13 gives doa(4), and any other number gives doa(2).
    const int n = WNum == 0 ? 1 : WNum == 12 ? 3 : WNum == 13 ? 4 : 2;
    return QStringLiteral("Pic\\Hadis\\doa(%1).png").arg(n);
}

QString HadisClosingPicture(int32_t WNum) {
    // Speakers 0 to 13; 1 to 12 follow on, 13 has the third picture.
    static const int pictures[14] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3};
    // A number outside 0 to 13 gives an empty path, so the page adds no closing picture. For
    // example, speaker 13 gives masoom (3).
    if (WNum < 0 || WNum > 13) return {};
    return QStringLiteral("Pic\\Hadis\\masoom (%1).png").arg(pictures[WNum]);
}

void BuildDailyPage(ui::TRVDocument& Doc, TProgramData& Data, TDailyPage Page, uint16_t Key) {
    Doc.Clear();
    const TQueryRows rows = Data.RunDefult(DailyPageSql(Page, Key));
    // A key without a row uses a default row, so each text below is empty.
    const TQueryRow row = rows.empty() ? TQueryRow() : rows.front();
    auto text = [&](const char* Name) { return row.Str(QString::fromLatin1(Name)); };
    switch (Page) {
    case TDailyPage::Quran:
        Doc.AddNL(text("Subject"), tsHeading, psCentered);
        AddPicture(Doc, QStringLiteral("Pic\\quraan1.png"), psRight);
        Doc.AddTextNL(text("AText"), tsQuran, psRight, psRight);
        AddPicture(Doc, QStringLiteral("Pic\\quraan2.png"), psRight);
        Doc.AddTextNL(text("ATrans"), tsNormal2, psRight, psRight);
        Doc.AddNL(kAyah(), tsNormal, psLeftStyle);
        Doc.AddNL(text("ANum"), tsNormal2, -1);
        Doc.AddNL(kOfSurah(), tsNormal, -1);
        Doc.AddNL(text("SName"), tsNormal2, -1);
        AddPicture(Doc, QStringLiteral("Pic\\quraan3.png"), psRight);
        Doc.AddTextNL(text("Tafsir"), tsNormal, psRight, psRight);
        break;
    case TDailyPage::Hadis: {
        const int32_t speaker = row.Int(QStringLiteral("WNum"));
        Doc.AddNL(text("HTitle"), tsHeading, psCentered);
        Doc.AddNL(text("Writer"), tsNormal, psRight);
        AddPicture(Doc, HadisOpeningPicture(speaker), -1);
        Doc.AddTextNL(text("HText").trimmed(), tsHadis, psRight, psRight);
        Doc.AddTextNL(text("HTrans"), tsNormal, psRight, psRight);
        AddSource(Doc, row);
        const QString closing = HadisClosingPicture(speaker);
        if (!closing.isEmpty()) AddPicture(Doc, closing, psLeftStyle);
        break;
    }
    // Rulings and questions share one layout; only their footer and its link tag (2 or 3) differ.
    case TDailyPage::Ahkam:
    case TDailyPage::QA:
        AddPicture(Doc, QStringLiteral("Pic\\ahkaam1.png"), psRight);
        Doc.AddTextNL(text("QText"), tsNormal2, psRight, psRight);
        AddPicture(Doc, QStringLiteral("Pic\\ahkaam2.png"), psRight);
        Doc.AddTextNL(text("AText"), tsNormal, psRight, psRight);
        Doc.AddBreak();
        if (Page == TDailyPage::Ahkam) AddFooter(Doc, RulingsFooter(), 2);
        else AddFooter(Doc, QuestionsFooter(), 3);
        break;
    case TDailyPage::Moshaver:
        Doc.AddNL(text("Subject"), tsHeading, psCentered);
        Doc.AddTextNL(text("QText"), tsNormal, psRight, psRight);
        AddSource(Doc, row);
        break;
    case TDailyPage::Sokhan:
        Doc.AddTextNL(text("QText"), tsNormal, psRight, psRight);
        Doc.AddTextNL(text("Writer"), tsNormal2, psLeftStyle, psRight);
        AddSource(Doc, row);
        break;
    case TDailyPage::Sire:
        Doc.AddNL(text("Subject"), tsHeading, psCentered);
        Doc.AddTextNL(text("SText"), tsNormal, psRight, psRight);
        break;
    case TDailyPage::Velayat:
        Doc.AddTextNL(text("VText"), tsNormal, psRight, psRight);
        AddSource(Doc, row);
        break;
    }
}

bool BuildFileList(ui::TRVDocument& Doc, TProgramData& Data, int32_t FType, const QString& Hint) {
    const TQueryRows rows =
        Data.RunDefult(SqlLines({QStringLiteral("Select * From tbFiles"), QStringLiteral("Where FType = %1").arg(FType)}));
    // Returns before Clear, so an empty list leaves the shown document as it was.
    if (rows.empty()) return false;
    Doc.Clear();
    const QString icon = FType == 1 ? QStringLiteral("Pic\\File-Ico.png") : QStringLiteral("Pic\\Media-Ico.png");
    // When the icon's picture is added, the heading follows it; when it is not, the heading opens
    // its own right-aligned paragraph.
    if (Doc.AddPictureFile(kPictureName, ui::ProgramPath(icon), psRight)) Doc.AddNL(Hint, tsHeading, -1);
    else Doc.AddNL(Hint, tsHeading, psRight);
    for (const TQueryRow& row : rows) {
        // Each row gives a "* " marker, then its ETitle as a black link tagged with its EID.
        Doc.AddNL(QStringLiteral("* "), tsNormal2, psRight);
        Doc.AddNL(row.Str(QStringLiteral("ETitle")), tsJump2, -1, row.Int(QStringLiteral("EID")));
    }
    return true;
}

void BuildAboutPage(ui::TRVDocument& Doc, TAboutPage Page) {
    // Indexed by the value of TAboutPage, in the enum's order: Program, Sazman, Markaz.
    static const char* const files[] = {"Files\\About.rtf", "Files\\Sazman.rtf", "Files\\Markaz.rtf"};
    Doc.Clear();
    ui::LoadRTFFromFile(Doc, ui::ProgramPath(QString::fromLatin1(files[static_cast<int>(Page)])));
    if (Page != TAboutPage::Markaz) return;
    Doc.AddBreak();
    Doc.AddNL(AnsweringServicesHeading(), tsHeading, psRight);
    const auto& services = AnsweringServices();
    // Row i is numbered i + 1 both in its "1- " label and in its link tag, so the seven services
    // run from 1 to 7.
    for (size_t i = 0; i < services.size(); ++i) {
        Doc.AddNL(QStringLiteral("%1- ").arg(i + 1), tsNormal, psRight);
        Doc.AddNL(services[i].Name, tsNormal, -1);
        Doc.AddNL(QString(16, QLatin1Char(' ')), tsNormal, -1);
        Doc.AddNL(services[i].Address, tsJump1, -1, static_cast<int>(i + 1));
    }
}

namespace {

QString FilePath(TProgramData& Data, int32_t EID, const char* Folder) {
    const TQueryRows rows = Data.RunDefult(
        SqlLines({QStringLiteral("SELECT F.FileExe From tbFiles F"), QStringLiteral("Where F.EID = %1").arg(EID)}));
    if (rows.empty()) return {};
    try {
        // For example, EID 12 with FileExe ".mp3" under "Files\Media\" gives Files\Media\12.mp3
        // under the program's folder.
        return ui::ProgramPath(QString::fromLatin1(Folder) + QString::number(EID) + rows.front().Str(QStringLiteral("FileExe")));
    } catch (const rtl::Exception&) {
        return {};  // an extension that would lead out of the folder
    }
}

}  // namespace

QString MediaFilePath(TProgramData& Data, int32_t EID) { return FilePath(Data, EID, "Files\\Media\\"); }
QString DocumentFilePath(TProgramData& Data, int32_t EID) { return FilePath(Data, EID, "Files\\Files\\"); }

}  // namespace app
