// The routine runner as scripts see it, under Native:
//   RoutineRunner            a component type ("RoutineRunner"): YieldAndCallback(toYield,
//                            callback) returns a RoutineHandle
//   WaitForSeconds, WaitForSecondsRealtime   New(seconds)
//   RoutineHandle            isRunning; a started routine, itself a wait object
//   Routine                  an unstarted routine handed out by native functions
// and registers RoutineHandle and the asset layer's ResourceAsyncOperation (every loader) as
// script waitables (see routine_runner.h).
//
// REQUIRES: RegisterEngineBindings ran on `env`.
// Thread-safety: main thread only.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterRoutineRunnerBindings(LuaEnv& env);

}  // namespace kingdoms
