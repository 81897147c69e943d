// Numbers as a Persian reader reads them in the program's windows: the
// Persian digits (U+06F0 .. U+06F9) and, in a size, the Persian decimal
// separator and the Persian names of the units.
#pragma once

#include <cstdint>

#include <QString>

namespace ui {

// Text with every ASCII digit replaced by the Persian one; nothing else
// changes.
QString PersianDigits(const QString& Text);

// A file's size: "۸۶۰ بایت", "۱٫۵ کیلوبایت", "۲۳ مگابایت", "۱٫۲ گیگابایت"
// (units of 1024, one decimal below ten); a negative size gives "".
QString SizeText(int64_t Bytes);

}  // namespace ui
