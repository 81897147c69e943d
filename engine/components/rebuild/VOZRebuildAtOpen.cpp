/*
 * Runs the in-place repair of the database component and hands back its log.
 */
#include "engine/components/rebuild/VOZRebuildAtOpen.h"

#include "engine/components/database/VOZDatabase.h"

namespace voz {

std::string RebuildAtOpen(TVOZDatabase& Database) { return Database.RepairDatabase(); }

}  // namespace voz
