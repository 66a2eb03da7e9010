// Lua functions as native callbacks, native events, and the boundary between Lua errors and
// native frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/lua/lua_class.h"
#include "platform/lua/lua_test_support.h"
#include "platform/lua/native_event.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LuaTest;

// Sets its flag when destroyed, so a test sees whether a frame was unwound normally.
struct DestructorFlag {
  explicit DestructorFlag(bool* flag) : flag_(flag) {}
  ~DestructorFlag() { *flag_ = true; }
  bool* flag_;
};

bool g_guardDestroyed = false;
std::function<void()> g_stored;

int CallWithGuard(const std::function<int(int)>& callback) {
  DestructorFlag guard(&g_guardDestroyed);
  std::string local(64, 'x');  // a heap-owning local that ASan would report if skipped
  return callback(20) + static_cast<int>(local.size()) - 64;
}
int CallTimes(const std::function<int(int)>& callback, int times) { return callback(times); }
void Store(std::function<void()> callback) { g_stored = std::move(callback); }
void ClearStored() { g_stored = nullptr; }

struct Panel {
  NativeEvent<int> changed;
};
Panel g_panel;
Panel* ThePanel() { return &g_panel; }

class CallbackTest : public LuaTest {
 protected:
  CallbackTest() {
    g_guardDestroyed = false;
    g_panel = Panel{};
    RegisterNativeEvent<int>(env, "IntEvent");
    LuaClass<CallbackTest>(env, "Hooks")
        .Static<&CallWithGuard>("CallWithGuard")
        .Static<&CallTimes>("CallTimes")
        .Static<&Store>("Store")
        .Static<&ClearStored>("ClearStored")
        .Static<&ThePanel>("Panel");
    LuaClass<Panel>(env, "Panel").Field<&Panel::changed>("changed");
  }
  ~CallbackTest() override {
    g_stored = nullptr;
    g_panel = Panel{};
  }
};

TEST_F(CallbackTest, LuaCallbacksReturnTheirResults) {
  EXPECT_EQ(Eval<int>("Native.Hooks.CallWithGuard(function(x) return x * 2 end)"), 40);
  EXPECT_TRUE(g_guardDestroyed);
}

TEST_F(CallbackTest, AnErrorInACallbackIsReportedAndNativeFramesUnwindNormally) {
  EXPECT_EQ(Eval<int>("Native.Hooks.CallWithGuard(function(x) error('callback broke') end)"), 0);
  EXPECT_TRUE(g_guardDestroyed);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("callback broke"));
  EXPECT_THAT(errors[0], HasSubstr("stack traceback"));
  // A wrong result type is reported the same way.
  EXPECT_EQ(Eval<int>("Native.Hooks.CallWithGuard(function(x) return 'many' end)"), 0);
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(CallbackTest, AnErrorRaisedByTheGlueSkipsNoDestructor) {
  // The bad argument is found after the callback argument (a LuaRef inside a std::function) was
  // converted; the error is raised only once that conversion is destroyed, so the reference is
  // released and the function can be collected.
  Run("weak = setmetatable({}, {__mode = 'v'}); local f = function() end; weak[1] = f\n"
      "ok = pcall(Native.Hooks.CallTimes, f, 'twice')\n"
      "ok2 = pcall(Native.Hooks.Store, 5)\n"
      "f = nil");
  EXPECT_EQ(env.GetGlobal<bool>("ok"), false);
  EXPECT_EQ(env.GetGlobal<bool>("ok2"), false);
  Run("collectgarbage(); assert(weak[1] == nil)");
}

TEST_F(CallbackTest, TheLuaFunctionIsReleasedWithTheStdFunction) {
  Run("weak = setmetatable({}, {__mode = 'v'})\n"
      "local f = function() hits = (hits or 0) + 1 end; weak[1] = f; Native.Hooks.Store(f)");
  Run("collectgarbage(); assert(weak[1] ~= nil)");
  g_stored();
  EXPECT_EQ(env.GetGlobal<int>("hits"), 1);
  std::function<void()> copy = g_stored;
  ClearStored();
  Run("collectgarbage(); assert(weak[1] ~= nil)");  // the copy still holds it
  copy = nullptr;
  Run("collectgarbage(); assert(weak[1] == nil)");
}

TEST_F(CallbackTest, EventListenersRunInOrderAndCanBeRemoved) {
  std::vector<std::string> calls;
  const int nativeId = g_panel.changed.Add([&](int v) { calls.push_back("native " + std::to_string(v)); });
  Run("log = {}\n"
      "first = function(v) log[#log + 1] = 'first ' .. v end\n"
      "second = function(v) log[#log + 1] = 'second ' .. v end\n"
      "local e = Native.Hooks.Panel().changed\n"
      "e:Add(first); e:Add(second); e:Add(function() error('listener broke') end)");
  EXPECT_EQ(g_panel.changed.Count(), 4u);
  g_panel.changed.Invoke(1);
  Run("assert(Native.Hooks.Panel().changed:Remove(first)); assert(not Native.Hooks.Panel().changed:Remove(first))");
  g_panel.changed.Remove(nativeId);
  g_panel.changed.Invoke(2);
  Run("Native.Hooks.Panel().changed:Invoke(3)");
  EXPECT_THAT(calls, ElementsAre("native 1"));
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "first 1,second 1,second 2,second 3");
  EXPECT_EQ(errors.size(), 3u);  // the failing listener, once per Invoke; the others still ran
  EXPECT_THAT(RunError("Native.Hooks.Panel().changed:Add(5)"), HasSubstr("a function expected"));
}

TEST_F(CallbackTest, AnEventHandleOutlivesItsOwner) {
  auto panel = std::make_unique<Panel>();
  env.SetGlobal("p", panel.get());
  Run("e = p.changed; p = nil");
  panel.reset();
  Run("e:Add(function() end); assert(e.Count == 1)");
}

}  // namespace
}  // namespace kingdoms
