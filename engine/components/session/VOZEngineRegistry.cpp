// The engine's start and the current-session slot.
#include <memory>

#include "engine/components/session/VOZSession.h"
#include "engine/foundation/VOZExcept.h"

namespace voz {

bool StartDisconnected = false;

namespace {

// Set and read on the program's one thread; the global session lock orders
// the engine work of sessions that make themselves current.
bool GInitialized = false;
// The engine's own token: the default session's while the engine runs.
std::unique_ptr<TVOZSessionComponentManager> GEngineToken;
TVOZSessionComponentManager* GCurrentSessionManager = nullptr;

}  // namespace

void InitializeVOZEngine() {
    if (GInitialized) return;
    GInitialized = true;
    GEngineToken = std::make_unique<TVOZSessionComponentManager>();
    GCurrentSessionManager = GEngineToken.get();
}

void FinalizeVOZEngine() {
    if (!GInitialized) return;
    GInitialized = false;
    GCurrentSessionManager = nullptr;
    GEngineToken.reset();
}

bool VOZEngineInitialized() { return GInitialized; }

TVOZSessionComponentManager* VOZGetCurrentSession() {
    if (!GInitialized) throw EVOZException(err::E20007);
    return GCurrentSessionManager;
}

void VOZSetCurrentSession(TVOZSessionComponentManager* Token) { GCurrentSessionManager = Token; }

// The slot as it is, for the session list (no engine check).
TVOZSessionComponentManager* CurrentSessionToken() { return GCurrentSessionManager; }

void VOZStartSession(std::unique_ptr<TVOZSessionComponentManager>& Token) {
    Token = std::make_unique<TVOZSessionComponentManager>();
}

void VOZCloseSession(std::unique_ptr<TVOZSessionComponentManager>& Token) {
    if (Token) Token.reset();
}

}  // namespace voz
