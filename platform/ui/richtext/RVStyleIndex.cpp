/*
 * Sorts the sheet's text style numbers into buckets by a hash of their look, so FindOrAdd only
 * compares Style with the styles in one bucket. FIndexed counts how many sheet entries are in
 * buckets, and each add through FindOrAdd moves it on. The buckets therefore match the sheet only
 * while every addition goes through the index.
 */
#include "platform/ui/richtext/RVStyleIndex.h"

#include <QHash>

#include <cassert>

namespace ui {

TTextStyleIndex::TTextStyleIndex(TRVStyle& Sheet) : FSheet(Sheet) { IndexFrom(0); }

// Everything SameLook compares, the font name as case-folded (SameLook
// ignores its case).
size_t TTextStyleIndex::HashOf(const TTextStyle& s) {
    // The name is case-folded before hashing, so names that differ only in case land in one
    // bucket, as SameLook requires.
    size_t h = qHash(s.FontName.toCaseFolded());
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<size_t>(s.Size));
    mix((s.Bold ? 1u : 0u) | (s.Italic ? 2u : 0u) | (s.Underline ? 4u : 0u) | (s.Jump ? 8u : 0u) |
        (s.RightToLeft ? 16u : 0u));
    // An invalid colour hashes as a value above every 32-bit rgba, so it never shares a hash input
    // with a valid colour such as transparent black.
    mix(s.Color.isValid() ? s.Color.rgba() : 0x1'0000'0000ULL);
    mix(s.BackColor.isValid() ? s.BackColor.rgba() : 0x1'0000'0000ULL);
    return h;
}

void TTextStyleIndex::IndexFrom(size_t First) {
    for (size_t i = First; i < FSheet.TextStyles.size(); ++i)
        FByHash[HashOf(FSheet.TextStyles[i])].push_back(static_cast<int>(i));
    FIndexed = FSheet.TextStyles.size();
}

int TTextStyleIndex::FindOrAdd(const TTextStyle& Style) {
    assert(FSheet.TextStyles.size() == FIndexed && "text styles were added behind the index");
    if (FSheet.TextStyles.size() != FIndexed) {
        // A sheet that shrank cannot be patched: index it afresh.
        if (FSheet.TextStyles.size() < FIndexed) FByHash.clear();
        // When the sheet grew, only the entries from FIndexed on are added to buckets.
        IndexFrom(FSheet.TextStyles.size() < FIndexed ? 0 : FIndexed);
    }
    std::vector<int>& same = FByHash[HashOf(Style)];
    // A bucket holds numbers in ascending order, so the first match is the lowest one, just as a
    // front-to-back scan of the sheet would find.
    for (const int i : same)
        if (FSheet.TextStyles[static_cast<size_t>(i)].SameLook(Style)) return i;
    const int added = FSheet.AddTextStyle(Style);
    // The reference same is still valid here, because AddTextStyle changes only the sheet and
    // inserts nothing into FByHash.
    same.push_back(added);
    FIndexed = FSheet.TextStyles.size();
    return added;
}

}  // namespace ui
