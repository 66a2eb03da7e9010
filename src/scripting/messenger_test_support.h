// The fixture of the script bridge's tests: a player and a Lua environment with the engine
// surface, the event bus, LuaHelper and the routine runner registered, an empty bus before and
// after every test, and the info lines of the platform log caught.
#pragma once

#include <string>
#include <vector>

#include "platform/lua/lua_test_support.h"
#include "scripting/lua_helper_bindings.h"
#include "scripting/messenger.h"
#include "scripting/messenger_bindings.h"
#include "scripting/routine_runner_bindings.h"

namespace kingdoms::testing {

class BridgeTest : public LuaTest {
 protected:
  BridgeTest() {
    Messenger::Reset();
    RegisterMessengerBindings(env);
    RegisterLuaHelperBindings(env);
    RegisterRoutineRunnerBindings(env);
    infoId_ = PlatformLog::Subscribe([this](const std::string& line, const std::string&, LogType type) {
      if (type == LogType::Log) info.push_back(line);
    });
  }
  ~BridgeTest() override {
    PlatformLog::Unsubscribe(infoId_);
    Messenger::Reset();
  }

  std::vector<std::string> info;

 private:
  int infoId_ = 0;
};

}  // namespace kingdoms::testing
