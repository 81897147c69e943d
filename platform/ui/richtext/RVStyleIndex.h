// Finding a text style by its look in constant time, for a reader that adds
// many styles to one sheet (an RTF document may use a new look in every run;
// TRVStyle::FindOrAddTextStyle compares with every style of the sheet).
//
// The index is made over a sheet and kept only while its owner adds the
// sheet's text styles through it: it remembers how many styles it has seen,
// and every take checks that the sheet still has that many (asserted in
// debug builds; a release build indexes the styles added behind its back
// before it answers).
#pragma once

#include <QString>

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "platform/ui/richtext/RVStyle.h"

namespace ui {

class TTextStyleIndex {
public:
    // Indexes the text styles Sheet has (not owned; outlives the index).
    explicit TTextStyleIndex(TRVStyle& Sheet);

    // The number of the first style that looks like Style, added to the
    // sheet when none does: the same number FindOrAddTextStyle gives.
    int FindOrAdd(const TTextStyle& Style);

private:
    static size_t HashOf(const TTextStyle& Style);
    void IndexFrom(size_t First);

    TRVStyle& FSheet;
    // The styles of each hash, in the sheet's order.
    std::unordered_map<size_t, std::vector<int>> FByHash;
    size_t FIndexed = 0;
};

}  // namespace ui
