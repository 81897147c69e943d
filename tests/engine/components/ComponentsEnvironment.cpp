// Every components test runs inside one runtime, as the program does.
#include "tests/support/ComponentsRuntimeEnvironment.h"
