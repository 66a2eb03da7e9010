/*
 * Exposes the runner and its wait objects to Lua. The wrapper checks the script's arguments,
 * converts the wait object with RoutineWaitTarget::FromLua and passes it to the component; what it
 * throws reaches the script as a Lua error.
 */
#include "scripting/routine_runner_bindings.h"

#include <stdexcept>
#include <string>

#include "assets/resource_async_operation.h"
#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"
#include "scripting/routine_runner.h"

namespace kingdoms {
namespace {

RoutineHandle YieldAndCallback(RoutineRunner& runner, const LuaRef& toYield, const LuaRef& callback) {
  // Checked before the conversion, because FromLua moves an unstarted Routine out of its Lua
  // object and a rejected call would otherwise use it up.
  if (!callback.IsFunction()) throw std::invalid_argument("a callback function expected");
  std::optional<RoutineWaitTarget> target = RoutineWaitTarget::Frame();
  // A reference without a Lua state keeps the default, the next frame.
  if (lua_State* L = toYield.state()) {
    std::string error;
    toYield.Push(L);
    target = RoutineWaitTarget::FromLua(L, -1, error);
    // Popped before the result is checked, so the stack is balanced when the next line throws.
    lua_pop(L, 1);
    if (!target) throw std::invalid_argument(error);
  }
  return runner.YieldAndCallback(std::move(*target), callback);
}

bool IsRunning(const RoutineHandle& handle) { return handle.IsRunning(); }

}  // namespace

void RegisterRoutineRunnerBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  LuaClass<WaitForSeconds>(env, "WaitForSeconds").Constructor<double>();
  LuaClass<WaitForSecondsRealtime>(env, "WaitForSecondsRealtime").Constructor<double>();
  LuaClass<Routine>(env, "Routine");
  LuaClass<RoutineHandle>(env, "RoutineHandle").Property<&IsRunning>("isRunning");
  LuaClass<RoutineRunner>(env, "RoutineRunner").Base<Component>().Method<&YieldAndCallback>("YieldAndCallback");

  RegisterComponentType<RoutineRunner>("RoutineRunner");
  RegisterScriptWaitable<RoutineHandle>();
  RegisterScriptWaitable<ResourceAsyncOperation>();
}

}  // namespace kingdoms
