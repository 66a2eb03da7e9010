// LuaHelper from scripts: components added when missing, typed containers, and delegates bound
// to static functions of bound types or to methods of native objects.
#include "scripting/lua_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lua/lua_class.h"
#include "scripting/messenger_test_support.h"
#include "scripting/routine_runner.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::BridgeTest;

// Points at the running fixture's journal, because the bound functions are static and cannot reach
// the fixture. It is null outside a test.
std::vector<std::string>* g_calls = nullptr;

struct Tally {
  static void Record(int value, std::string text) {
    g_calls->push_back("Record " + std::to_string(value) + " " + text);
  }
  // Four parameters are the most an Action delegate takes, and their types cover int, long, double
  // and string.
  static void Four(int a, int64_t b, double c, std::string d) {
    g_calls->push_back("Four " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + d);
  }
};

class LuaHelperTest : public BridgeTest {
 protected:
  LuaHelperTest() {
    g_calls = &journal;
    // The dotted name puts the class in a nested table, so a lookup of 'Game.Tally' walks two
    // levels.
    LuaClass<Tally>(env, "Game.Tally").Static<&Tally::Record>("Record").Static<&Tally::Four>("Four");
    Run("H = Native.LuaHelper");
    go = GameObject::Create("Hero");
    env.SetGlobal("go", go);
  }
  ~LuaHelperTest() override { g_calls = nullptr; }

  GameObject* go = nullptr;
};

TEST_F(LuaHelperTest, AddMissingComponentAddsOnlyOnce) {
  Run(R"(
    first = H.AddMissingComponent(go, 'RoutineRunner')
    second = H.AddMissingComponent(go, 'RoutineRunner')
    transform = H.AddMissingComponent(go, 'Transform')
    unknown = H.AddMissingComponent(go, 'NoSuchComponent')
  )");
  EXPECT_EQ(Eval<bool>("first ~= nil and first == second"), true);
  // Equal references alone would not reveal a second, unused component on the object.
  EXPECT_EQ(go->GetComponents<RoutineRunner>().size(), 1u);
  EXPECT_EQ(Eval<bool>("transform == go.transform"), true) << "present components are found, not added";
  EXPECT_EQ(Eval<bool>("unknown == nil"), true);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("unknown component type 'NoSuchComponent'"));
}

TEST_F(LuaHelperTest, ContainersAreTheNativeContainers) {
  Run(R"(
    local list = H.CreateListInstance('int')
    list:Add(3); list:Add(4)
    local array = H.CreateArrayInstance('float', 3)
    array[2] = 1.5
    local dict = H.CreateDictionaryInstance('string', 'long')
    dict['guan'] = 2^40
    summary = string.format('%d %d %d %g %g %d', list.Count, list[1], array.Length, array[0], array[2], dict['guan'])
    badOk, badErr = pcall(H.CreateListInstance, 'short')
    countOk = pcall(H.CreateArrayInstance, 'int', -1)
  )");
  // Indexes start at 0: list[1] is the second item, 4, and array[0] was never set and reads 0.
  // 2^40 is 1099511627776, too large for 32 bits, so a narrowed 'long' would show.
  EXPECT_EQ(Eval<std::string>("summary"), "2 4 3 0 1.5 1099511627776");
  // Both calls pass the argument checks of CreateContainer, as 'short' is a string and -1 an
  // integer, so the errors come from the container factories and unwind through it to pcall.
  EXPECT_EQ(Eval<bool>("badOk or countOk"), false);
  EXPECT_THAT(env.GetGlobal<std::string>("badErr").value_or(""), HasSubstr("unsupported element types"));
}

TEST_F(LuaHelperTest, DelegatesCallStaticFunctionsAndMethodsThroughTheBus) {
  Run(R"(
    local record = H.CreateCallbackDelegate('Game.Tally', 'Record', {'int', 'string'})
    recordType = record.type
    Native.LuaMessenger.AddListener(9, record)
    Native.LuaMessenger.Broadcast(9, 4.0, 'four')
    -- The same type (by name or by class table) and method name is the same listener.
    Native.LuaMessenger.RemoveListener(9, H.CreateCallbackDelegate(Native.Game.Tally, 'Record', {'int', 'string'}))

    local hide = H.CreateActionDelegate(go, 'SetActive', {'bool'})
    hideType = hide.type
    hide:Invoke(false)
    H.CreateActionDelegate(Native.Game.Tally, 'Four', {'int', 'long', 'double', 'string'}):Invoke(1, 2, 0.5, 'x')
    H.CreateCallbackDelegate('Game.Tally', 'Record', {'string', 'string'}):Invoke('not', 'int')
    inherited = H.CreateActionDelegate(go, 'GetInstanceID') ~= nil
  )");
  EXPECT_EQ(Eval<std::string>("recordType"), "Callback<int,string>");
  EXPECT_EQ(Eval<std::string>("hideType"), "Action<bool>");
  // The listener was added through the type's name and removed through a second delegate made from
  // the class table, so zero shows that the two count as one listener.
  EXPECT_EQ(Messenger::ListenerCount(9), 0u);
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(Eval<bool>("inherited"), true) << "methods of base classes are found";
  // The int parameter takes 4.0 as 4, and std::to_string writes 0.5 with six decimals. The
  // delegate declared with two strings leaves no entry: it can be made, but 'not' is no int when
  // Record is called.
  EXPECT_THAT(journal, ElementsAre("Record 4 four", "Four 1 2 0.500000 x"));
  ASSERT_EQ(errors.size(), 1u) << "the failing call is logged";
  EXPECT_THAT(errors[0], HasSubstr("Lua call failed"));
}

TEST_F(LuaHelperTest, DelegatesThatCannotBeMadeAreLoggedAndNil) {
  // Pairs a call that must give nil with a part of the one error it logs. The rows with too many
  // types name an existing method, so the count alone makes them fail.
  struct Case {
    const char* call;
    const char* logged;
  };
  const Case cases[] = {
      {"H.CreateCallbackDelegate('Nope', 'Record', {})", "unknown type 'Nope'"},
      {"H.CreateCallbackDelegate('Game.Tally', 'Nope', {})", "Game.Tally has no static function 'Nope'"},
      {"H.CreateActionDelegate(go, 'Nope')", "GameObject has no method 'Nope'"},
      {"H.CreateCallbackDelegate('Game.Tally', 'Record', {'short'})", "unknown parameter type 'short'"},
      {"H.CreateCallbackDelegate('Game.Tally', 'Record', {'int', 'int', 'int', 'int'})",
       "at most 3 parameter types, got 4"},
      {"H.CreateActionDelegate('Game.Tally', 'Record', {'int', 'int', 'int', 'int', 'int'})",
       "at most 4 parameter types, got 5"},
      {"H.CreateActionDelegate(42, 'Record')", "a type or a target object expected, got number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Cleared for each row, so the count of one below is about this call alone.
    errors.clear();
    EXPECT_EQ(Eval<bool>(std::string(c.call) + " == nil"), true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(c.logged));
  }
  // The script variable still holds the destroyed object, so Resolve finds its class but an empty
  // handle. This comes after the loop because a row above needs go alive.
  errors.clear();
  Run("Native.GameObject.DestroyImmediate(go)");
  EXPECT_EQ(Eval<bool>("H.CreateActionDelegate(go, 'SetActive', {'bool'}) == nil"), true);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("GameObject used after it was destroyed"));
}

}  // namespace
}  // namespace kingdoms
