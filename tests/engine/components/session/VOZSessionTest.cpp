/*
 * Tests the process-wide session registry and how a session keeps its database components. A gtest
 * listener records the registry once, before the first test runs, because the tests share one
 * process, run in any order, and some leave sessions behind. The registry tests then check lookup
 * by name, how a named session starts the engine, the naming rules, and automatic session names
 * and numbers. The database tests check reference counts, notification events, and when a session
 * frees a component it made itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZSession.h"
#include "engine/storage/VOZLocalEngine.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "platform/db/DBError.h"
#include "tests/support/EngineErrors.h"

namespace voz {
namespace {

// The message of the database error f raises ("" when none).
template <class F>
std::string DatabaseErrorOf(F&& f) {
    // Only db::EDatabaseError is caught, so any other exception escapes and fails the calling
    // test; a call that returns normally gives "".
    try {
        f();
    } catch (const db::EDatabaseError& e) {
        return e.Message();
    }
    return "";
}

// The registry as the process starts, read when the first test starts
// (the runtime set up, no test's session made yet): the tests share the
// process and run in any order, and some leave a session the list owns
// until the process ends (OpenSession's).
struct TStartState {
    // Set by the first OnTestStart, so every later test start leaves the snapshot as it is.
    bool Taken = false;
    int32_t Count = 0;
    TVOZSession* First = nullptr;
    TVOZSession* Default = nullptr;
    std::string DefaultName;
    bool FirstIsDefault = false;
    // Stays -1 unless a first session existed when the snapshot was taken, which tells "not read"
    // apart from a session with 0 databases.
    int32_t DefaultDatabases = -1;
    std::vector<std::u16string> Databases;
};

TStartState& StartState() {
    static TStartState state;
    return state;
}

class TStartStateReader : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        TStartState& state = StartState();
        // gtest calls this before every test; only the first call reads the registry.
        if (state.Taken) return;
        state.Taken = true;
        TVOZSessionList& list = Sessions();
        state.Count = list.Count();
        state.First = state.Count > 0 ? list.Sessions(0) : nullptr;
        state.Default = VOZDefaultSession();
        if (state.First) {
            state.DefaultName = state.First->SessionName();
            state.FirstIsDefault = state.First->IsDefault();
            state.DefaultDatabases = state.First->DatabaseCount();
        }
        TVOZDBDataList& databases = DBDataList();
        for (int32_t i = 0; i < databases.Count(); ++i) state.Databases.push_back(databases.Item(i)->DatabaseName());
    }
};

// The lambda runs during this file's static initialization, so the listener is already appended
// when gtest starts its first test.
[[maybe_unused]] const bool kStartStateRead = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TStartStateReader);
    return true;
}();

TEST(SessionRegistry, StartStateBeforeAnyComponent) {
    const TStartState& start = StartState();
    ASSERT_TRUE(start.Taken);
    // At start the registry holds exactly one session: the default, named "Default", with no
    // databases. Only the MEMORY and TEMP data entries exist.
    ASSERT_EQ(start.Count, 1);
    EXPECT_EQ(start.First, start.Default);
    EXPECT_EQ(start.DefaultName, "Default");
    EXPECT_TRUE(start.FirstIsDefault);
    EXPECT_EQ(start.DefaultDatabases, 0);
    EXPECT_EQ(start.Databases, (std::vector<std::u16string>{u"MEMORY", u"TEMP"}));

    // Looking the default session up, as it is now.
    TVOZSessionList& List = Sessions();
    TVOZSession* Default = VOZDefaultSession();

    struct {
        const char* Name;
        TVOZSession* Expected;
    } const Cases[] = {{"", Default}, {"Default", Default}, {"DEFAULT", Default}, {"dEfAuLt", Default},
                       {"Other", nullptr}};
    // Names match without regard to case, and "" means the default session. FindSession gives null
    // for an unknown name, while GetSessionByName raises native error 20002.
    for (const auto& c : Cases) EXPECT_EQ(List.FindSession(c.Name), c.Expected) << c.Name;
    EXPECT_EQ(List.GetSessionByName(""), Default);
    EXPECT_EQ(List.GetSessionByName("default"), Default);
    voz_test::ExpectError([&] { List.GetSessionByName("Other"); }, 20002,
                          "Invalid session name 'Other' - Native error: 20002");
}

TEST(SessionRegistry, NamedSessionStartsTheEngineFirstAndGivesTheCurrentTokenBack) {
    TVOZSession* Default = VOZDefaultSession();
    // Closing the default session leaves the engine uninitialized, and asking for the current
    // session then raises 20007.
    Default->Close();
    EXPECT_FALSE(VOZEngineInitialized());
    voz_test::ExpectError([] { VOZGetCurrentSession(); }, 20007,
                          "Database Engine is not initialized - Native error: 20007");

    TVOZSession Named;
    Named.SetSessionName("Named");
    // Opening any named session starts the engine again and reactivates the default session with a
    // different token.
    Named.Open();
    EXPECT_TRUE(Default->Active());
    EXPECT_TRUE(VOZEngineInitialized());
    EXPECT_NE(Named.Token(), Default->Token());
    // Activation alone makes no session current; asking for the handle does.
    EXPECT_EQ(VOZGetCurrentSession(), Default->Token());
    EXPECT_EQ(Named.Handle(), Named.Token());
    EXPECT_EQ(VOZGetCurrentSession(), Named.Token());
    EXPECT_EQ(Sessions().CurrentSession(), &Named);

    // Closing the current session hands "current" back to the default session, both by token and
    // in the list.
    Named.Close();
    EXPECT_EQ(VOZGetCurrentSession(), Default->Token());
    EXPECT_EQ(Sessions().CurrentSession(), Default);
}

TEST(SessionRegistry, SessionNameRules) {
    TVOZSession Unnamed;
    EXPECT_EQ(DatabaseErrorOf([&] { Unnamed.Open(); }), "Session name missing");

    TVOZSession A;
    A.SetSessionName("A");
    // "a" clashes with "A" even though A is not open yet: duplicate checks ignore case and cover
    // sessions that are not active.
    EXPECT_EQ(DatabaseErrorOf([&] { Unnamed.SetSessionName("a"); }), "Duplicate session name 'a'");
    A.Open();
    EXPECT_EQ(DatabaseErrorOf([&] { A.SetSessionName("B"); }),
              "Cannot perform this operation on an active session");
    // OpenSession returns an existing session found by name, ignoring case. For an unknown name it
    // makes and opens a new session, which the list owns.
    EXPECT_EQ(Sessions().OpenSession("a"), &A);

    TVOZSession* Opened = Sessions().OpenSession("ByList");
    EXPECT_TRUE(Opened->Active());
    EXPECT_EQ(Sessions().FindSession("BYLIST"), Opened);
}

TEST(SessionRegistry, AutoSessionNameFollowsTheComponentName) {
    TVOZComponentOwner Form;
    TVOZSession* S = Form.Make<TVOZSession>();
    S->SetName("S");
    TVOZDatabase* Database = Form.Make<TVOZDatabase>();
    EXPECT_EQ(Database->Session(), VOZDefaultSession());

    // The automatic name is the component name plus the session number plus one: number 0 gives
    // "S_1".
    S->SetAutoSessionName(true);
    EXPECT_EQ(S->SessionNumber(), 0);
    EXPECT_EQ(S->SessionName(), "S_1");
    EXPECT_EQ(Database->SessionName(), "S_1");
    EXPECT_EQ(DatabaseErrorOf([&] { S->SetSessionName("X"); }),
              "S: Cannot modify SessionName while AutoSessionName is enabled");

    // Renaming the component renames the session, and the form's database components follow the
    // new name.
    S->SetName("T");
    EXPECT_EQ(S->SessionName(), "T_1");
    EXPECT_EQ(Database->SessionName(), "T_1");
    EXPECT_EQ(Database->Session(), S);

    // A database placed on the form afterwards joins the automatic session.
    TVOZDatabase* Later = Form.Make<TVOZDatabase>();
    EXPECT_EQ(Later->Session(), S);
    EXPECT_EQ(Later->SessionName(), "T_1");

    // Only one session per form while one of them names itself.
    EXPECT_EQ(DatabaseErrorOf([&] { Form.Make<TVOZSession>(); }),
              "Cannot add a session to the form or data-module while session 'T' has AutoSessionName enabled");
    // Switched off before the form goes, so the number is free again for later tests.
    S->SetAutoSessionName(false);
}

TEST(SessionRegistry, AutoSessionNumbersAreTheLowestFreeAndComeBackOnlyWhenSwitchedOff) {
    TVOZComponentOwner F1, F2, F3;
    TVOZSession* A = F1.Make<TVOZSession>();
    TVOZSession* B = F2.Make<TVOZSession>();
    A->SetName("A");
    B->SetName("B");
    A->SetAutoSessionName(true);
    B->SetAutoSessionName(true);
    const int32_t a = A->SessionNumber(), b = B->SessionNumber();
    EXPECT_LT(a, b);
    EXPECT_EQ(A->SessionName(), "A_" + std::to_string(a + 1));
    A->SetAutoSessionName(false);
    TVOZSession* C = F3.Make<TVOZSession>();
    C->SetName("C");
    C->SetAutoSessionName(true);
    // A switching off gave its number back, and C takes the lowest free one, which is a.
    EXPECT_EQ(C->SessionNumber(), a);
    // Freeing a session keeps its number taken.
    F2.Free(B);
    A->SetAutoSessionName(true);
    EXPECT_NE(A->SessionNumber(), b);
    EXPECT_NE(A->SessionNumber(), a);
    A->SetAutoSessionName(false);
    C->SetAutoSessionName(false);
}

TEST(SessionRegistry, EnablingAutoNameWithTwoSessionsOnAFormIsRefused) {
    TVOZComponentOwner Form;
    TVOZSession* A = Form.Make<TVOZSession>();
    Form.Make<TVOZSession>();
    // The refusal leaves the property off.
    EXPECT_EQ(DatabaseErrorOf([&] { A->SetAutoSessionName(true); }),
              "Cannot enable AutoSessionName property with more than one session on a form or data-module");
    EXPECT_FALSE(A->AutoSessionName());
}

TEST(SessionDatabases, TemporaryMemoryComponentIsFreedAtReferenceCountZeroWithoutKeepConnections) {
    TVOZSession S;
    S.SetSessionName("Temp");
    S.SetKeepConnections(false);
    std::vector<std::pair<TVOZDatabaseEvent, TVOZDatabase*>> Events;
    S.OnDBNotify = [&](TVOZDatabaseEvent E, TVOZDatabase* D) { Events.emplace_back(E, D); };

    // With no component given, DoOpenDatabase makes a temporary, silent component. Opening the
    // same name again, in any case, returns that component and raises its reference count.
    TVOZDatabase* Memory = S.DoOpenDatabase("MEMORY", nullptr);
    ASSERT_NE(Memory, nullptr);
    EXPECT_TRUE(Memory->Temporary());
    EXPECT_TRUE(Memory->SilentMode());
    EXPECT_FALSE(Memory->KeepConnection());
    EXPECT_TRUE(Memory->Connected());
    EXPECT_EQ(Memory->RefCount(), 1);
    EXPECT_EQ(S.FindDatabase("memory"), Memory);
    EXPECT_EQ(S.DoOpenDatabase("Memory", nullptr), Memory);
    EXPECT_EQ(Memory->RefCount(), 2);

    // With KeepConnections off, the first close takes the count from 2 to 1 and keeps the
    // component. The second close reaches 0 and frees it, and the events are add, open, close,
    // remove.
    S.CloseDatabase(Memory);
    EXPECT_EQ(S.DatabaseCount(), 1);
    S.CloseDatabase(Memory);
    EXPECT_EQ(S.DatabaseCount(), 0);
    ASSERT_EQ(Events.size(), 4u);
    EXPECT_EQ(Events[0].first, dbAdd);
    EXPECT_EQ(Events[1].first, dbOpen);
    EXPECT_EQ(Events[2].first, dbClose);
    EXPECT_EQ(Events[3].first, dbRemove);
}

TEST(SessionDatabases, KeptTemporaryComponentStaysUntilDropConnections) {
    TVOZSession S;
    S.SetSessionName("Keep");
    // KeepConnections is left at its default here. Closing the last reference leaves the component
    // connected in the list until DropConnections removes it.
    TVOZDatabase* Temp = S.OpenDatabase("TEMP");
    S.CloseDatabase(Temp);
    ASSERT_EQ(S.DatabaseCount(), 1);
    EXPECT_TRUE(Temp->Connected());
    S.DropConnections();
    EXPECT_EQ(S.DatabaseCount(), 0);
}

TEST(SessionDatabases, FailedOpenFreesTheComponentItMade) {
    TVOZSession S;
    S.SetSessionName("Failing");
    // A temporary component needs no file, so the engine's connect fails.
    EXPECT_NE(voz_test::NativeErrorOf([&] { S.OpenDatabase("no such database here"); }), 0);
    EXPECT_EQ(S.DatabaseCount(), 0);
}

TEST(SessionDatabases, FindDatabaseOfAnEmptyNameMatchesOnlyATemporaryComponent) {
    TVOZSession S;
    S.SetSessionName("Empty");
    TVOZDatabase Plain(&S);
    // An empty name matches a component only once it is temporary.
    EXPECT_EQ(S.FindDatabase(""), nullptr);
    Plain.SetTemporary(true);
    EXPECT_EQ(S.FindDatabase(""), &Plain);
}

TEST(SessionDatabases, DeactivationClosesComponentsAndFreesTheTemporaryOnes) {
    TVOZSession S;
    S.SetSessionName("Down");
    TVOZDatabase Kept(&S);
    Kept.SetDatabaseName("MEMORY");
    Kept.SetTemporary(true);  // no file needed
    Kept.Open();
    S.OpenDatabase("TEMP");
    ASSERT_EQ(S.DatabaseCount(), 2);
    // Closing the session disconnects every component. The TEMP one it made itself is freed, while
    // Kept, owned by the test, stays listed, leaving 1.
    S.Close();
    EXPECT_FALSE(Kept.Connected());
    EXPECT_EQ(S.DatabaseCount(), 1);
}

}  // namespace
}  // namespace voz
