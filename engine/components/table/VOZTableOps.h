// Helpers shared by the table maintenance files (not part of the table's
// interface): the use-flag hold of the data set's scope guards, the text of
// a caught error, quiet clean-up.
#pragma once

#include <exception>
#include <string>

#include "engine/components/dataset/VOZDataSetScope.h"
#include "engine/foundation/VOZErrorScope.h"

namespace voz::table_ops {

using voz::CurrentErrorMessage;
using voz::Quietly;
using voz::TDBFlagHold;

}  // namespace voz::table_ops
