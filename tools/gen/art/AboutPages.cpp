// The three about pages and the two sample documents, as RTF from our own
// writer. The texts are ours; the organisation and the centre are the
// program's fictional publisher, and every sample says so.
#include <QString>

#include "platform/ui/richtext/Rtf.h"
#include "tools/gen/art/AboutPages.h"
#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

namespace {

// The Style values index TextStyles in the order that PageStyles stores them, and the Para values
// index ParaStyles in push order; reordering either list changes which style every AddNL call
// gets.
enum Style { Normal = 0, Heading = 1, Green = 2 };
enum Para { Right = 0, Centered = 1 };

// Each call builds a new sheet, so every document owns its own styles.
std::shared_ptr<ui::TRVStyle> PageStyles() {
    auto sheet = std::make_shared<ui::TRVStyle>();
    // The default text styles are cleared so that indexes 0 to 2 are exactly the three set below.
    sheet->TextStyles.clear();
    ui::TTextStyle normal;
    normal.StyleName = QStringLiteral("Normal text");
    normal.FontName = QStringLiteral("IRLotus");
    normal.Size = 13;
    normal.RightToLeft = true;
    // Heading starts as a copy of normal, so it keeps RightToLeft and changes only its name, font,
    // size, weight and colour.
    ui::TTextStyle heading = normal;
    heading.StyleName = QStringLiteral("Heading");
    heading.FontName = QStringLiteral("IRNazanin");
    heading.Size = 15;
    heading.Bold = true;
    heading.Color = QColor(0x0F, 0x5C, 0x6E);
    // Green also copies normal and differs only in name, weight and colour.
    ui::TTextStyle green = normal;
    green.StyleName = QStringLiteral("Normal2");
    green.Bold = true;
    green.Color = QColor(0x2E, 0x7D, 0x4F);
    sheet->TextStyles = {normal, heading, green};
    sheet->ParaStyles.clear();
    // Index 0, used as Para::Right by Lines.
    sheet->ParaStyles.push_back({QStringLiteral("Paragraph Style"), ui::TParaAlignment::Left, true});
    sheet->ParaStyles.push_back({QStringLiteral("Centered"), ui::TParaAlignment::Center, true});
    return sheet;
}

// Every page starts the same way: a centred sun picture, the centred title as a heading, then a
// break.
ui::TRVDocument Page(const char16_t* title) {
    ui::TRVDocument doc(PageStyles());
    doc.AddPictureEx(QStringLiteral("Name"), SunPicture(40), Centered);
    doc.AddNL(U(title), Heading, Centered);
    doc.AddBreak();
    return doc;
}

// Each text becomes its own paragraph in the given style, all with paragraph style 0.
void Lines(ui::TRVDocument& doc, std::initializer_list<const char16_t*> lines, int style = Normal) {
    for (const char16_t* line : lines) doc.AddNL(U(line), style, Right);
}

}  // namespace

// Five documents, each serialised with SaveRTF when it is added. Paths are relative to the
// program's folder, with the two sample documents one level deeper under Files/Files.
std::vector<RtfFile> RtfFiles() {
    std::vector<RtfFile> files;

    ui::TRVDocument about = Page(u"تقویم Toravelin");
    Lines(about, {u"تقویم Toravelin تقویمی رومیزی برای روزهای خورشیدی، قمری و میلادی است.",
                  u"گجت کوچک کنار صفحه، تاریخ امروز را در سه تقویم نشان می‌دهد و با یک کلیک پنجره اصلی را باز می‌کند."});
    about.AddNL(U(u"امکانات"), Heading, Right);
    Lines(about, {u"- مناسبت‌ها و تعطیلات رسمی هر روز",
                  u"- اوقات شرعی شهر شما، با اعلام وقت اذان و یادآوری پیش از آن",
                  u"- آیه، حدیث و متن‌های روزانه",
                  u"- دفترچه تلفن، یادآوری کارها، برنامه هفتگی و خبرخوان",
                  u"- آلبوم تصاویر و فهرست اسناد و فایل‌های صوتی"});
    about.AddNL(U(u"منابع"), Heading, Right);
    // The licence name is joined into a std::u16string because Lines takes raw pointers.
    const std::u16string source = u"متن عربی آیات از بسته quran-json (Risan Bagja Pradana) با مجوز " +
                                  std::u16string(kQuranLicence) + u" گرفته شده است.";
    // source.c_str() stays valid because Lines copies the text into the document before source
    // goes out of scope.
    Lines(about, {source.c_str(),
                  u"متن‌های روزانه دیگر، صداها و تصاویر این نسخه نمونه‌هایی هستند که برای همین برنامه نوشته و ساخته شده‌اند."},
          Green);
    files.push_back({"Files/About.rtf", ui::SaveRTF(about)});

    ui::TRVDocument sazman = Page(u"درباره سازمان");
    Lines(sazman, {u"این صفحه نمونه است.",
                   u"ناشر این تقویم سازمانی فرهنگی است که برنامه‌های رایگان برای خانواده‌ها فراهم می‌کند.",
                   u"نشانی، تلفن و پایگاه اینترنتی سازمان در نسخه نهایی در این صفحه می‌آید."});
    files.push_back({"Files/Sazman.rtf", ui::SaveRTF(sazman)});

    ui::TRVDocument markaz = Page(u"درباره Quennard");
    Lines(markaz, {u"این صفحه نمونه است.",
                   u"مرکز Quennard به پرسش‌های دینی و خانوادگی کاربران پاسخ می‌دهد.",
                   u"راه‌های ارتباط با مرکز در ادامه آمده است:"});
    files.push_back({"Files/Markaz.rtf", ui::SaveRTF(markaz)});

    ui::TRVDocument guide = Page(u"راهنمای کوتاه تقویم (نمونه)");
    Lines(guide, {u"برای رفتن به روز بعد یا قبل، دکمه‌های پیکان زیر تاریخ را بزنید.",
                  u"دکمه تقویم، ماه را نشان می‌دهد تا روز دلخواه را برگزینید؛ دکمه امروز شما را به امروز برمی‌گرداند.",
                  u"با کلیک روی هر مناسبت، شرح آن باز می‌شود."});
    // Samples 1 and 2 match the numbered documents listed under tbFiles.
    files.push_back({"Files/Files/1.rtf", ui::SaveRTF(guide)});

    ui::TRVDocument events = Page(u"فهرست مناسبت‌های سال (نمونه)");
    Lines(events, {u"۱ فروردین: آغاز نوروز",
                   u"۱۲ فروردین: روز جمهوری اسلامی",
                   u"۱۳ فروردین: روز طبیعت",
                   u"۱۴ خرداد: رحلت امام خمینی",
                   u"۲۲ بهمن: پیروزی انقلاب اسلامی",
                   u"۲۹ اسفند: روز ملی شدن صنعت نفت"});
    files.push_back({"Files/Files/2.rtf", ui::SaveRTF(events)});
    return files;
}

}  // namespace gen::art
