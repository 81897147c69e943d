// The reciter list of the settings window: the seven call-to-prayer
// recordings that come with the program ("Files\Azan\01.mp3" to "07.mp3")
// and the captions that name their voices. The recordings are made for
// the program by the database generator: the first three by one Arabic
// voice at three pitches, then two other Arabic voices and two Persian
// ones; the captions say so, in that order.
#pragma once

#include <array>

#include <QString>

namespace app {

struct TReciter {
    QString Caption;
    QString File;  // in "Files\Azan\" beside the program
};

inline const std::array<TReciter, 7>& Reciters() {
    static const std::array<TReciter, 7> list{{
        {QStringLiteral("گوینده عربی ۱ - اجرای ۱"), QStringLiteral("01.mp3")},
        {QStringLiteral("گوینده عربی ۱ - اجرای ۲"), QStringLiteral("02.mp3")},
        {QStringLiteral("گوینده عربی ۱ - اجرای ۳"), QStringLiteral("03.mp3")},
        {QStringLiteral("گوینده عربی ۲"), QStringLiteral("04.mp3")},
        {QStringLiteral("گوینده عربی ۳"), QStringLiteral("05.mp3")},
        {QStringLiteral("گوینده فارسی ۱"), QStringLiteral("06.mp3")},
        {QStringLiteral("گوینده فارسی ۲"), QStringLiteral("07.mp3")},
    }};
    return list;
}

}  // namespace app
