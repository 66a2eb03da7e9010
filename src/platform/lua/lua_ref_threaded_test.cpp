// References released on other threads wait for the main thread's next Tick.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/device/log_capture.h"
#include "platform/lua/lua_env.h"

namespace kingdoms {
namespace {

TEST(LuaRefThreadedTest, HandlesReleasedOnOtherThreadsAreFreedAtTheNextTick) {
  LogCapture log;
  LuaEnv env;
  // Weak values let the script see when the registry stops holding a function. Capturing i makes
  // each closure a distinct object.
  ASSERT_TRUE(env.DoString("weak = setmetatable({}, {__mode = 'v'})\n"
                           "for i = 1, 8 do weak[i] = function() return i end end")
                  .ok);
  std::vector<LuaRef> handles;
  for (int i = 1; i <= 8; ++i) {
    handles.push_back(env.Global("weak").Get<LuaRef>(i).value_or(LuaRef()));
    ASSERT_TRUE(handles.back().IsFunction());
  }
  // Each worker drops the last copies of its handles; the main thread keeps none.
  std::vector<std::vector<LuaRef>> batches(2);
  // Moving keeps each slot at one owner; i % 2 deals four handles to each batch.
  for (size_t i = 0; i < handles.size(); ++i) batches[i % 2].push_back(std::move(handles[i]));
  handles.clear();
  std::vector<std::thread> workers;
  for (auto& batch : batches) workers.emplace_back([mine = std::move(batch)]() mutable { mine.clear(); });
  for (auto& worker : workers) worker.join();

  // Checked after the joins, when all eight releases have been queued.
  EXPECT_EQ(env.QueuedReleaseCount(), 8u);
  // A full collection before Tick finds the functions still referenced, since queued slots are not
  // yet freed.
  ASSERT_TRUE(env.DoString("collectgarbage(); for i = 1, 8 do assert(weak[i] ~= nil, i) end").ok);
  env.Tick();
  EXPECT_EQ(env.QueuedReleaseCount(), 0u);
  ASSERT_TRUE(env.DoString("collectgarbage(); for i = 1, 8 do assert(weak[i] == nil, i) end").ok);
}

TEST(LuaRefThreadedTest, CallbacksDroppedOnAnotherThreadAfterDisposeDoNothing) {
  LogCapture log;
  auto env = std::make_unique<LuaEnv>();
  ASSERT_TRUE(env->DoString("function f() end").ok);
  LuaRef f = env->Global("f");
  // The handle shares ownership of the core, so its slot can still be released after the LuaEnv is
  // gone.
  env.reset();
  std::thread([held = std::move(f)]() mutable { held = LuaRef(); }).join();
  EXPECT_EQ(log.Count(LogType::Error), 0u);
}

}  // namespace
}  // namespace kingdoms
