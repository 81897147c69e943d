// The generator's tests run inside one SQL runtime, as the generator does.
#include "tests/support/SqlRuntimeEnvironment.h"

// Fontconfig keeps its configuration for the life of the process and
// never frees it; that is not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
