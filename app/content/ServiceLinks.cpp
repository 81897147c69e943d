#include "app/content/ServiceLinks.h"

namespace app {

namespace {
QString U(const char16_t* Text) { return QString::fromUtf16(Text); }
}  // namespace

// The centre is the program's fictional publisher; its addresses lie under
// the reserved example domain, so that no link leads to a stranger's site.
// Each address ends its right-to-left line: it has no closing slash (a
// slash there would be shown at the line's far end), and each footer's
// line fits the page, so that the address is never broken in two.
const std::array<TServiceLink, 7>& AnsweringServices() {
    static const std::array<TServiceLink, 7> services = {{
        {U(u"پاسخگویی تلفنی"), QStringLiteral("https://phone.quennard.example")},
        {U(u"پاسخگویی پیامکی"), QStringLiteral("https://sms.quennard.example")},
        {U(u"پاسخگویی اینترنتی"), QStringLiteral("https://answers.quennard.example")},
        {U(u"پاسخگویی با نامه"), QStringLiteral("https://mail.quennard.example")},
        {U(u"مشاوره خانواده"), QStringLiteral("https://family.quennard.example")},
        {U(u"کتابخانه دیجیتال"), QStringLiteral("https://library.quennard.example")},
        {U(u"پایگاه اطلاع رسانی"), QStringLiteral("https://www.quennard.example")},
    }};
    return services;
}

QString AnsweringServicesHeading() { return U(u"راه‌های پاسخگویی مرکز Quennard"); }

const TServiceLink& RulingsFooter() {
    static const TServiceLink footer{U(u"سامانه پیامکی احکام شرعی:"),
                                     QStringLiteral("https://sms.quennard.example")};
    return footer;
}

const TServiceLink& QuestionsFooter() {
    static const TServiceLink footer{U(u"سامانه پاسخگویی مرکز:"),
                                     QStringLiteral("https://answers.quennard.example")};
    return footer;
}

}  // namespace app
