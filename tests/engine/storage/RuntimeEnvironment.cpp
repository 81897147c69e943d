#include "tests/support/StorageRuntimeEnvironment.h"
