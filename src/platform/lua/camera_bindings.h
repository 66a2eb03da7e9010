// The camera that scripts see under Native:
//
//   Camera  orthographic, orthographicSize, fieldOfView, nearClipPlane, farClipPlane (all
//           writable), aspect, pixelWidth, pixelHeight (read-only); WorldToScreenPoint(v),
//           ScreenToWorldPoint(v), WorldToViewportPoint(v), ViewportToWorldPoint(v) (tables
//           {x=, y=, z=}; screen z is the distance in front of the camera),
//           ScreenPointToRay({x=, y=}) -> origin, direction
// Added and got by the name "Camera" (go:AddComponent("Camera")).
//
// Thread-safety: main thread only. REQUIRES: the engine bindings (Component) are registered.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterCameraBindings(LuaEnv& env);

}  // namespace kingdoms
