#include "platform/ui/base/NumberTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberTexts, DigitsArePersianAndNothingElseChanges) {
    EXPECT_EQ(ui::PersianDigits(QStringLiteral("1403/01/22 08:59")), QString::fromUtf16(u"۱۴۰۳/۰۱/۲۲ ۰۸:۵۹"));
    EXPECT_EQ(ui::PersianDigits(QString::fromUtf16(u"ساعت ۷ و 8، x9")), QString::fromUtf16(u"ساعت ۷ و ۸، x۹"));
    EXPECT_EQ(ui::PersianDigits(QString()), QString());
}

// Sizes in the units a file list needs, written with Persian digits, the
// Persian decimal separator and Persian unit names, at each unit's edges.
TEST(NumberTexts, SizesInPersianUnits) {
    const struct {
        int64_t Bytes;
        const char16_t* Text;
    } cases[] = {
        {0, u"۰ بایت"},
        {1023, u"۱۰۲۳ بایت"},
        {1024, u"۱٫۰ کیلوبایت"},
        {1536, u"۱٫۵ کیلوبایت"},
        {10188, u"۹٫۹ کیلوبایت"},
        {10189, u"۱۰ کیلوبایت"},
        {1048063, u"۱۰۲۳ کیلوبایت"},
        {1048575, u"۱٫۰ مگابایت"},
        {int64_t(5) << 30, u"۵٫۰ گیگابایت"},
        {int64_t(3) << 40, u"۳٫۰ ترابایت"},
        {int64_t(2000) << 40, u"۲۰۰۰ ترابایت"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::SizeText(c.Bytes), QString::fromUtf16(c.Text)) << c.Bytes;
    EXPECT_EQ(ui::SizeText(-1), QString());
}

}  // namespace
