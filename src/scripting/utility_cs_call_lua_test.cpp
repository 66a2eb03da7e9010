/*
 * Runs the Lua entries against a real host whose scripts write down each call as text, then
 * compares that text, the returned result and the logged errors. The fixture installs a Recorder
 * factory; a test fills the UtilityCSCallLua table with recorders or small functions, calls the
 * native entry and reads the newest record with LastCall. Further tests cover lookup through
 * metatables, the stack form of received messages, running without a host, and animation listeners
 * that pass their script table along.
 */
#include "scripting/utility_cs_call_lua.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/core/core_test_support.h"
#include "platform/lua/lua_stack_check.h"
#include "scripting/animation_event_listener.h"
#include "scripting/lua_manager.h"

namespace kingdoms::testing {
namespace {

using ::testing::HasSubstr;

// A host environment whose scripts record every call as "Name(arg,arg)"; tables show their
// field tag, scene objects their name.
class UtilityCSCallLuaTest : public PlayerTest {
 protected:
  // Sets up the recording scripts. Recorder(name) returns a function that appends its call to the
  // global `calls` and returns 7, so that an entry answering 0 shows it ignored the Lua result.
  // select('#', ...) counts nil arguments too, which would otherwise be lost at the end of the
  // list.
  UtilityCSCallLuaTest() {
    host = LuaManager::Instance();
    env = host->GetLuaEnv();
    // Made before the fixture's scripts run, so anything they or the test leave on the stack shows
    // up as a surplus. It is held by pointer because the state is known only inside this
    // constructor body.
    stackCheck_ = std::make_unique<LuaStackCheck>(env->L());
    host->SafeDoString(
        "calls = {}\n"
        "local function show(v)\n"
        "  if type(v) == 'table' then return 'table:' .. tostring(v.tag) end\n"
        "  if type(v) == 'userdata' then return 'object:' .. v.name end\n"
        "  return tostring(v)\n"
        "end\n"
        "function Recorder(name)\n"
        "  return function(...)\n"
        "    local shown = {}\n"
        "    for i = 1, select('#', ...) do shown[i] = show(select(i, ...)) end\n"
        "    calls[#calls + 1] = name .. '(' .. table.concat(shown, ',') .. ')'\n"
        "    return 7\n"
        "  end\n"
        "end\n");
  }
  ~UtilityCSCallLuaTest() override {
    // The check belongs to the state it was made with, so it is read only while the host still has
    // that environment.
    if (host->GetLuaEnv() == env) {
      EXPECT_TRUE(stackCheck_->Balanced()) << "stack off by " << stackCheck_->Surplus();
    }
  }
  // Gives an empty string when nothing was recorded and "?" when the global cannot be read as a
  // string, so a test can tell "no call" from a failed read. Earlier records are kept.
  std::string LastCall() {
    host->SafeDoString("last = calls[#calls] or ''");
    return env->GetGlobal<std::string>("last").value_or("?");
  }

  LuaManager* host = nullptr;
  LuaEnv* env = nullptr;
  std::unique_ptr<LuaStackCheck> stackCheck_;
};

// Each recorder is stored under the Lua name and also reports that name, so an entry that reaches
// the wrong function yields a different text. This matters most where the native and Lua names
// differ, as with MapEditTestRotate and "TestRotate".
TEST_F(UtilityCSCallLuaTest, EveryEntryReachesItsLuaNameWithItsArguments) {
  const char* names[] = {"OnNetReceiveNetData", "OnNetConnectStateChanged", "MapEditCreateArmy", "MapEditDeleteArmy",
                         "MapEditSetMapProperty", "MapEditSetCameraOffset", "TestRotate",
                         "OnDownloadExtendPackageProgress", "OnDownloadExtendPackageError",
                         "OnDownloadExtendPackageFinish", "OnUnZipExtendPackage", "OnUnZipExtendPackageFinish",
                         "SDKLoginRspCallback", "SDKLogoutRspCallback", "OnAnimationEvent", "SDKExitGame"};
  host->SafeDoString("UtilityCSCallLua = {}");
  for (const char* name : names) {
    host->SafeDoString(std::string("UtilityCSCallLua.") + name + " = Recorder('" + name + "')");
  }
  LuaRef table = host->CreateLuaTable();
  table.Set(std::string_view("tag"), std::string_view("msg"));
  GameObject* go = GameObject::Create("Horse");

  struct Case {
    std::function<LuaCallResult<int>()> call;  // void entries report 0
    std::string expected;
  };
  // Gives void results the same shape as the int ones so that one table can hold both. The 0 is
  // filled in here, so the value check below says something only about the int entries.
  auto asInt = [](LuaCallResult<void> r) { return LuaCallResult<int>{r.ok, 0, r.error}; };
  // 2^40 is 1099511627776, whose low 32 bits are all zero: if a size were cut to 32 bits on the
  // way, Lua would show 0.
  const std::int64_t big = std::int64_t{1} << 40;
  const Case cases[] = {
      {[&] { return UtilityCSCallLua::OnNetReceiveNetData(table); }, "OnNetReceiveNetData(table:msg)"},
      {[] { return UtilityCSCallLua::OnNetConnectStateChanged(3); }, "OnNetConnectStateChanged(3)"},
      {[&] { return UtilityCSCallLua::MapEditCreateArmy(table); }, "MapEditCreateArmy(table:msg)"},
      {[] { return UtilityCSCallLua::MapEditDeleteArmy(9); }, "MapEditDeleteArmy(9)"},
      {[] { return UtilityCSCallLua::MapEditSetMapProperty(640, 480); }, "MapEditSetMapProperty(640,480)"},
      {[] { return UtilityCSCallLua::MapEditSetCameraOffset(-5, 6); }, "MapEditSetCameraOffset(-5,6)"},
      {[] { return UtilityCSCallLua::MapEditTestRotate(11, 90); }, "TestRotate(11,90)"},
      {[&] { return asInt(UtilityCSCallLua::DownloadExtendPackageProgress(2, big, big * 2, 4096)); },
       "OnDownloadExtendPackageProgress(2,1099511627776,2199023255552,4096)"},
      {[&] { return asInt(UtilityCSCallLua::DownloadExtendPackageError(2)); }, "OnDownloadExtendPackageError(2)"},
      {[&] { return asInt(UtilityCSCallLua::DownloadExtendPackageFinish(2)); }, "OnDownloadExtendPackageFinish(2)"},
      {[&] { return asInt(UtilityCSCallLua::UnZipExtendPackage(3)); }, "OnUnZipExtendPackage(3)"},
      {[&] { return asInt(UtilityCSCallLua::UnZipExtendPackageFinish(3)); }, "OnUnZipExtendPackageFinish(3)"},
      {[&] { return asInt(UtilityCSCallLua::SDKLoginRspCallback(1)); }, "SDKLoginRspCallback(1)"},
      {[&] { return asInt(UtilityCSCallLua::SDKLogoutRpCallback(21)); }, "SDKLogoutRspCallback(21)"},
      {[&] { return asInt(UtilityCSCallLua::OnAnimationEvent(table, go, "hit")); },
       "OnAnimationEvent(table:msg,object:Horse,hit)"},
      {[&] { return asInt(UtilityCSCallLua::SDKExitGame(0)); }, "SDKExitGame(0)"},
  };
  // The expected texts all differ, so an entry that calls nothing leaves the previous case's
  // record in place and fails the comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const LuaCallResult<int> result = c.call();
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value, 0) << "whatever Lua returns";
    EXPECT_EQ(LastCall(), c.expected);
  }
  // The message after << is evaluated only when the expectation fails, so front() is not reached
  // on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(UtilityCSCallLuaTest, MissingTableOrFunctionDoesNothingAndAnswersTheDefault) {
  // Three ways for the path to lead nowhere: no table, a value that cannot be indexed, and a table
  // without the entry. None of them may log an error, as the last check shows.
  for (const char* setup : {"UtilityCSCallLua = nil", "UtilityCSCallLua = 5", "UtilityCSCallLua = {}"}) {
    SCOPED_TRACE(setup);
    host->SafeDoString(setup);
    const LuaCallResult<int> state = UtilityCSCallLua::OnNetConnectStateChanged(3);
    EXPECT_TRUE(state.ok);
    EXPECT_EQ(state.value, 0);
    EXPECT_EQ(UtilityCSCallLua::GetCanExitTime().value, 35);
    EXPECT_TRUE(UtilityCSCallLua::SDKExitGame(1).ok);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(UtilityCSCallLuaTest, GetCanExitTimeAnswersTheLuaValue) {
  host->SafeDoString("UtilityCSCallLua = {GetCanExitTime = function() return 12 end}");
  EXPECT_EQ(UtilityCSCallLua::GetCanExitTime().value, 12);
  // The function itself runs without raising, so ok stays true even though its answer is not
  // usable.
  host->SafeDoString("UtilityCSCallLua.GetCanExitTime = function() return 'soon' end");
  const LuaCallResult<int> odd = UtilityCSCallLua::GetCanExitTime();
  EXPECT_TRUE(odd.ok);
  EXPECT_EQ(odd.value, 35) << "not a whole number: the default";
  // An ASSERT, because the next line reads errors[0] and must not run on an empty list.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("GetCanExitTime"));
}

// Swaps a callback between two calls of the same entry; a function kept from the first call would
// record "first(2)" instead of "second(2)".
TEST_F(UtilityCSCallLuaTest, PathsAreResolvedAtEachCallAndLuaErrorsComeBack) {
  host->SafeDoString("UtilityCSCallLua = {SDKExitGame = Recorder('first')}");
  UtilityCSCallLua::SDKExitGame(1);
  EXPECT_EQ(LastCall(), "first(1)");
  host->SafeDoString("UtilityCSCallLua.SDKExitGame = Recorder('second')");
  UtilityCSCallLua::SDKExitGame(2);
  EXPECT_EQ(LastCall(), "second(2)");

  host->SafeDoString("UtilityCSCallLua.OnNetConnectStateChanged = function() error('state broke') end");
  const LuaCallResult<int> failed = UtilityCSCallLua::OnNetConnectStateChanged(5);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, 0);
  // Lua puts the script position in front of the message and the handler adds a traceback, so only
  // the wording in between is compared.
  EXPECT_THAT(failed.error, HasSubstr("state broke"));
  ASSERT_EQ(errors.size(), 1u) << "the error is logged once";
  EXPECT_THAT(errors[0], HasSubstr("state broke"));
}

// Class-style script tables: the callback table inherits its entries from a base class through
// __index (a table or a function); each entry is found as Lua's own indexing finds it.
TEST_F(UtilityCSCallLuaTest, EntriesInheritedThroughTheMetatableAreCalled) {
  // The setups cover __index as a table, as a function, and as a chain of two tables. The bases
  // are Lua locals that stay alive through the metatable or the closure that refers to them.
  for (const char* setup :
       {"local Base = {OnNetConnectStateChanged = Recorder('inherited'), GetCanExitTime = function() return 9 end}\n"
        "UtilityCSCallLua = setmetatable({}, {__index = Base})",
        "local Base = {OnNetConnectStateChanged = Recorder('inherited'), GetCanExitTime = function() return 9 end}\n"
        "UtilityCSCallLua = setmetatable({}, {__index = function(_, key) return Base[key] end})",
        "local Root = {OnNetConnectStateChanged = Recorder('inherited'), GetCanExitTime = function() return 9 end}\n"
        "local Middle = setmetatable({}, {__index = Root})\n"
        "UtilityCSCallLua = setmetatable({}, {__index = Middle})"}) {
    SCOPED_TRACE(setup);
    host->SafeDoString(setup);
    EXPECT_TRUE(UtilityCSCallLua::OnNetConnectStateChanged(3).ok);
    EXPECT_EQ(LastCall(), "inherited(3)");
    // The entry that reads its answer must find the inherited function as well; without it the
    // result would be 35 instead of 9.
    EXPECT_EQ(UtilityCSCallLua::GetCanExitTime().value, 9);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The dispatch form that takes the message table from the stack looks its entry up the same way.
TEST_F(UtilityCSCallLuaTest, TheStackFormOfReceivedMessagesFindsAnInheritedEntry) {
  host->SafeDoString(
      "local Base = {OnNetReceiveNetData = Recorder('received')}\n"
      "UtilityCSCallLua = setmetatable({}, {__index = Base})");
  lua_State* L = env->L();
  // Remembered so that the slots can be dropped at the end; the stack form leaves them in place on
  // purpose.
  const int top = lua_gettop(L);
  const int slots = UtilityCSCallLua::PushReceiveSlots(L);
  // Builds the message on top of the stack, where the stack form expects it. Its tag of 5 makes
  // the recorder show "table:5".
  lua_newtable(L);
  lua_pushinteger(L, 5);
  lua_setfield(L, -2, "tag");
  EXPECT_TRUE(UtilityCSCallLua::OnNetReceiveNetData(L, slots).ok);
  EXPECT_EQ(LastCall(), "received(table:5)");
  // The handler sits at `slots` and the two path keys at slots + 1 and slots + 2, so this is the
  // height before the message was built.
  EXPECT_EQ(lua_gettop(L), slots + 2) << "the table is popped, the slots stay";
  // Drops the handler and both keys; otherwise the fixture's stack check would report three values
  // too many.
  lua_settop(L, top);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// An __index that raises (a strict table, an endless chain) ends the lookup: nothing is called,
// the entry answers its default, and the error is logged instead of unwinding into native code.
TEST_F(UtilityCSCallLuaTest, ARaisingIndexEndsTheLookupWithOneLoggedError) {
  // The second setup makes a table its own __index. Lua follows such a chain for a limited number
  // of steps and then raises, so the lookup ends instead of running forever.
  for (const char* setup : {"UtilityCSCallLua = setmetatable({}, {__index = function(_, k) error('no member ' .. k) end})",
                            "local loop = {}; setmetatable(loop, {__index = loop}); UtilityCSCallLua = loop"}) {
    SCOPED_TRACE(setup);
    // Each setup is expected to log exactly one error, so the one from the previous round has to
    // go first.
    errors.clear();
    host->SafeDoString(setup);
    const LuaCallResult<int> state = UtilityCSCallLua::OnNetConnectStateChanged(3);
    // The failure lies in the lookup and no callback ran, so the entry reports success just as for
    // a missing function.
    EXPECT_TRUE(state.ok);
    EXPECT_EQ(state.value, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("Lua lookup of 'UtilityCSCallLua.OnNetConnectStateChanged' failed"));
  }
}

// Uses no fixture, because that one asks for the host in its constructor.
TEST(UtilityCSCallLuaWithoutHostTest, EntriesAnswerTheirDefaults) {
  Player player;
  // A host left over from an earlier test would make the checks below meaningless, so the test
  // stops here in that case.
  ASSERT_EQ(LuaManager::Existing(), nullptr);
  const LuaCallResult<int> state = UtilityCSCallLua::OnNetConnectStateChanged(3);
  EXPECT_TRUE(state.ok);
  EXPECT_EQ(state.value, 0);
  EXPECT_EQ(UtilityCSCallLua::GetCanExitTime().value, 35);
  EXPECT_EQ(LuaManager::Existing(), nullptr) << "an entry never creates the host";
}

// Follows a listener from having no table, through a table set by a script, to its destruction,
// when it must let go of that table.
TEST_F(UtilityCSCallLuaTest, AnimationEventsReachLuaOnlyWithATable) {
  host->SafeDoString("UtilityCSCallLua = {OnAnimationEvent = Recorder('OnAnimationEvent')}");
  GameObject* go = GameObject::Create("Archer");
  auto* listener = go->AddComponent<AnimationEventListener>();
  listener->Event("draw");
  EXPECT_EQ(LastCall(), "") << "no table, no call";

  // Scripts add the listener by name and hand it their object; the table is kept only weakly by
  // Lua here, so its release on destruction is visible to the garbage collector.
  host->SafeDoString(
      "local go = Native.GameObject.Find('Archer')\n"
      "local owner = {tag = 'archer'}\n"
      "listener = go:AddComponent('AnimationEventListener')\n"
      "listener:SetLuaTable(owner)\n"
      "watch = setmetatable({owner}, {__mode = 'v'})\n");
  // The object now carries two listeners; the script's one was added last and is therefore at the
  // back.
  AnimationEventListener* scripted = go->GetComponents<AnimationEventListener>().back();
  ASSERT_NE(scripted, nullptr);
  scripted->Event("shoot");
  EXPECT_EQ(LastCall(), "OnAnimationEvent(table:archer,object:Archer,shoot)");

  DestroyImmediate(scripted);
  // The global `listener` is cleared first because it still refers to the component. The locals
  // ended with their chunk, so only a reference held by the destroyed listener could keep `owner`
  // alive and leave watch[1] set.
  host->SafeDoString("listener = nil; collectgarbage(); collectgarbage(); released = watch[1] == nil");
  EXPECT_EQ(env->GetGlobal<bool>("released"), true) << "a destroyed listener forgets its table";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The copy is renamed so that Find can tell it from the original. Its listener is kept in a global
// because the later chunk that sets its table cannot see the first chunk's locals.
TEST_F(UtilityCSCallLuaTest, ACopiedListenerWaitsForItsOwnScriptsTable) {
  host->SafeDoString(
      "UtilityCSCallLua = {OnAnimationEvent = Recorder('OnAnimationEvent')}\n"
      "local archer = Native.GameObject.Create('Archer')\n"
      "archer:AddComponent('AnimationEventListener'):SetLuaTable({tag = 'archer'})\n"
      "copy = archer:Copy()\n"
      "copy.name = 'Copy'\n"
      "copyListener = copy:GetComponent('AnimationEventListener')\n");
  GameObject* copy = GameObject::Find("Copy");
  ASSERT_NE(copy, nullptr);
  AnimationEventListener* listener = copy->GetComponent<AnimationEventListener>();
  ASSERT_NE(listener, nullptr);
  listener->Event("draw");
  EXPECT_EQ(LastCall(), "") << "the original's script table stays with the original";
  host->SafeDoString("copyListener:SetLuaTable({tag = 'copy'})");
  listener->Event("draw");
  EXPECT_EQ(LastCall(), "OnAnimationEvent(table:copy,object:Copy,draw)");
  // Giving the copy a table must not disturb the original, which still reports its own tag.
  GameObject::Find("Archer")->GetComponent<AnimationEventListener>()->Event("shoot");
  EXPECT_EQ(LastCall(), "OnAnimationEvent(table:archer,object:Archer,shoot)");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace kingdoms::testing
