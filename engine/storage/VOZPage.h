// The engine's pages in memory and the page cache that every engine (disk,
// memory, temporary) builds on. The one include of the unit; its pieces
// live in format/ (the page header) and page/.
#pragma once

#include "engine/storage/format/VOZPageHeader.h"
#include "engine/storage/page/VOZPage.h"
#include "engine/storage/page/VOZPageController.h"
#include "engine/storage/page/VOZPageHandle.h"
#include "engine/storage/page/VOZPageManager.h"
#include "engine/storage/page/VOZSortedPageList.h"
