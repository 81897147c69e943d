// Ambiguous column names over joins.
#include "engine/sql/plan/join/VOZFieldAmbiguity.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/plan/join/VOZAOJoin.h"

namespace voz {

namespace {

// Whether the distinct links Numbers of Operator stand for one column:
// followed down through single-child operators, they meet in one link, or
// in the two columns of a NATURAL join's key pair.
bool NameOneColumn(TVOZAO* Operator, std::vector<int32_t> Numbers) {
    for (;;) {
        std::sort(Numbers.begin(), Numbers.end());
        Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
        if (Numbers.size() <= 1) return true;
        if (const auto* join = dynamic_cast<const TVOZAOJoin*>(Operator))
            return Numbers.size() == 2 && join->IsNaturalKeyPair(Numbers[0], Numbers[1]);
        TVOZAO* child = nullptr;
        for (int32_t& n : Numbers) {
            const TVOZFieldLink& link = Operator->FieldLink(n);
            if (link.AO == nullptr || link.AO == Operator || link.IsExpression) return false;
            if (child != nullptr && link.AO != child) return false;
            child = link.AO;
            n = link.FieldNo;
        }
        Operator = child;
    }
}

}  // namespace

void CheckFieldNotAmbiguous(TVOZAO& AO, const std::string& FieldName, const std::string& TableName) {
    if (FieldName.empty() || FieldName == "*") return;
    TVOZIntegerArray found;
    AO.FieldExists(FieldName, TableName, false, &found, false, false);
    // One link or none names one column: nothing to follow down.
    if (found.ItemCount <= 1) return;
    std::vector<int32_t> numbers(found.Items.begin(), found.Items.begin() + found.ItemCount);
    if (!NameOneColumn(&AO, std::move(numbers)))
        throw EVOZException::Fmt(err::E10404, TableName.empty() ? FieldName : TableName + "." + FieldName);
}

void CheckSelectListNotAmbiguous(TVOZAO& AO, const TVOZFields& FieldRefs, bool KnownSound) {
#ifdef NDEBUG
    if (KnownSound) return;
#else
    try {
#endif
        for (const TVOZSelectListItem& item : FieldRefs)
            if (!item.AllFields && !item.IsExpression) CheckFieldNotAmbiguous(AO, item.FieldName, item.TableName);
#ifndef NDEBUG
    } catch (...) {
        assert(!KnownSound && "a select list found sound over this plan is no longer");
        throw;
    }
#endif
}

}  // namespace voz
