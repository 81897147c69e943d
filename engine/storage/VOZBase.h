// The definitions of a table: fields, indexes, constraints and their
// lists. The one include of the unit; its pieces live in defs/.
#pragma once

#include "engine/storage/defs/VOZDefinitions.h"
