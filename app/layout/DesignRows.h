// The rows of a design table (tbMainDesign) as the layout routines read
// them, and how a row applies to a control: bounds, font, button.
//
// A row is found by its ID in the rows of "Select * From tbMainDesign". A
// missing row, or a colour the colour conversion cannot read, is written
// into the problem list and that row (or its colour) is left out; the
// values of another row never stand in for it, and the rest of the layout
// still applies.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

#include "app/picker/ProgramData.h"

class QLabel;
class QWidget;

namespace app {

struct TDesignRow {
    int32_t ID = 0;
    int32_t PHeight = 0, PWidth = 0, PLeft = 0, PUp = 0;
    QString FontName;
    int32_t FontSize = 0;
    QString FontColor;
};

class TDesignTable {
public:
    TDesignTable() = default;
    explicit TDesignTable(const TQueryRows& Rows);

    // The row with this ID; a missing one is reported into Problems.
    std::optional<TDesignRow> Locate(int32_t ID);
    // The row's colour; a bad one is reported into Problems.
    std::optional<QColor> Color(const TDesignRow& Row);

    QStringList Problems;

private:
    std::map<int32_t, TDesignRow> FRows;
};

// Height PHeight, width PWidth, left PLeft, top PUp.
void ApplyBounds(QWidget& Control, const TDesignRow& Row);
// Font name and size (points) of the row, and its colour when it reads.
void ApplyFont(TDesignTable& Table, QWidget& Control, const TDesignRow& Row);
// A picture button or click area: bounds, hint FontName, visible when
// FontSize is 1.
void ApplyButton(QWidget& Control, const TDesignRow& Row);
// The text colour of a label or other control.
void SetTextColor(QWidget& Control, const QColor& Color);

// The picture PicID of tbPic into Image; a missing row, a NULL picture or
// bytes that are no PNG keep the picture the control has.
void LoadPicture(TProgramData& Data, int32_t PicID, QLabel& Image);

// The problem texts.
QString MissingRowText(int32_t ID);
QString BadColorText(int32_t ID, const QString& Color);

}  // namespace app
