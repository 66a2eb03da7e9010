// The event bus from scripts: Lua listeners, the identifier type map, broadcasts with their
// casts to the listeners' parameter types, and bus errors as Lua errors.
#include "scripting/lua_messenger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scripting/message_name.h"
#include "scripting/messenger_test_support.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::BridgeTest;

class LuaMessengerTest : public BridgeTest {
 public:
  // Adds a native listener that notes its arguments in the journal.
  template <class... A>
  void AddNoting(int eventType) {
    // The lambda captures this, so the listener may only be called while the fixture lives.
    const MessengerStatus status = Messenger::AddListener(eventType, Callback<A...>([this](A... args) {
                                                            std::string line = "got";
                                                            ((line += " " + Text(args)), ...);
                                                            journal.push_back(line);
                                                          }));
    ASSERT_TRUE(status) << status.Describe();
  }
  // The branches are chosen at compile time because std::to_string has no overload for a string or
  // a LuaRef. A bool would compile there but show as 1 or 0. Floating-point values get six
  // decimals, hence "1.000000" in the expected lines below.
  template <class T>
  std::string Text(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      return value;
    } else if constexpr (std::is_same_v<T, bool>) {
      return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, LuaRef>) {
      // Shows just the Lua type name, since the text of a table holds an address that changes
      // between runs.
      return "(" + std::string(lua_typename(env.L(), value.type())) + ")";
    } else {
      return std::to_string(value);
    }
  }
};

TEST_F(LuaMessengerTest, CreateDelegateForAnUnmappedIdentifierLogsAndGivesNil) {
  Run("unmapped = Native.LuaMessenger.CreateDelegate(Native.MessageName.MnOnEndGame, function() end)");
  EXPECT_EQ(Eval<bool>("unmapped == nil"), true);
  // An ASSERT, because errors[0] below may not be read from an empty list.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "You should register eventType : " + std::to_string(MessageName::MnOnEndGame) + " first!");

  // The three mapped identifiers give plain callbacks.
  EXPECT_EQ(Eval<std::string>("Native.LuaMessenger.MessageNameTypeMap[Native.MessageName.OnOpenWinUi]"), "Callback");
  for (const char* name : {"OnUpdateGameBattleData2Ui", "OnOpenEndGameAwardPopup", "OnOpenWinUi"}) {
    EXPECT_EQ(Eval<std::string>("Native.LuaMessenger.CreateDelegate(Native.MessageName." + std::string(name) +
                                ", function() end).type"),
              "Callback")
        << name;
  }
  EXPECT_EQ(LuaMessenger::MessageNameTypeMap().size(), 3u);
  // Still the one error from the unmapped identifier, so the mapped ones logged nothing.
  EXPECT_EQ(errors.size(), 1u);
}

// Mixes both ways of adding a listener, a delegate and a bare function, on one identifier. log is
// a global so that Eval can read it after the chunk ends, while the locals are gone by then.
TEST_F(LuaMessengerTest, LuaListenersAreAddedBroadcastAndRemovedFromLua) {
  Run(R"(
    log = {}
    local M, LM, id = Native.Messenger, Native.LuaMessenger, Native.MessageName.OnOpenWinUi
    local function onWin() log[#log + 1] = 'win' end
    local function plain() log[#log + 1] = 'plain' end
    LM.AddListener(id, LM.CreateDelegate(id, onWin))
    M.AddListener(id, plain)
    LM.AddListener(id, LM.CreateDelegate(id, function() log[#log + 1] = 'third' end))
    M.Broadcast(id)
    LM.RemoveListener(id, LM.CreateDelegate(id, onWin))  -- a new delegate of the same function
    M.RemoveListener(id, plain)
    M.RemoveListener(id, function() end)                 -- never added: nothing happens
    M.Broadcast(id)
  )");
  // The first broadcast gives win, plain, third in the order of adding. The second reaches just
  // the third listener, so removal matched the new delegate by its function and not by the
  // delegate object.
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "win,plain,third,third");
  EXPECT_EQ(Messenger::ListenerCount(MessageName::OnOpenWinUi), 1u);
  // The native side broadcasts to the Lua listener too.
  ASSERT_TRUE(Messenger::Broadcast(MessageName::OnOpenWinUi));
  // Four entries from the script's two broadcasts plus one from the native broadcast.
  EXPECT_EQ(Eval<int>("#log"), 5);
}

// Runs each case through the same steps: one native listener of a chosen signature on identifier
// 7, one broadcast from Lua, then a look at the journal and at pcall's result.
TEST_F(LuaMessengerTest, BroadcastCastsValuesToTheListenersParameterTypes) {
  struct Case {
    const char* name;
    std::function<void(LuaMessengerTest&)> addListener;
    const char* values;
    const char* expected;  // the listener's line, or nullptr for a BroadcastException
  };
  // The casts follow the listener's type, not the Lua type. A float is rounded to the nearest
  // integer with ties to even, so 2.5 gives 2 and -3.7 gives -4. The operator ^ yields a float in
  // Lua: 2^40 is 1099511627776, which fits a 64-bit integer but is above the 32-bit limit of
  // 2147483647. Strings and numbers are not converted into each other, and neither are numbers and
  // booleans.
  const Case cases[] = {
      {"integer to int", [](auto& t) { t.template AddNoting<std::int32_t>(7); }, "3", "got 3"},
      {"integral float to int", [](auto& t) { t.template AddNoting<std::int32_t>(7); }, "3.0", "got 3"},
      {"fraction rounds to even", [](auto& t) { t.template AddNoting<std::int32_t>(7); }, "2.5", "got 2"},
      {"fraction rounds to nearest", [](auto& t) { t.template AddNoting<std::int32_t>(7); }, "-3.7", "got -4"},
      {"beyond int", [](auto& t) { t.template AddNoting<std::int32_t>(7); }, "2^40", nullptr},
      {"not a number", [](auto& t) { t.template AddNoting<std::int32_t>(7); }, "0/0", nullptr},
      {"string is no int", [](auto& t) { t.template AddNoting<std::int32_t>(7); }, "'3'", nullptr},
      {"float to long", [](auto& t) { t.template AddNoting<std::int64_t>(7); }, "2^40", "got 1099511627776"},
      {"integer to float", [](auto& t) { t.template AddNoting<float>(7); }, "1", "got 1.000000"},
      {"number to double", [](auto& t) { t.template AddNoting<double>(7); }, "0.25", "got 0.250000"},
      {"boolean", [](auto& t) { t.template AddNoting<bool>(7); }, "false", "got false"},
      {"number is no bool", [](auto& t) { t.template AddNoting<bool>(7); }, "1", nullptr},
      {"string", [](auto& t) { t.template AddNoting<std::string>(7); }, "'guan'", "got guan"},
      {"number is no string", [](auto& t) { t.template AddNoting<std::string>(7); }, "5", nullptr},
      {"any value passes", [](auto& t) { t.template AddNoting<LuaRef>(7); }, "{1}", "got (table)"},
      {"three values", [](auto& t) { t.template AddNoting<std::int32_t, std::string, double>(7); }, "1.0, 'a', 2",
       "got 1 a 2.000000"},
      {"too many values", [](auto& t) { t.template AddNoting<std::int32_t>(7); }, "1, 2", nullptr},
      {"too few values", [](auto& t) { t.template AddNoting<std::int32_t, std::int32_t>(7); }, "1", nullptr},
      {"plain listener, one value", [](auto& t) { t.template AddNoting<>(7); }, "1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses identifier 7 with its own signature, so a listener left from the case
    // before would make the next AddListener fail with an inconsistent signature.
    Messenger::Reset();
    journal.clear();
    c.addListener(*this);
    // pcall turns the raised bus error into the globals ok and err, so the chunk itself succeeds
    // in failing cases too. Both are overwritten in each case.
    Run(std::string("ok, err = pcall(Native.LuaMessenger.Broadcast, 7, ") + c.values + ")");
    if (c.expected != nullptr) {
      // After a success err holds no string, so value_or supplies the text for the failure
      // message.
      EXPECT_EQ(Eval<bool>("ok"), true) << env.GetGlobal<std::string>("err").value_or("");
      EXPECT_THAT(journal, ElementsAre(c.expected));
    } else {
      EXPECT_EQ(Eval<bool>("ok"), false);
      EXPECT_THAT(env.GetGlobal<std::string>("err").value_or(""),
                  HasSubstr("BroadcastException: Broadcasting message \"7\" but listeners have a different signature "
                            "than the broadcaster."));
      EXPECT_THAT(journal, IsEmpty());
    }
  }
  // An identifier without listeners broadcasts to nobody, whatever the values.
  Run("Native.LuaMessenger.Broadcast(12345, 'anything', {}, 3)");
}

// The listener on 7 takes one int, so adding a listener without parameters and broadcasting
// without values both clash with it.
TEST_F(LuaMessengerTest, BusErrorsReachScriptsAsLuaErrorsAndLeaveTheBusUnchanged) {
  AddNoting<std::int32_t>(7);
  Run(R"(
    addOk, addErr = pcall(Native.Messenger.AddListener, 7, function() end)
    sendOk, sendErr = pcall(Native.Messenger.Broadcast, 7)
  )");
  // False only when both calls failed, since either success would make the expression true.
  EXPECT_EQ(Eval<bool>("addOk or sendOk"), false);
  EXPECT_THAT(env.GetGlobal<std::string>("addErr").value_or(""),
              HasSubstr("ListenerException: Attempting to add listener with inconsistent signature for event type 7. "
                        "Current listeners have type Callback<int> and listener being added has type Callback"));
  EXPECT_THAT(env.GetGlobal<std::string>("sendErr").value_or(""),
              HasSubstr("BroadcastException: Broadcasting message \"7\" but listeners have a different signature "
                        "than the broadcaster."));
  // The refused listener was not kept, and the valid broadcast below still reaches the first one.
  EXPECT_EQ(Messenger::ListenerCount(7), 1u);
  Run("Native.LuaMessenger.Broadcast(7, 9)");
  EXPECT_THAT(journal, ElementsAre("got 9"));
}

// The failing listener is added first, so calls can reach 1 only if the broadcast goes on after
// the error.
TEST_F(LuaMessengerTest, AFailingLuaListenerIsLoggedAndTheOthersStillRun) {
  Run(R"(
    calls = 0
    Native.Messenger.AddListener(7, function() error('listener broke') end)
    Native.Messenger.AddListener(7, function() calls = calls + 1 end)
    Native.Messenger.Broadcast(7)
  )");
  EXPECT_EQ(Eval<int>("calls"), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("listener broke"));
  EXPECT_THAT(errors[0], HasSubstr("stack traceback"));
}

// Follows the event table through its upkeep calls. Identifier 5 is permanent and survives
// Cleanup, while 6 and 8 do not. Afterwards 6 is added again and taken out by RemovedUIMgrOnBroad,
// and 9 is entered without a listener and dropped by OnListenerRemoved.
TEST_F(LuaMessengerTest, TheTableMembersWorkFromLua) {
  Run(R"(
    local M = Native.Messenger
    M.MarkAsPermanent(5)
    M.MarkAsPermanent(5)
    M.AddListener(5, function() end)
    M.AddListener(6, function() end)
    M.OnListenerAdding(8, function() end)
    M.Cleanup()
    permanent = table.concat(M.permanentMessages, ',')
    M.PrintEventTable()
    M.AddListener(6, function() end)
    M.RemovedUIMgrOnBroad(6)
    M.OnListenerAdding(9, function() end)
    M.OnListenerRemoved(9)
  )");
  // Marking 5 twice leaves a single entry, otherwise the text would be "5,5".
  EXPECT_EQ(Eval<std::string>("permanent"), "5");
  // Printed after Cleanup, so the listing holds 5 alone, with its one listener.
  EXPECT_THAT(info, ElementsAre("\t\t\t=== MESSENGER PrintEventTable ===", "\t\t\t5\t\tCallback x1", "\n"));
  // Checks the end of the script, where neither 6 nor 9 has left an entry behind.
  EXPECT_THAT(Messenger::EventTypes(), ElementsAre(5));
}

// The delegate is invoked directly and is never added to the bus. In the failing call d is passed
// to pcall by hand, as the colon syntax would do, so the 1 is the surplus argument that a plain
// Callback refuses.
TEST_F(LuaMessengerTest, ACallbackValueCanBeInvoked) {
  Run(R"(
    local d = Native.LuaMessenger.CreateDelegate(Native.MessageName.OnOpenWinUi, function() invoked = true end)
    d:Invoke()
    typeName = d.type
    badOk, badErr = pcall(d.Invoke, d, 1)
  )");
  EXPECT_EQ(Eval<bool>("invoked"), true);
  EXPECT_EQ(Eval<std::string>("typeName"), "Callback");
  EXPECT_EQ(Eval<bool>("badOk"), false);
  EXPECT_THAT(env.GetGlobal<std::string>("badErr").value_or(""), HasSubstr("a Callback cannot take these arguments"));
}

}  // namespace
}  // namespace kingdoms
