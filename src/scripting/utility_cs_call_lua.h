// UtilityCSCallLua: the one list of calls from native code into the Lua game for events that
// native code observes (network data and connection state, extension package downloads, the
// channel SDK, animation events, the quit question).
//
// Every entry calls a function of the global Lua table "UtilityCSCallLua" of the Lua host's
// environment (LuaManager). The dotted path is resolved at the moment of the call, never cached,
// so a script may replace its callbacks at any time. Three entries reach a Lua function of
// another name: MapEditTestRotate calls "TestRotate", SDKLogoutRpCallback calls
// "SDKLogoutRspCallback", and the download and unzip entries call their names with the prefix
// "On" ("OnDownloadExtendPackageProgress").
//
// Results: ok is false only when the Lua function raised; the error (with its traceback) is then
// written to the log at error level and returned in `error`. Without a Lua host environment, or
// when the path is missing, nothing is called and the result is ok. The int entries always give
// 0, except GetCanExitTime: the Lua function's whole-number result, or 35 when there is no such
// function (also when it returns something that is not a whole number, which is logged).
//
// Thread-safety: main thread only; other threads hand their data to the main thread first.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/game_object.h"
#include "platform/lua/lua_ref.h"

namespace kingdoms {

class UtilityCSCallLua {
 public:
  static constexpr const char* kLuaTableName = "UtilityCSCallLua";
  // Seconds since start after which a quit request may go on to its confirmation, when the
  // scripts do not say.
  static constexpr int kDefaultCanExitTime = 35;

  static LuaCallResult<int> OnNetReceiveNetData(const LuaRef& dataLuaTable);
  // For a caller that delivers received messages inside one protected call of its own (the
  // dispatch of a frame): pushes once what every delivery needs (the error handler and the keys
  // of the callback's path) and returns the stack index of the first of those values, which stay
  // there for the deliveries. REQUIRES: 3 free stack slots.
  static int PushReceiveSlots(lua_State* L);
  // The entry for a table the caller has just built on top of L's stack: called with that table,
  // which is popped; no registry handle is made. The callback is looked up at every call.
  // `slots` is the index PushReceiveSlots returned. REQUIRES: L is the host environment's state,
  // inside the caller's protected call; 5 free stack slots.
  static LuaCallResult<int> OnNetReceiveNetData(lua_State* L, int slots);
  static LuaCallResult<int> OnNetConnectStateChanged(int state);
  static LuaCallResult<int> MapEditCreateArmy(const LuaRef& dataLuaTable);
  static LuaCallResult<int> MapEditDeleteArmy(int id);
  static LuaCallResult<int> MapEditSetMapProperty(int width, int height);
  static LuaCallResult<int> MapEditSetCameraOffset(int offsetX, int offsetY);
  static LuaCallResult<int> MapEditTestRotate(int uid, int angle);

  static LuaCallResult<void> DownloadExtendPackageProgress(int packageId, std::int64_t currentSize,
                                                           std::int64_t totalSize, std::int64_t speed);
  static LuaCallResult<void> DownloadExtendPackageError(int packageId);
  static LuaCallResult<void> DownloadExtendPackageFinish(int packageId);
  static LuaCallResult<void> UnZipExtendPackage(int packageId);
  static LuaCallResult<void> UnZipExtendPackageFinish(int packageId);

  static LuaCallResult<void> SDKLoginRspCallback(int code);
  // `code`: 5 after an account switch, 21 after a logout.
  static LuaCallResult<void> SDKLogoutRpCallback(int code);
  static LuaCallResult<void> SDKExitGame(int code);

  // `table` is the script object that owns `go`; `go` reaches Lua as the scene object.
  static LuaCallResult<void> OnAnimationEvent(const LuaRef& table, GameObject* go, std::string_view eventName);

  static LuaCallResult<int> GetCanExitTime();
};

}  // namespace kingdoms
