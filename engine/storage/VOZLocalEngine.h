// The engine session and cursor that the database components use: the local
// session with the process-wide list of open databases, the local cursor and
// its BLOB streams, and the storage engine's start-up.
//
//   session/VOZDBDataList.h      DBDataList, TVOZDatabaseFileKey
//   session/VOZLocalSession.h    TVOZLocalSession
//   session/VOZStorageRuntime.h  StorageRuntime (start-up), RegisterProcessDatabases
//   cursor/VOZLocalCursor.h      TVOZLocalCursor, DoUniqueAndPrimaryKeysCheckOnUpdate
//   cursor/VOZLocalBLOBStream.h  TVOZLocalBLOBStream
#pragma once

#include "engine/storage/cursor/VOZLocalBLOBStream.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/session/VOZDBDataList.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "engine/storage/session/VOZStorageRuntime.h"
