#include "platform/ui/base/Colors.h"

#include <array>
#include <iterator>

#include "platform/rtl/SysUtils.h"

namespace ui {

namespace {

struct NamedColor {
    TColor Value;
    const char* Name;
};

// Order matters only for values with two names: the first one is written.
constexpr NamedColor kNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {SystemColor(0), "clScrollBar"},
    {SystemColor(1), "clBackground"},
    {SystemColor(2), "clActiveCaption"},
    {SystemColor(3), "clInactiveCaption"},
    {SystemColor(4), "clMenu"},
    {SystemColor(5), "clWindow"},
    {SystemColor(6), "clWindowFrame"},
    {SystemColor(7), "clMenuText"},
    {SystemColor(8), "clWindowText"},
    {SystemColor(9), "clCaptionText"},
    {SystemColor(10), "clActiveBorder"},
    {SystemColor(11), "clInactiveBorder"},
    {SystemColor(12), "clAppWorkSpace"},
    {SystemColor(13), "clHighlight"},
    {SystemColor(14), "clHighlightText"},
    {SystemColor(15), "clBtnFace"},
    {SystemColor(16), "clBtnShadow"},
    {SystemColor(17), "clGrayText"},
    {SystemColor(18), "clBtnText"},
    {SystemColor(19), "clInactiveCaptionText"},
    {SystemColor(20), "clBtnHighlight"},
    {SystemColor(21), "cl3DDkShadow"},
    {SystemColor(22), "cl3DLight"},
    {SystemColor(23), "clInfoText"},
    {SystemColor(24), "clInfoBk"},
    {SystemColor(26), "clHotLight"},
    {SystemColor(27), "clGradientActiveCaption"},
    {SystemColor(28), "clGradientInactiveCaption"},
    {SystemColor(29), "clMenuHighlight"},
    {SystemColor(30), "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

// The classic light desktop palette, as RGB, by system colour index.
constexpr std::array<uint32_t, 31> kSystemRgb = {
    0xC8C8C8,  // 0 scroll bar
    0x000000,  // 1 desktop background
    0x99B4D1,  // 2 active caption
    0xBFCDDB,  // 3 inactive caption
    0xF0F0F0,  // 4 menu
    0xFFFFFF,  // 5 window
    0x646464,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0x000000,  // 9 caption text
    0xB4B4B4,  // 10 active border
    0xF4F7FC,  // 11 inactive border
    0xABABAB,  // 12 application work space
    0x3399FF,  // 13 highlight
    0xFFFFFF,  // 14 highlighted text
    0xF0F0F0,  // 15 button face
    0xA0A0A0,  // 16 button shadow
    0x6D6D6D,  // 17 grey text
    0x000000,  // 18 button text
    0x434E54,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3-D dark shadow
    0xE3E3E3,  // 22 3-D light
    0x000000,  // 23 tooltip text
    0xFFFFE1,  // 24 tooltip background
    0xFFFFFF,  // 25 (unused index)
    0x0066CC,  // 26 hot-tracked item
    0xB9D1EA,  // 27 active caption gradient
    0xD7E4F2,  // 28 inactive caption gradient
    0x3399FF,  // 29 menu highlight
    0xF0F0F0,  // 30 menu bar
};

// Reads a whole text as a 32-bit integer the way the stored values are
// written: optional sign, then decimal digits, or "$" / "0x" and hex digits.
// Hex values may use all 32 bits (system colours are "$FF00000F").
bool ParseInt(const QString& text, TColor& value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    int pos = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        pos = 1;
    }
    int base = 10;
    if (t.mid(pos, 1) == u"$") {
        base = 16;
        pos += 1;
    } else if (t.mid(pos, 2).compare(u"0x", Qt::CaseInsensitive) == 0) {
        base = 16;
        pos += 2;
    }
    if (pos >= t.size()) return false;
    uint64_t v = 0;
    for (int i = pos; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFull) return false;
    }
    if (base == 10) {
        const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
        if (v > limit) return false;
    }
    uint32_t u = static_cast<uint32_t>(v);
    if (negative) u = 0u - u;
    value = static_cast<TColor>(u);
    return true;
}

QColor FromBgr(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QColor FromRgb(uint32_t rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

}  // namespace

bool IdentToColor(const QString& ident, TColor& color) {
    const QString t = ident.trimmed();
    for (const NamedColor& n : kNames) {
        if (t.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0) {
            color = n.Value;
            return true;
        }
    }
    return false;
}

bool ColorToIdent(TColor color, QString& ident) {
    for (const NamedColor& n : kNames) {
        if (n.Value == color) {
            ident = QLatin1String(n.Name);
            return true;
        }
    }
    return false;
}

TColor StringToColor(const QString& text) {
    TColor c = 0;
    if (IdentToColor(text, c)) return c;
    if (ParseInt(text, c)) return c;
    throw rtl::EConvertError("'" + text.toStdString() + "' is not a valid integer value");
}

QString ColorToString(TColor color) {
    QString name;
    if (ColorToIdent(color, name)) return name;
    return QStringLiteral("$%1").arg(static_cast<uint32_t>(color), 8, 16, QLatin1Char('0')).toUpper();
}

QColor ColorToQColor(TColor color) {
    if (color == clNone) return QColor(Qt::transparent);
    const uint32_t u = static_cast<uint32_t>(color);
    if ((u & 0xFF000000u) == static_cast<uint32_t>(clSystemColor)) {
        const uint32_t index = u & 0xFFu;
        return FromRgb(index < kSystemRgb.size() ? kSystemRgb[index] : kSystemRgb[5]);
    }
    if (color == clDefault) return FromRgb(kSystemRgb[5]);
    return FromBgr(u & 0xFFFFFFu);
}

TColor QColorToColor(const QColor& color) {
    const QColor c = color.toRgb();
    return static_cast<TColor>(static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
                               static_cast<uint32_t>(c.blue()) << 16);
}

}  // namespace ui
