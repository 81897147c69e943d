// Pictures of the content pages (calendar icons, the Quran, rulings and
// hadith ornaments, the list icons), the contact placeholders and the
// sample albums. Each is named by its path under the program's folder.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

using namespace palette;

namespace {

QImage GlobeIcon(int size) {
    QImage img = NewCanvas(size, size);
    QPainter p;
    BeginPainter(p, img);
    // Every coordinate below is on a 100 by 100 grid. For size 28 the scale is 0.28, so the
    // globe's 42-unit radius becomes about 11.8 pixels and the 4-unit pen about 1.1 pixels.
    p.scale(size / 100.0, size / 100.0);
    // The gradient's centre sits above and left of the globe's centre (50,50), so the light falls
    // on the upper left and the lower right stays dark.
    QRadialGradient g(QPointF(40, 40), 50);
    g.setColorAt(0, QColor(0x7F, 0xB7, 0xE8));
    g.setColorAt(1, QColor(0x1F, 0x5A, 0x9A));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(50, 50), 42, 42);
    p.setPen(QPen(QColor(255, 255, 255, 200), 4));
    p.setBrush(Qt::NoBrush);
    // An ellipse 18 wide and 42 tall is a meridian seen at a slant. With the straight vertical
    // axis, the equator and the two parallels at 28 and 72 it makes the grid.
    p.drawEllipse(QPointF(50, 50), 18, 42);
    p.drawLine(QPointF(50, 8), QPointF(50, 92));
    p.drawLine(QPointF(10, 50), QPointF(90, 50));
    p.drawLine(QPointF(18, 28), QPointF(82, 28));
    p.drawLine(QPointF(18, 72), QPointF(82, 72));
    p.end();
    return img;
}

// A band with rounded, pointed ends holding a line of text: the Quran
// page's heading and dividers, the rulings' question and answer badges.
QImage Cartouche(int w, int h, const QString& text, const QColor& fill, const QColor& ink, double fontPx,
                 const char* font = "IRNazanin") {
    QImage img = NewCanvas(w, h);
    QPainter p;
    BeginPainter(p, img);
    // m is half the height. The points sit at x 2 and w-2 on the middle line, and the shoulders
    // are 0.7m in from each end. For the 380 by 46 heading, m is 23, so the shoulders fall at 16.1
    // and 363.9. The top and bottom edges stay 3 pixels in, which leaves room for the 1.5 pen.
    const double m = h / 2.0;
    QPainterPath band;
    band.moveTo(2, m);
    band.lineTo(m * 0.7, 3);
    band.lineTo(w - m * 0.7, 3);
    band.lineTo(w - 2, m);
    band.lineTo(w - m * 0.7, h - 3);
    band.lineTo(m * 0.7, h - 3);
    band.closeSubpath();
    p.setPen(QPen(Gold, 1.5));
    p.setBrush(fill);
    p.drawPath(band);
    p.setPen(QPen(QColor(Gold.red(), Gold.green(), Gold.blue(), 150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(band.translated(0, 0));
    // A small gold diamond, 4 pixels to each side of its centre, sits 0.9m in from each point. For
    // h 40 that is x 18, reaching to 22.
    for (double x : {m * 0.9, w - m * 0.9}) {
        p.setPen(Qt::NoPen);
        p.setBrush(Gold);
        p.drawPolygon(QPolygonF() << QPointF(x, m - 4) << QPointF(x + 4, m) << QPointF(x, m + 4) << QPointF(x - 4, m));
    }
    // The text box starts 1.3m in and is w-2.6m wide, which keeps it clear of both diamonds. For
    // the 230 by 40 names it runs from 26 to 204. DrawRtlText throws when the ink is wider or
    // taller than this box, so a longer text or a larger fontPx stops the whole run.
    DrawRtlText(p, QRectF(m * 1.3, 0, w - m * 2.6, h), text, NamedFont(font, fontPx, true), ink, TextAlign::Center);
    p.end();
    return img;
}

// A thin divider with a short title in the middle.
QImage Divider(int w, int h, const QString& title) {
    QImage img = NewCanvas(w, h);
    QPainter p;
    BeginPainter(p, img);
    // For the 28-high dividers this asks for 17.36 pixels, which NamedFont rounds to 17.
    const QFont f = NamedFont("IRNazanin", h * 0.62, true);
    // The gap for the title is its advance plus 12 on each side. Each line runs from 4 pixels in
    // to the gap, fading from transparent at its outer end to full gold where it meets the title.
    const double tw = TextWidth(title, f) + 24;
    const double y = h / 2.0;
    QLinearGradient l(0, 0, (w - tw) / 2, 0);
    l.setColorAt(0, QColor(Gold.red(), Gold.green(), Gold.blue(), 0));
    l.setColorAt(1, Gold);
    p.setPen(QPen(QBrush(l), 1.5));
    p.drawLine(QPointF(4, y), QPointF((w - tw) / 2, y));
    QLinearGradient r((w + tw) / 2, 0, w, 0);
    r.setColorAt(0, Gold);
    r.setColorAt(1, QColor(Gold.red(), Gold.green(), Gold.blue(), 0));
    p.setPen(QPen(QBrush(r), 1.5));
    p.drawLine(QPointF((w + tw) / 2, y), QPointF(w - 4, y));
    // The title is centred on the full width, so it lands in the gap, which is centred on w/2 too.
    DrawRtlText(p, QRectF(0, 0, w, h), title, f, Teal, TextAlign::Center);
    p.end();
    return img;
}

// The salutation that follows a speaker's name, in green calligraphy.
QImage Salutation(const QString& text) {
    const QFont f = NamedFont("IRNazanin", 17, true);
    // The picture is as wide as the text's advance plus 16, so each salutation gets a tile fitted
    // to it. The height is fixed at 30.
    const int w = int(TextWidth(text, f)) + 16;
    QImage img = NewCanvas(w, 30);
    QPainter p;
    BeginPainter(p, img);
    DrawRtlText(p, QRectF(0, 0, w, 30), text, f, QColor(0x2E, 0x7D, 0x4F), TextAlign::Center);
    p.end();
    return img;
}

QImage Silhouette(bool withCaption) {
    const int w = 100, h = 120;
    QImage img = NewCanvas(w, h);
    QPainter p;
    BeginPainter(p, img);
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(0xEE, 0xF2, 0xF4));
    bg.setColorAt(1, QColor(0xD9, 0xE2, 0xE6));
    FillRoundedRect(p, QRectF(0.5, 0.5, w - 1, h - 1), 10, bg, QPen(QColor(0xB5, 0xC4, 0xCA), 1));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9A, 0xAD, 0xB5));
    p.drawEllipse(QPointF(50, 42), 19, 21);
    QPainterPath body;
    // With a caption the shoulders stop at y 96, leaving 96 to 118 for the caption line; without
    // one they reach 112. closeSubpath joins the two ends with a straight bottom edge.
    body.moveTo(16, withCaption ? 96 : 112);
    body.cubicTo(18, 72, 34, 66, 50, 66);
    body.cubicTo(66, 66, 82, 72, 84, withCaption ? 96 : 112);
    body.closeSubpath();
    p.drawPath(body);
    if (withCaption)
        DrawRtlText(p, QRectF(0, 96, w, 22), U(u"بدون تصویر"), NamedFont("B Yekan", 13), Ink, TextAlign::Center);
    p.end();
    return img;
}

}  // namespace

// Each entry pairs a path under the program's folder with its picture.
std::vector<NamedPicture> ContentPictures() {
    std::vector<NamedPicture> out;
    // SunPicture scales one 100-unit drawing, so the 28-pixel page icon and the 128-pixel program
    // icon are the same design.
    out.push_back({"Pic/shams.png", SunPicture(28)});
    // The program's icon, for the desktop's menu entry of an installed program.
    out.push_back({"Pic/kovenal.png", SunPicture(128)});
    // onLight picks the gold crescent and teal stars that show on a light page.
    out.push_back({"Pic/ghamar.png", MoonPicture(28, true)});
    out.push_back({"Pic/milad.png", GlobeIcon(28)});
    out.push_back({"Pic/quraan1.png", Cartouche(380, 46, U(u"بسم الله الرحمن الرحیم"), Teal, GoldLight, 22)});
    out.push_back({"Pic/quraan2.png", Divider(320, 28, U(u"ترجمه"))});
    out.push_back({"Pic/quraan3.png", Divider(320, 28, U(u"توضیح"))});
    out.push_back({"Pic/ahkaam1.png", Cartouche(130, 34, U(u"پرسش"), Teal, Qt::white, 17, "B Titr")});
    out.push_back({"Pic/ahkaam2.png", Cartouche(130, 34, U(u"پاسخ"), QColor(0x2E, 0x7D, 0x4F), Qt::white, 17, "B Titr")});
    out.push_back({"Pic/File-Ico.png", PageTile(Glyph::File, 32)});
    out.push_back({"Pic/Media-Ico.png", PageTile(Glyph::Media, 32)});

    static const char16_t* salutations[4] = {u"صلی الله علیه و آله", u"علیه السلام", u"عجل الله تعالی فرجه",
                                             u"سلام الله علیها"};
    // The files are numbered from 1, as doa(1).png to doa(4).png, in the array's order.
    for (int i = 0; i < 4; ++i)
        out.push_back({"Pic/Hadis/doa(" + std::to_string(i + 1) + ").png", Salutation(U(salutations[i]))});
    // The fourteen names, numbered as the hadith page picks them.
    static const char16_t* names[14] = {
        u"حضرت محمد (ص)",   u"امام علی (ع)",   u"حضرت فاطمه (س)",    u"امام حسن (ع)",  u"امام حسین (ع)",
        u"امام سجاد (ع)",   u"امام باقر (ع)",  u"امام صادق (ع)",     u"امام کاظم (ع)", u"امام رضا (ع)",
        u"امام جواد (ع)",   u"امام هادی (ع)",  u"امام حسن عسکری (ع)", u"امام مهدی (عج)"};
    // The number in each file name is the name's place in the array plus one. Reordering the names
    // therefore changes which picture the hadith page shows. These names have a space before the
    // parenthesis, unlike the salutations.
    for (int i = 0; i < 14; ++i)
        out.push_back({"Pic/Hadis/masoom (" + std::to_string(i + 1) + ").png",
                       Cartouche(230, 40, U(names[i]), Cream, Teal, 18)});

    out.push_back({"Pic/PhoneBook/null.png", Silhouette(false)});
    // The contact placeholder has no caption. Pic/Null.png carries the caption under a shorter
    // body.
    out.push_back({"Pic/Null.png", Silhouette(true)});
    return out;
}

}  // namespace gen::art
