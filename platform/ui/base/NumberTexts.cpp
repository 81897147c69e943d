#include "platform/ui/base/NumberTexts.h"

#include <array>
#include <cmath>

namespace ui {

namespace {

constexpr char16_t kPersianZero = 0x06F0;
constexpr char16_t kDecimalSeparator = 0x066B;

}  // namespace

QString PersianDigits(const QString& Text) {
    QString out = Text;
    for (QChar& c : out)
        if (c >= u'0' && c <= u'9') c = QChar(char16_t(kPersianZero + (c.unicode() - u'0')));
    return out;
}

QString SizeText(int64_t Bytes) {
    if (Bytes < 0) return QString();
    static const std::array<const char16_t*, 5> units = {u"بایت", u"کیلوبایت", u"مگابایت", u"گیگابایت",
                                                        u"ترابایت"};
    if (Bytes < 1024) return PersianDigits(QString::number(Bytes)) + u' ' + QString::fromUtf16(units[0]);
    double value = double(Bytes);
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    // One decimal below ten, whole numbers above: the precision a list of
    // files needs. A value that rounds up to 1024 is named in the next unit.
    QString number;
    if (value < 9.95) {
        number = QString::number(value, 'f', 1);
        number.replace(u'.', QChar(kDecimalSeparator));
    } else {
        double whole = std::round(value);
        if (whole >= 1024 && unit + 1 < units.size()) {
            ++unit;
            number = QString::number(1.0, 'f', 1).replace(u'.', QChar(kDecimalSeparator));
        } else {
            number = QString::number(int64_t(whole));
        }
    }
    return PersianDigits(number) + u' ' + QString::fromUtf16(units[unit]);
}

}  // namespace ui
