// The base of every open index: its own copy of its definition.
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZIndexManager.h"

namespace voz {

// The index starts with an empty definition of its own, replaced by a copy at CreateIndex or
// OpenIndex; IndexManager is kept as given.
TVOZIndex::TVOZIndex(TVOZIndexHost* IndexManager)
    : FIndexDef(std::make_unique<TVOZIndexDef>()), LIndexManager(IndexManager) {}

TVOZIndex::~TVOZIndex() = default;

// Session and records are not used here; only the definition is taken.
void TVOZIndex::CreateIndex(int32_t, TVOZIndexDef& aIndexDef, const TVOZRecordEnumerator*) {
    // The copy is built whole before it replaces the held one, so an Assign that throws leaves the
    // old definition in place.
    if (&aIndexDef == FIndexDef.get()) return;
    auto copy = std::make_unique<TVOZIndexDef>();
    copy->Assign(aIndexDef);
    FIndexDef = std::move(copy);
}

void TVOZIndex::OpenIndex(const TVOZIndexDef& aIndexDef) {
    if (&aIndexDef == FIndexDef.get()) return;
    auto copy = std::make_unique<TVOZIndexDef>();
    copy->Assign(aIndexDef);
    FIndexDef = std::move(copy);
}

}  // namespace voz
