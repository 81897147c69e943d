// Small helpers the window tests share: Persian text from a UTF-16 literal,
// and a choice in a combo box made as the user makes it.
#pragma once

#include <QComboBox>
#include <QString>

namespace apptest {

inline QString U(const char16_t* s) { return QString::fromUtf16(s); }

// Selects the item and sends the signal a click on it sends.
inline void Choose(QComboBox& Box, int Index) {
    Box.setCurrentIndex(Index);
    emit Box.activated(Index);
}

}  // namespace apptest
