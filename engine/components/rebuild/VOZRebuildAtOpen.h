// The rebuild that a database component's open runs for a file that was not
// closed cleanly or is of an old format: the repair of the rebuild
// operations, in place. The components' start-up installs it
// (SetRepairAtOpen), so every program gets it; tests may put another in its
// place and back.
#pragma once

#include <string>

namespace voz {

class TVOZDatabase;

// Repairs the (closed) database in place; its log. Raises when the repair
// cannot run at all.
std::string RebuildAtOpen(TVOZDatabase& Database);

}  // namespace voz
