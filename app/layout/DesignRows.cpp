/*
 * Turns the rows of a design query into a table keyed by ID, then applies a row to a widget as
 * geometry, font, text colour or button visibility, and loads PNG pictures from the program data
 * into labels. Locate and Color never throw: a miss or an unreadable colour appends a text to
 * Problems and returns an empty optional, so the caller skips only that row or colour. Callers
 * read Problems once the whole layout has applied.
 */
#include "app/layout/DesignRows.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/Colors.h"
#include "platform/ui/base/Png.h"

namespace app {

QString MissingRowText(int32_t ID) {
    // The ID fills the %1 placeholder of the fixed text.
    return QString::fromUtf16(u"\u0631\u062F\u06CC\u0641 %1 \u0637\u0631\u0627\u062D\u06CC "
                              u"\u067E\u0646\u062C\u0631\u0647 \u0627\u0635\u0644\u06CC "
                              u"\u06CC\u0627\u0641\u062A \u0646\u0634\u062F.")
        .arg(ID);
}

QString BadColorText(int32_t ID, const QString& Color) {
    // The first arg fills %1 with the ID, and the second then fills %2 with the colour text
    // exactly as stored, untrimmed.
    return QString::fromUtf16(u"\u0631\u0646\u06AF \u00AB%2\u00BB \u062F\u0631 \u0631\u062F\u06CC\u0641 %1 "
                              u"\u0637\u0631\u0627\u062D\u06CC \u067E\u0646\u062C\u0631\u0647 "
                              u"\u0627\u0635\u0644\u06CC \u0645\u0639\u062A\u0628\u0631 "
                              u"\u0646\u06CC\u0633\u062A.")
        .arg(ID)
        .arg(Color);
}

TDesignTable::TDesignTable(const TQueryRows& Rows) {
    for (const TQueryRow& r : Rows) {
        TDesignRow row;
        row.ID = r.Int(QStringLiteral("ID"));
        row.PHeight = r.Int(QStringLiteral("PHeight"));
        row.PWidth = r.Int(QStringLiteral("PWidth"));
        row.PLeft = r.Int(QStringLiteral("PLeft"));
        row.PUp = r.Int(QStringLiteral("PUp"));
        row.FontName = r.Str(QStringLiteral("FontName"));
        row.FontSize = r.Int(QStringLiteral("FontSize"));
        row.FontColor = r.Str(QStringLiteral("FontColor"));
        FRows.emplace(row.ID, row);  // the first row of an ID, as a locate finds it
    }
}

// Returns a copy of the row. Each miss appends a new text, so looking up the same missing ID twice
// reports it twice.
std::optional<TDesignRow> TDesignTable::Locate(int32_t ID) {
    const auto found = FRows.find(ID);
    if (found == FRows.end()) {
        Problems << MissingRowText(ID);
        return std::nullopt;
    }
    return found->second;
}

std::optional<QColor> TDesignTable::Color(const TDesignRow& Row) {
    try {
        // Trimming lets stored spaces around the colour text pass. A text the conversion rejects
        // raises rtl::Exception, which becomes a problem entry instead of stopping the layout.
        return ui::ColorToQColor(ui::StringToColor(Row.FontColor.trimmed()));
    } catch (const rtl::Exception&) {
        Problems << BadColorText(Row.ID, Row.FontColor);
        return std::nullopt;
    }
}

void ApplyBounds(QWidget& Control, const TDesignRow& Row) {
    // For example, PLeft 10, PUp 20, PWidth 100 and PHeight 30 place the control at (10, 20) with
    // a size of 100 by 30.
    Control.setGeometry(Row.PLeft, Row.PUp, Row.PWidth, Row.PHeight);
}

// All three roles are set, so labels, text fields and buttons all show the colour.
void SetTextColor(QWidget& Control, const QColor& Color) {
    QPalette palette = Control.palette();
    palette.setColor(QPalette::WindowText, Color);
    palette.setColor(QPalette::Text, Color);
    palette.setColor(QPalette::ButtonText, Color);
    Control.setPalette(palette);
}

void ApplyFont(TDesignTable& Table, QWidget& Control, const TDesignRow& Row) {
    QFont font = Control.font();
    // An empty name or a size of zero or less keeps the control's current family or size. The
    // colour is applied after the font, so a bad colour still leaves the font applied.
    if (!Row.FontName.isEmpty()) font.setFamily(Row.FontName);
    if (Row.FontSize > 0) font.setPointSize(Row.FontSize);
    Control.setFont(font);
    if (const auto color = Table.Color(Row)) SetTextColor(Control, *color);
}

void ApplyButton(QWidget& Control, const TDesignRow& Row) {
    ApplyBounds(Control, Row);
    Control.setToolTip(Row.FontName);
    // Only a FontSize of exactly 1 shows the control; 0 or 2 hide it.
    Control.setVisible(Row.FontSize == 1);
}

void LoadPicture(TProgramData& Data, int32_t PicID, QLabel& Image) {
    const std::optional<QByteArray> png = Data.Picture(PicID);
    // Returning early leaves whatever pixmap the label already had.
    if (!png || png->isEmpty()) return;
    const QImage picture = ui::ReadPng(*png);
    if (picture.isNull()) return;
    Image.setPixmap(QPixmap::fromImage(picture));
}

}  // namespace app
