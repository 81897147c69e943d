// Where a text stands in a shot of a widget: the runs of pixel columns that
// hold ink inside a rectangle, parted where a few blank columns (a space)
// lie between them. Ink is any pixel far from the background's grey, dark
// on a plain row and light on a selected one.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QRect>

namespace ui::test {

struct TInkGroups {
    std::vector<std::pair<int, int>> Groups;  // first and last column, left to right
    std::string Text() const {
        std::string out;
        for (const auto& [from, to] : Groups) out += std::to_string(from) + "-" + std::to_string(to) + " ";
        return out;
    }
};

// Inside Area, which leaves out the edges of a cell (grid line, focus frame).
inline TInkGroups InkGroups(const QImage& Shot, const QRect& Area, QRgb Background) {
    constexpr int kBlankBetween = 5;
    TInkGroups out;
    int blank = 0;
    for (int x = Area.left(); x <= Area.right(); ++x) {
        bool ink = false;
        for (int y = Area.top(); y <= Area.bottom() && !ink; ++y)
            ink = std::abs(qGray(Shot.pixel(x, y)) - qGray(Background)) > 60;
        if (!ink) {
            ++blank;
            continue;
        }
        if (out.Groups.empty() || blank >= kBlankBetween) out.Groups.emplace_back(x, x);
        out.Groups.back().second = x;
        blank = 0;
    }
    return out;
}

}  // namespace ui::test
