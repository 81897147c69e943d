#include "tests/support/EngineRuntimeEnvironment.h"
