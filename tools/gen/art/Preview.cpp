/*
 * Composes preview images of the gadget, the main window, every tbPic picture and the content
 * pictures. It draws pictures from DrawPicture into the bounds of design rows and fills the labels
 * with fixed sample dates and texts. Rows are looked up by ID through ById, and Bounds turns a row
 * into a rectangle. Label and Picture draw into that rectangle. Rows that sit inside a panel are
 * placed relative to the panel's row, so the panel's corner is passed along as an origin. Each
 * preview draws on its own canvas and ends its painter before returning the image.
 */
#include "tools/gen/art/Preview.h"

#include <QFont>
#include <QTextOption>

#include <algorithm>
#include <map>

#include "platform/ui/base/Colors.h"
#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

namespace {

// Indexes the rows by ID; if an ID repeats, the later row wins. Callers look rows up with at(),
// which throws for an ID that is not among the rows.
std::map<int, DesignRow> ById(const std::vector<DesignRow>& rows) {
    std::map<int, DesignRow> m;
    for (const auto& r : rows) m[r.ID] = r;
    return m;
}

// The row's rectangle, shifted by origin for rows inside a panel: a row at PLeft 10, PUp 5 inside
// a panel whose corner is (200, 40) lands at (210, 45).
QRectF Bounds(const DesignRow& r, QPointF origin = {}) {
    return QRectF(origin.x() + r.PLeft, origin.y() + r.PUp, r.PWidth, r.PHeight);
}

// Points at 96 dots per inch, as the program shows them.
QFont RowFont(const DesignRow& r) {
    // A 9-point row is asked for at 12.
    QFont f = NamedFont(QString::fromStdU16String(r.FontName).toUtf8().constData(), r.FontSize * 96.0 / 72.0);
    return f;
}

QColor RowColor(const DesignRow& r) {
    // The row's FontColor text goes through the platform's colour parsing and is then turned into
    // a QColor.
    return ui::ColorToQColor(ui::StringToColor(QString::fromStdU16String(r.FontColor)));
}

// Draws text centred in r's bounds. Left-to-right labels use Qt's own centred drawing; the others
// go through DrawRtlText. fontRow lets a label take its font and colour from another row while
// keeping its own place.
void Label(QPainter& p, const DesignRow& r, const QString& text, QPointF origin = {}, bool ltr = false,
           const DesignRow* fontRow = nullptr) {
    const DesignRow& f = fontRow ? *fontRow : r;
    if (ltr) {
        // save and restore keep this label's font and pen from carrying over into later drawing.
        p.save();
        p.setFont(RowFont(f));
        p.setPen(RowColor(f));
        p.drawText(Bounds(r, origin), Qt::AlignCenter, text);
        p.restore();
    } else {
        DrawRtlText(p, Bounds(r, origin), text, RowFont(f), RowColor(f), TextAlign::Center);
    }
}

void Picture(QPainter& p, const DesignRow& r, int picId, QPointF origin = {}) {
    // The picture is scaled into the row's bounds, whatever size it was drawn at.
    p.drawImage(Bounds(r, origin), DrawPicture(picId));
}

}  // namespace

QImage PreviewGadget(bool night) {
    auto rows = ById(GadgetDesignRows());
    // Row 1 is the gadget itself: its size sets the canvas, and shape picture 1 is drawn at the
    // origin under everything else.
    const DesignRow& w = rows.at(1);
    QImage img = NewCanvas(w.PWidth, w.PHeight);
    QPainter p;
    BeginPainter(p, img);
    p.drawImage(0, 0, DrawPicture(1));
    // Row 2 holds the moon (picture 3) at night and the sun (picture 2) by day; rows 3 and 4 hold
    // the exit and minimise controls.
    Picture(p, rows.at(2), night ? 3 : 2);
    Picture(p, rows.at(3), 4);
    Picture(p, rows.at(4), 5);
    // Rows 5 to 10 take the sample Solar day, month, year and weekday, then the Gregorian date
    // drawn left to right, then the Lunar date.
    Label(p, rows.at(5), QStringLiteral("23"));
    Label(p, rows.at(6), U(u"اردیبهشت"));
    Label(p, rows.at(7), QStringLiteral("1403"));
    Label(p, rows.at(8), U(u"چهارشنبه"));
    Label(p, rows.at(9), QStringLiteral("2024/05/12"), {}, true);
    Label(p, rows.at(10), QStringLiteral("1445/11/04"));
    p.end();
    return img;
}

QImage PreviewMainWindow(int season) {
    // Row 1 sets the window size; the season background fills it before the page area and panels
    // are drawn over it.
    auto rows = ById(MainDesignRows());
    QImage img = NewCanvas(rows.at(1).PWidth, rows.at(1).PHeight);
    QPainter p;
    BeginPainter(p, img);
    p.drawImage(0, 0, SeasonBackground(season));
    // The page area with a sample page.
    const QRectF page = Bounds(rows.at(2));
    // Row 2 is the page area, filled with its row's colour. A sample title is drawn in blue across
    // its top, 16 pixels in from each side.
    p.fillRect(page, RowColor(rows.at(2)));
    DrawRtlText(p, QRectF(page.left() + 16, page.top() + 14, page.width() - 32, 30),
                U(u"رویدادها و مناسبتها"), NamedFont("IRNazanin", 19, true), QColor(0, 0, 255), TextAlign::Right);
    // Row 47 gets the same title, in its own place and font.
    Label(p, rows.at(47), U(u"رویدادها و مناسبتها"));

    // Prayer panel.
    const DesignRow& pr = rows.at(3);
    // Rows 5 to 10 are placed relative to the prayer panel, so its corner is kept as an origin.
    const QPointF po(pr.PLeft, pr.PUp);
    Picture(p, pr, 6);
    static const char16_t* titles[6] = {u"اذان صبح:", u"طلوع آفتاب:", u"اذان ظهر:", u"غروب آفتاب:", u"اذان مغرب:",
                                        u"نیمه شب:"};
    static const char* times[6] = {"04:38:12", "06:09:51", "12:58:02", "19:46:40", "20:05:33", "23:51:04"};
    // Each of rows 5 to 10 carries two places. PLeft and PUp place the title in a fixed 80×26 box,
    // and PWidth and PHeight place the time in a 56×26 box. Titles use row 3's font and colour,
    // times use row 4's.
    for (int i = 0; i < 6; ++i) {
        const DesignRow& line = rows.at(5 + i);
        p.save();
        p.setFont(RowFont(pr));
        p.setPen(RowColor(pr));
        QTextOption o;
        o.setTextDirection(Qt::RightToLeft);
        // AlignAbsolute keeps AlignRight meaning the right edge even though the text direction is
        // right to left.
        o.setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        // An auto-sized right-to-left label grows from its left edge.
        p.drawText(QRectF(po.x() + line.PLeft, po.y() + line.PUp, 80, 26), U(titles[i]), o);
        p.setFont(RowFont(rows.at(4)));
        p.setPen(RowColor(rows.at(4)));
        p.drawText(QRectF(po.x() + line.PWidth, po.y() + line.PHeight, 56, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(times[i]));
        p.restore();
    }

    // Date panel.
    const DesignRow& dp = rows.at(11);
    // Rows 12 to 25 lie inside the date panel, so each is offset by the panel's corner d.
    const QPointF d(dp.PLeft, dp.PUp);
    Picture(p, dp, 7);
    Label(p, rows.at(12), U(u"چهارشنبه"), d);
    Label(p, rows.at(13), QStringLiteral("23"), d);
    Label(p, rows.at(14), U(u"اردیبهشت"), d);
    Label(p, rows.at(15), QStringLiteral("1403"), d);
    Label(p, rows.at(16), QStringLiteral("4"), d);
    Label(p, rows.at(17), U(u"ذیقعده"), d);
    Label(p, rows.at(18), QStringLiteral("1445"), d);
    // The Gregorian day, month and year are drawn left to right.
    Label(p, rows.at(19), QStringLiteral("12"), d, true);
    Label(p, rows.at(20), QStringLiteral("May"), d, true);
    Label(p, rows.at(21), QStringLiteral("2024"), d, true);
    // Rows 22 to 25 take pictures 8 to 11: next day, prior day, pick a date and today.
    for (int row = 22; row <= 25; ++row) Picture(p, rows.at(row), row - 14, d);

    // Only rows whose FontSize is 1 get a picture, numbered row − 17. Rows 29 to 31 map to 12 to
    // 14, and rows 32 to 46 map to the page buttons 15 to 29.
    for (int row = 29; row <= 46; ++row)
        if (rows.at(row).FontSize == 1) Picture(p, rows.at(row), row - 17);
    p.end();
    return img;
}

}  // namespace gen::art

namespace gen::art {

QImage PreviewSheet() {
    // Cells are 120 pixels with 10-pixel gaps, six across. The 29 pictures need (29 + 5) / 6 = 5
    // rows, so the canvas is 790 × 660.
    const int tile = 120, cols = 6;
    const int count = 29;
    QImage img = NewCanvas(cols * (tile + 10) + 10, ((count + cols - 1) / cols) * (tile + 10) + 10);
    img.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter p;
    BeginPainter(p, img);
    for (int id = 1; id <= count; ++id) {
        QImage pic = DrawPicture(id);
        const int k = id - 1;
        const QRectF cell(10 + (k % cols) * (tile + 10), 10 + (k / cols) * (tile + 10), tile, tile);
        // Each picture is fitted into its cell, keeping its aspect ratio. One 60 pixels wide or
        // narrower is shown at three times its size instead, so a 40-pixel picture becomes 120.
        QSizeF s = pic.size().scaled(tile, tile, Qt::KeepAspectRatio);
        if (pic.width() <= 60) s = QSizeF(pic.width() * 3, pic.height() * 3);
        p.drawImage(QRectF(cell.center().x() - s.width() / 2, cell.center().y() - s.height() / 2, s.width(),
                           s.height()),
                    pic);
        p.setPen(Qt::black);
        p.setFont(NamedFont("Tahoma", 11));
        // The picture's number is written in the cell's top-left corner.
        p.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(id));
    }
    p.end();
    return img;
}

}  // namespace gen::art

namespace gen::art {

QImage PreviewContent() {
    const auto pictures = ContentPictures();
    int h = 10;
    // The height is summed first: each entry takes its picture's height (at least 16, for the
    // caption) plus 8, with 10 above. The drawing loop advances y by the same amounts, so the
    // entries fill the canvas exactly.
    for (const auto& p : pictures) h += std::max(p.Image.height(), 16) + 8;
    QImage img = NewCanvas(420, h);
    img.fill(QColor(0xFB, 0xF8, 0xF1));
    QPainter p;
    BeginPainter(p, img);
    int y = 10;
    for (const auto& pic : pictures) {
        // Pictures are right-aligned at x 410 of the 420-pixel width; the file name, the last part
        // of the path, goes at the left in grey.
        p.drawImage(QPointF(410 - pic.Image.width(), y), pic.Image);
        p.setPen(Qt::gray);
        p.setFont(NamedFont("Tahoma", 9));
        p.drawText(QPointF(4, y + 12), QString::fromStdString(pic.Path).section('/', -1));
        y += std::max(pic.Image.height(), 16) + 8;
    }
    p.end();
    return img;
}

}  // namespace gen::art
