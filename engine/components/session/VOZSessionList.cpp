/*
 * Keeps the process's list of session components, the default session pointer, the global session
 * lock and the automatic session numbers. Sessions join in their constructor and leave in their
 * destructor, and the first to join becomes the default. OpenSession makes ownerless sessions that
 * the list adopts; CloseAll, run when the list is destroyed, frees those and deactivates sessions
 * held by owners. FLock guards only the vectors, while FCSect is the global session lock handed
 * out through SessionLock and TVOZSessionLock.
 */
#include <algorithm>
#include <stdexcept>

#include "engine/components/session/VOZNames.h"
#include "engine/components/session/VOZSession.h"
#include "engine/foundation/VOZExcept.h"

namespace voz {

// This reads the current-session slot without the engine check, so CurrentSession also works while
// the engine is stopped.
TVOZSessionComponentManager* CurrentSessionToken();

namespace {

// The list of the components runtime alive now; set and cleared by the
// runtime on the thread that starts and ends the program.
TVOZSessionList* GSessions = nullptr;
TVOZSession* GDefaultSession = nullptr;

}  // namespace

void SetSessionList(TVOZSessionList* List) { GSessions = List; }

TVOZSessionList& Sessions() {
    // Until a list is set through SetSessionList, every use of the list throws here.
    if (!GSessions) throw std::logic_error("no components runtime: the session list does not exist");
    return *GSessions;
}

bool SessionsExist() { return GSessions != nullptr; }

TVOZSession* VOZDefaultSession() { return GDefaultSession; }

// With no list, Sessions() throws before anything is locked, so the destructor never runs with
// nothing held.
TVOZSessionLock::TVOZSessionLock() : FLock(&Sessions().SessionLock()) { FLock->lock(); }
TVOZSessionLock::~TVOZSessionLock() { FLock->unlock(); }

TVOZSessionList::TVOZSessionList() = default;

TVOZSessionList::~TVOZSessionList() { CloseAll(); }

void TVOZSessionList::AddSession(TVOZSession* ASession) {
    std::lock_guard Guard(FLock);
    // The default is chosen only when the list is empty.
    if (FSessions.empty()) {
        ASession->FDefault = true;
        GDefaultSession = ASession;
    }
    FSessions.push_back(ASession);
}

void TVOZSessionList::RemoveSession(TVOZSession* ASession) {
    std::lock_guard Guard(FLock);
    FSessions.erase(std::remove(FSessions.begin(), FSessions.end(), ASession), FSessions.end());
    // After the default session leaves, VOZDefaultSession returns nil; no remaining session is
    // promoted.
    if (GDefaultSession == ASession) GDefaultSession = nullptr;
}

TVOZSession* TVOZSessionList::Adopt(std::unique_ptr<TVOZSession> ASession) {
    std::lock_guard Guard(FLock);
    FAdopted.push_back(std::move(ASession));
    return FAdopted.back().get();
}

void TVOZSessionList::CloseAll() {
    std::lock_guard Guard(FLock);
    while (!FSessions.empty()) {
        TVOZSession* Last = FSessions.back();
        auto Held = std::find_if(FAdopted.begin(), FAdopted.end(), [Last](const auto& S) { return S.get() == Last; });
        if (Held != FAdopted.end()) {
            std::unique_ptr<TVOZSession> Going = std::move(*Held);
            FAdopted.erase(Held);
            // Resetting the session runs its destructor, which calls RemoveSession; FLock is
            // re-entrant, so that nested lock succeeds.
            Going.reset();  // leaves FSessions itself
            continue;
        }
        // Held by an owner that outlives the list: deactivated here (its
        // databases closed) and left without a list.
        try {
            Last->SetActive(false);
        } catch (...) {
            // The program is ending; nothing can report this any more.
        }
        // Once the list has ended, the session's later destructor does not call into it.
        Last->ForgetList();
        FSessions.pop_back();
        if (GDefaultSession == Last) GDefaultSession = nullptr;
    }
    FAdopted.clear();
}

int32_t TVOZSessionList::Count() {
    std::lock_guard Guard(FLock);
    return static_cast<int32_t>(FSessions.size());
}

TVOZSession* TVOZSessionList::Sessions(int32_t Index) {
    std::lock_guard Guard(FLock);
    return FSessions.at(static_cast<size_t>(Index));
}

TVOZSession* TVOZSessionList::CurrentSession() {
    std::lock_guard Guard(FLock);
    TVOZSessionComponentManager* Current = CurrentSessionToken();
    if (!Current) return nullptr;
    for (TVOZSession* S : FSessions)
        if (S->Token() == Current) return S;
    return nullptr;
}

TVOZSession* TVOZSessionList::FindSession(const std::string& SessionName) {
    // An empty name returns the default session without taking FLock.
    if (SessionName.empty()) return VOZDefaultSession();
    std::lock_guard Guard(FLock);
    for (TVOZSession* S : FSessions)
        if (SameName(S->SessionName(), SessionName)) return S;
    return nullptr;
}

TVOZSession* TVOZSessionList::GetSessionByName(const std::string& SessionName) {
    if (SessionName.empty()) return VOZDefaultSession();
    TVOZSession* Found = FindSession(SessionName);
    if (!Found) throw EVOZException::Fmt(err::E20002, SessionName);
    return Found;
}

void TVOZSessionList::GetSessionNames(std::vector<std::string>& List) {
    std::lock_guard Guard(FLock);
    List.clear();
    for (TVOZSession* S : FSessions) List.push_back(S->SessionName());
}

TVOZSession* TVOZSessionList::OpenSession(const std::string& SessionName) {
    TVOZSession* Result = FindSession(SessionName);
    if (!Result) {
        // The session is named before it is adopted; FindSession has just found no session with
        // that name.
        auto Made = std::make_unique<TVOZSession>(nullptr);
        Made->SetSessionName(SessionName);
        Result = Adopt(std::move(Made));
    }
    Result->SetActive(true);
    return Result;
}

void TVOZSessionList::SetCurrentSession(TVOZSession* ASession) { ASession->MakeCurrent(); }

int32_t TVOZSessionList::TakeSessionNumber() {
    std::lock_guard Guard(FLock);
    // Example: with slots {true, false, true}, number 1 is taken; when all three are taken, 3 is
    // appended.
    auto Free = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
    int32_t Number = static_cast<int32_t>(Free - FSessionNumbers.begin());
    if (Free == FSessionNumbers.end())
        FSessionNumbers.push_back(true);
    else
        *Free = true;
    return Number;
}

void TVOZSessionList::ReleaseSessionNumber(int32_t Number) {
    std::lock_guard Guard(FLock);
    // A number that is negative or was never issued is ignored.
    if (Number >= 0 && static_cast<size_t>(Number) < FSessionNumbers.size())
        FSessionNumbers[static_cast<size_t>(Number)] = false;
}

}  // namespace voz
