// Colours as the design tables store them.
//
// A stored colour is a text: a colour constant name ("clNavy", "clBtnFace",
// matched ignoring case) or a number, decimal or "$"-hex, whose low three
// bytes are blue, green and red from the top (0x00BBGGRR). Numbers with the
// top byte 0xFF name a system colour by its index; since the desktop's own
// palette differs from machine to machine, system colours resolve through a
// fixed table, so a stored layout looks the same everywhere.
#pragma once

#include <cstdint>

#include <QColor>
#include <QString>

namespace ui {

using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor SystemColor(int index) { return clSystemColor | index; }
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientInactiveCaption = SystemColor(28);

// The text to a colour: a known name, else a number. Raises
// rtl::EConvertError "'%s' is not a valid integer value" for anything else.
TColor StringToColor(const QString& text);
// The stored form: the constant's name where one exists, else "$00BBGGRR"
// (eight upper-case hex digits).
QString ColorToString(TColor color);

// Name lookups alone, for callers that must not raise.
bool IdentToColor(const QString& ident, TColor& color);
bool ColorToIdent(TColor color, QString& ident);

// The colour to paint: plain colours by their bytes, system colours by the
// fixed table; clNone is transparent, clDefault and unknown system indexes
// the window colour.
QColor ColorToQColor(TColor color);
// The stored number of a painted colour (opaque, 0x00BBGGRR).
TColor QColorToColor(const QColor& color);

}  // namespace ui
