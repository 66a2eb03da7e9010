// The fixture of the binding layer's tests: a fresh player and Lua environment with the engine
// surface registered, log lines caught, and a check that every test leaves the Lua stack as it
// found it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/core/core_test_support.h"
#include "platform/lua/engine_bindings.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms::testing {

class LuaTest : public PlayerTest {
 protected:
  LuaTest() { RegisterEngineBindings(env); }
  void TearDown() override {
    if (!env.IsDisposed()) {
      EXPECT_TRUE(stackCheck_.Balanced()) << "stack off by " << stackCheck_.Surplus();
    }
  }

  // Runs `code`, expecting success.
  void Run(const std::string& code) {
    const LuaEnv::RunResult result = env.DoString(code);
    EXPECT_TRUE(result.ok) << code << "\n" << result.error;
  }
  // Runs `code`, expecting failure; returns the error text.
  std::string RunError(const std::string& code) {
    const LuaEnv::RunResult result = env.DoString(code);
    EXPECT_FALSE(result.ok) << code;
    return result.error;
  }
  // The value of the Lua expression `expression`.
  template <class T>
  std::optional<T> Eval(const std::string& expression) {
    Run("__result = " + expression);
    return env.GetGlobal<T>("__result");
  }

  LuaEnv env;

 private:
  LuaStackCheck stackCheck_{env.L()};
};

}  // namespace kingdoms::testing
