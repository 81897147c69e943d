// The local session's dealings with a database file's object: the one place
// that knows the disk engine's database class.
#include <stdexcept>

#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/session/VOZLocalSession.h"

namespace voz {

std::unique_ptr<TVOZDatabaseData> TVOZLocalSession::NewFileDatabaseData() {
    throw std::logic_error("no disk engine in this build");
}

bool TVOZLocalSession::IsFileDatabase(TVOZDatabaseData*) { return false; }

void TVOZLocalSession::GetFileDatabaseSettings(TVOZDatabaseData*, TVOZFileDatabaseSettings&) {}

bool TVOZLocalSession::GetFileSuppressDBHeaderErrors(TVOZDatabaseData*) { return false; }

void TVOZLocalSession::SetFileSuppressDBHeaderErrors(TVOZDatabaseData*, bool) {}

void TVOZLocalSession::TruncateFileDatabase(TVOZDatabaseData*) {}

int32_t TVOZLocalSession::GetFileConnectionsCount(TVOZDatabaseData*) { return 0; }

}  // namespace voz
