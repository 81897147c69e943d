// A scripted stand-in for what the gadget reads of the data module: the
// design rows as the shipped database has them in shape (row 1 of 258 by
// 158 with the slide distance 40, the body labels below), plain pictures,
// and network answers that record whether they were asked.
#pragma once

#include <optional>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "app/gadget/GadgetServices.h"

namespace app_test {

using namespace app;

// Encodes the image as PNG into an in-memory byte array through a write-only QBuffer, so Picture
// returns encoded bytes rather than a QImage.
inline QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A card with a handle on its left: the handle (0..40) shows while docked.
inline QImage GadgetShape(int Width, int Height) {
    // The card runs from x 36 to the right edge, and the handle covers x 0..44 and y 44..116. For
    // 258 by 158 the card is 222 wide, and the two shapes overlap in the strip x 36..44.
    // Everything outside the path keeps alpha 0 from the transparent fill.
    QImage image(Width, Height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(36, 0, Width - 36, Height), 14, 14);
    path.addRoundedRect(QRectF(0, 44, 44, 72), 10, 10);
    QLinearGradient fill(0, 0, 0, Height);
    fill.setColorAt(0, QColor(0x1F, 0x4E, 0x79));
    fill.setColorAt(1, QColor(0x0B, 0x2A, 0x4A));
    // simplified() merges the two overlapping rounded rects into one outline. A QPainterPath fills
    // with the odd-even rule by default, so without it the overlap strip between x 36 and 44 would
    // be left unpainted.
    p.fillPath(path.simplified(), fill);
    return image;
}

// Draws a 48-pixel disc centred in a 60 by 60 transparent image. For a crescent, a second 44-pixel
// ellipse at (20, 0) is drawn in Clear mode, which sets the covered pixels back to transparent.
// That leaves the lower-left part of the disc.
inline QImage Disc(const QColor& Colour, bool Crescent) {
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(6, 6, 48, 48);
    if (Crescent) {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawEllipse(20, 0, 44, 44);
    }
    return image;
}

// Every scripted answer is a public field that a test sets before the code under test runs. The
// counters record how often each network-side call was made.
class ScriptedGadget : public TGadgetServices {
public:
    // Today hands this out by reference, so changes made by the code under test show up here.
    TTodayState State;
    TAlarmSettings Settings;
    std::vector<TDesignRow> Rows;
    // The defaults describe a writable install that is already reported and online, with a report
    // that would be accepted.
    bool IsReadOnly = false, Reported = true, Connected = true, ReportAccepted = true;
    TVersionCheck Version = TVersionCheck::UpToDate;
    // Each counter goes up by one per call: Probes in IsConnectedToInternet, Reports in InsSetup,
    // VersionChecks in CheckVersion, Marks in MarkInstallationReported.
    int Probes = 0, Reports = 0, VersionChecks = 0, Marks = 0;

    ScriptedGadget() {
        // Row 1's two sizes, 158 and 258, match the 258 by 158 shape that Picture(1) draws.
        Rows = {
            {1, 158, 258, 40, 100, QStringLiteral("تقویم Toravelin"), 0, {}},
            {2, 60, 60, 54, 36, {}, 0, {}},
            {3, 18, 18, 50, 9, {}, 0, {}},
            {4, 18, 18, 72, 9, {}, 0, {}},
            {5, 58, 100, 150, 6, QStringLiteral("B Yekan"), 30, QStringLiteral("clWhite")},
            {6, 28, 100, 150, 64, QStringLiteral("B Yekan"), 14, QStringLiteral("clWhite")},
            {7, 24, 100, 150, 92, QStringLiteral("B Yekan"), 11, QStringLiteral("$00D7EBFA")},
            {8, 24, 96, 50, 98, QStringLiteral("B Yekan"), 11, QStringLiteral("clWhite")},
            {9, 22, 96, 50, 132, QStringLiteral("Tahoma"), 9, QStringLiteral("$00D7EBFA")},
            {10, 22, 102, 150, 132, QStringLiteral("B Yekan"), 10, QStringLiteral("$00D7EBFA")},
            {11, 120, 136, 120, 4, {}, 0, {}},
            {12, 72, 40, 0, 44, {}, 0, {}},
        };
        // The comma operator chains the assignments, so each line sets one calendar's year, month
        // and day.
        State.TodayYear = 1402, State.TodayMonth = 1, State.TodayDay = 1;
        State.TodayYearM = 2023, State.TodayMonthM = 3, State.TodayDayM = 21;
        State.TodayYearGH = 1444, State.TodayMonthGH = 8, State.TodayDayGH = 28;
        State.SunPic = 1;
    }

    TTodayState& Today() override { return State; }
    // Returned by value, so a caller changing the result does not change Settings.
    TAlarmSettings AlarmSettings() override { return Settings; }
    std::vector<TToDoAlarm> ToDoAlarms() override { return {}; }
    void NextCall() override {}
    // The day a minute tick finds once, when set.
    std::optional<TTodayState> NextDay;
    // One-shot: the staged day replaces State and is cleared, so exactly one call reports a new
    // day. Later calls return false until a test sets NextDay again.
    bool CheckNewDay() override {
        if (!NextDay) return false;
        State = *NextDay;
        NextDay.reset();
        return true;
    }

    // Returns a copy, so a test may edit Rows between two reads.
    std::vector<TDesignRow> DesignRows() override { return Rows; }
    // The IDs asked for one by one, in order.
    std::vector<int32_t> SingleRowReads;
    // Every request is logged before the search, misses included. The first row with a matching ID
    // is returned, or nullopt when none matches.
    std::optional<TDesignRow> DesignRow(int32_t ID) override {
        SingleRowReads.push_back(ID);
        for (const TDesignRow& r : Rows)
            if (r.ID == ID) return r;
        return std::nullopt;
    }
    // Only IDs 1 to 3 have pictures. Any other ID yields an empty byte array.
    QByteArray Picture(int32_t PicID) override {
        switch (PicID) {
        case 1: return Png(GadgetShape(258, 158));
        case 2: return Png(Disc(QColor(0xFF, 0xC1, 0x07), false));
        case 3: return Png(Disc(QColor(0xEE, 0xEE, 0xDD), true));
        default: return {};
        }
    }
    bool ReadOnly() override { return IsReadOnly; }
    bool InstallationReported() override { return Reported; }
    // Only counts the call. Reported is left as it is, so InstallationReported keeps giving the
    // scripted answer.
    void MarkInstallationReported() override { ++Marks; }
    bool IsConnectedToInternet() override {
        ++Probes;
        return Connected;
    }
    bool InsSetup() override {
        ++Reports;
        return ReportAccepted;
    }
    TVersionCheck CheckVersion() override {
        ++VersionChecks;
        return Version;
    }
    QUrl DownloadAddress() override { return QUrl(QStringLiteral("http://updates.example/fenwoldrake/download.php")); }
};

}  // namespace app_test
