/*
 * Drives LuaUpdater through a simulated player and a real Lua environment, and checks which global
 * functions get bound, when they run and how their errors come out. Scripts append short marks to
 * a Lua list through note(), and Calls() reads that list back as one text, so a single comparison
 * covers both the calls and their order. Binding happens in Restart, so the scripts define their
 * globals first, then Restart runs, then the player steps.
 */
#include "scripting/lua_updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/player.h"
#include "platform/lua/lua_test_support.h"

namespace kingdoms::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Adds the updater and a Lua-side call recorder to the shared Lua fixture, whose env, player and
// errors the tests use directly.
class LuaUpdaterTest : public LuaTest {
 protected:
  // Binds nothing yet: the handles stay at LUA_NOREF until a test calls Restart, so globals
  // defined before that call are the ones that count.
  LuaUpdaterTest() {
    updater = GameObject::Create("LuaManager")->AddComponent<LuaUpdater>();
    Run("calls = {}; function note(s) calls[#calls + 1] = s end");
  }
  // The recorded calls, joined by blanks.
  std::string Calls() { return *Eval<std::string>("table.concat(calls, ' ')"); }

  LuaUpdater* updater = nullptr;
};

TEST_F(LuaUpdaterTest, TicksWithTheFrameTimesInFrameOrder) {
  Run("function Update(dt, udt) note(string.format('U%.2f/%.2f', dt, udt)) end\n"
      "function LateUpdate() note('L') end\n"
      "function FixedUpdate(fdt) note(string.format('F%.2f', fdt)) end");
  updater->Restart(env);
  Time::set_timeScale(0.5);
  player.Step(0.08);  // 0.04 of game time: two fixed steps of 0.02
  EXPECT_EQ(Calls(), "F0.02 F0.02 U0.04/0.08 L");
  // The macro evaluates the streamed errors.front() only when the check fails, which is when the
  // list has an element to show.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LuaUpdaterTest, HandlesAreBoundOnceUntilTheNextRestart) {
  Run("function Update() note('first') end");
  updater->Restart(env);
  // Restart stored the function value in a registry slot, so assigning the global again leaves
  // that slot pointing at the first function.
  Run("function Update() note('second') end; function LateUpdate() note('late') end");
  player.Step(0.016);
  EXPECT_EQ(Calls(), "first") << "neither the replaced Update nor the new LateUpdate";
  updater->Restart(env);
  player.Step(0.016);
  EXPECT_EQ(Calls(), "first second late");
  updater->OnDispose();
  player.Step(0.016);
  EXPECT_EQ(Calls(), "first second late") << "forgotten handles call nothing";
}

TEST_F(LuaUpdaterTest, ADisposedEnvironmentIsNeverCalled) {
  Run("function Update() end; function LateUpdate() end; function FixedUpdate() end");
  updater->Restart(env);
  // The environment goes first while the updater still holds its three slots. CallTick must then
  // stop at the null state, and the later OnDispose must cope with releasing slots of a disposed
  // core.
  env.Dispose();
  player.StepFrames(3, 0.02);
  updater->OnDispose();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LuaUpdaterTest, WithoutTickGlobalsNothingIsCalledOrLogged) {
  // BindTick accepts functions only, so the string leaves Update as unbound as the two missing
  // globals.
  Run("Update = 'not a function'");
  updater->Restart(env);
  player.StepFrames(3, 0.016);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LuaUpdaterTest, EachFailingTickLogsOneLinePerCallAndTheGameGoesOn) {
  struct Case {
    const char* global;
    const char* prefix;
  };
  for (const Case& c : {Case{"Update", "luaUpdate err : "}, Case{"LateUpdate", "luaLateUpdate err : "},
                        Case{"FixedUpdate", "luaFixedUpdate err : "}}) {
    SCOPED_TRACE(c.global);
    errors.clear();
    // The first line clears what the previous case defined. The failing function stands on the
    // third line of the chunk, which is where the ":3:" in the expected message comes from.
    Run("Update, LateUpdate, FixedUpdate = nil, nil, nil\n"
        "frames = 0; function LateUpdate() frames = frames + 1 end\n"
        "function " + std::string(c.global) + "() error('tick failed') end");
    updater->Restart(env);
    player.StepFrames(3, 0.02);  // one fixed step per frame
    ASSERT_EQ(errors.size(), 3u);
    for (const std::string& line : errors) {
      EXPECT_THAT(line, StartsWith(std::string(c.prefix) + "[string \"chunk\"]:3: tick failed\nstack traceback:\n"));
    }
    // In the LateUpdate case the failing function replaces the frame counter defined one line
    // above it, so frames stays 0 and there is nothing to compare.
    if (std::string(c.global) != "LateUpdate") {
      EXPECT_EQ(Eval<int>("frames"), 3) << "the other ticks go on";
    }
  }
}

TEST_F(LuaUpdaterTest, ReceiveNetDataCallsTheDottedGlobalAndReturnsItsError) {
  Run("NetMgr = {ReceiveData = function(t) note('got ' .. t.id) end}");
  updater->Restart(env);
  LuaRef message = env.NewTable();
  message.Set(std::string_view("id"), 7);
  EXPECT_TRUE(updater->ReceiveNetData(message).ok);
  EXPECT_EQ(Calls(), "got 7");

  // The receiver is bound by Restart as well, so the new function is reached only after the second
  // Restart.
  Run("NetMgr.ReceiveData = function() error('bad message') end");
  updater->Restart(env);
  const LuaCallResult<void> failed = updater->ReceiveNetData(message);
  EXPECT_FALSE(failed.ok);
  EXPECT_THAT(failed.error, HasSubstr("bad message"));

  Run("NetMgr = nil");
  updater->Restart(env);
  EXPECT_TRUE(updater->ReceiveNetData(message).ok) << "unbound: nothing to call";
}

// Class-style tables: the tick functions come from the global table's metatable and the network
// receiver from NetMgr's class; a strict global table that raises for unknown names binds nothing
// for them and logs the failed lookups instead of unwinding.
TEST_F(LuaUpdaterTest, TickFunctionsFoundThroughMetatablesAreBound) {
  // Ticks has no FixedUpdate, so that lookup ends in a plain nil: the handle stays unbound and no
  // error is logged.
  Run("local Ticks = {Update = function() note('U') end, LateUpdate = function() note('L') end}\n"
      "setmetatable(_G, {__index = Ticks})\n"
      "local Receiver = {ReceiveData = function(t) note('got ' .. t.id) end}\n"
      "Receiver.__index = Receiver\n"
      "NetMgr = setmetatable({}, Receiver)");
  updater->Restart(env);
  player.Step(0.016);
  LuaRef message = env.NewTable();
  message.Set(std::string_view("id"), 4);
  EXPECT_TRUE(updater->ReceiveNetData(message).ok);
  EXPECT_EQ(Calls(), "U L got 4");
  EXPECT_TRUE(errors.empty()) << errors.front();

  // This replaces the metatable that supplied Update and LateUpdate, so all three tick lookups now
  // raise. NetMgr is a field of the global table itself and is still found without the metatable.
  Run("setmetatable(_G, {__index = function(_, name) error('undefined global ' .. name) end})");
  updater->Restart(env);
  player.StepFrames(2, 0.016);
  EXPECT_EQ(Calls(), "U L got 4") << "nothing bound";
  EXPECT_THAT(errors, ::testing::Contains(HasSubstr("Lua lookup of 'FixedUpdate' failed")));
  Run("setmetatable(_G, nil)");
}

}  // namespace
}  // namespace kingdoms::testing
