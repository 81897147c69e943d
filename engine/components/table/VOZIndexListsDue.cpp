/*
 * Makes a table component's three index lists fill themselves later from one shared source list.
 * Take keeps the source and registers this filler with each list, and Drop unregisters all three
 * before it releases the source. The fill methods convert the kept list through the advanced
 * definitions, so Take must come before any fill; asserts check that order.
 */
#include "engine/components/table/VOZIndexListsDue.h"

#include <cassert>

namespace voz {

void TVOZIndexListsDue::Take(std::shared_ptr<const TVOZIndexDefs> Source, db::TIndexDefs& IndexDefs,
                             TVOZAdvIndexDefs& AdvIndexDefs, TVOZAdvIndexDefs& RestructureIndexDefs) {
    assert(Source && "index lists due on no list");
    FSource = std::move(Source);
    IndexDefs.SetDue(this);
    AdvIndexDefs.SetDue(this);
    RestructureIndexDefs.SetDue(this);
}

void TVOZIndexListsDue::Drop(db::TIndexDefs& IndexDefs, TVOZAdvIndexDefs& AdvIndexDefs,
                             TVOZAdvIndexDefs& RestructureIndexDefs) noexcept {
    IndexDefs.SetDue(nullptr);
    AdvIndexDefs.SetDue(nullptr);
    RestructureIndexDefs.SetDue(nullptr);
    // The source is released only after no list can still call a fill on it.
    FSource.reset();
}

void TVOZIndexListsDue::FillIndexDefs(db::TIndexDefs& List) {
    assert(FSource && "a list due on no source");
    TVOZAdvIndexDefs advanced;
    ConvertVOZIndexDefsToAdvIndexDefs(*FSource, advanced);
    ConvertAdvIndexDefsToIndexDefs(advanced, List);
}

void TVOZIndexListsDue::FillAdvIndexDefs(TVOZAdvIndexDefs& List) {
    assert(FSource && "a list due on no source");
    ConvertVOZIndexDefsToAdvIndexDefs(*FSource, List);
}

}  // namespace voz
