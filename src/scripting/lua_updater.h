// LuaUpdater: the frame ticker of the Lua game, a component on the Lua host's scene object.
//
// Restart(env) binds the game's global tick functions once: "Update" (called every frame with
// the scaled and the unscaled frame time in seconds), "LateUpdate" (late in every frame, after
// all per-frame steps) and "FixedUpdate" (on every fixed step, with the fixed step length), plus
// "NetMgr.ReceiveData" for ReceiveNetData. Globals are looked up with normal Lua indexing, so a
// function that the global table or NetMgr gets through a metatable counts. A missing global leaves its handle unbound, and an
// unbound handle calls nothing. Replacing a global in Lua later changes nothing until the next
// Restart. OnDispose forgets all four handles.
//
// An error raised inside a tick call is logged at error level as "luaUpdate err : ",
// "luaLateUpdate err : " or "luaFixedUpdate err : " followed by the message, "\n" and the stack
// trace; ticking goes on with the next call. An error inside ReceiveNetData is not swallowed: it
// is returned to the caller (and logged).
//
// The tick calls cost what a hand-written lua_pcall does: each tick function is kept in a
// registry slot of its own, pushed with lua_rawgeti, the arguments are plain numbers and nothing
// is allocated unless a call fails. The slots go back to the environment on Restart, OnDispose
// and destruction; a disposed environment makes every call a no-op.
//
// Thread-safety: main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/core/component.h"
#include "platform/lua/lua_env.h"

namespace kingdoms {

class LuaUpdater : public Component {
 public:
  void OnInit(LuaEnv& luaEnv) { Restart(luaEnv); }
  void Restart(LuaEnv& luaEnv);
  void OnDispose();

  // The per-frame, late and fixed-step calls, with the times given (the component's own steps
  // pass the frame clock's).
  void CallUpdate(double deltaTime, double unscaledDeltaTime);
  void CallLateUpdate();
  void CallFixedUpdate(double fixedDeltaTime);

  LuaCallResult<void> ReceiveNetData(const LuaRef& table);

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override { OnDispose(); }

 private:
  // Registry slots of the tick functions in `core`'s environment (LUA_NOREF: unbound).
  int BindTick(const LuaEnv& env, std::string_view global);
  void CallTick(int ref, const char* errorPrefix, int argumentCount, double first = 0, double second = 0);

  std::shared_ptr<lua_detail::EnvCore> core;
  int luaUpdate = LUA_NOREF;
  int luaLateUpdate = LUA_NOREF;
  int luaFixedUpdate = LUA_NOREF;
  LuaRef luaReceiveNetData;
};

}  // namespace kingdoms
