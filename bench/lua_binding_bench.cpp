// The binding layer against the raw Lua C API doing the same work in the same run:
//   StaticCall       Lua calls a bound static function with three numbers;
//   PropertyRead     Lua reads a property of a native object;
//   MethodCall       Lua calls a method of a native object with one number;
//   UpdateCall       the frame ticker (LuaUpdater) calls the Lua global Update(dt, udt) that it
//                    bound, as it does every frame; baseline: lua_rawgeti of a registry ref and
//                    lua_pcall with a traceback message handler, the same work (errors keep their
//                    traceback);
//   UpdateCallBare   the same ticker call against a bare lua_pcall without a message handler,
//                    which shows what the traceback handler itself costs;
//   LuaRefCall       the general LuaRef::Call of the same function against the same baseline.
// The Lua loops are identical text; only the bound function behind the name differs. Each side
// keeps one Lua state for the whole program, and both have a full garbage collection before
// every slice.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <memory>

#include "bench/bench_ratio.h"
#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_env.h"
#include "scripting/lua_updater.h"

namespace kingdoms {
namespace {

constexpr int kCallsPerRun = 1000;

double Mix(double a, double b, double c) { return a * b + c; }

struct Unit {
  double speed = 1.5;
  double Advance(double dt) { return position += speed * dt; }
  double position = 0;
};

double UnitSpeed(const Unit& u) { return u.speed; }

// Raw C API baselines: the same work, checked as a careful hand-written binding would.
int RawMix(lua_State* L) {
  const double a = luaL_checknumber(L, 1);
  const double b = luaL_checknumber(L, 2);
  const double c = luaL_checknumber(L, 3);
  lua_pushnumber(L, a * b + c);
  return 1;
}

// The property baseline: __index is a function that knows the one property.
int RawIndex(lua_State* L) {
  auto* unit = static_cast<Unit*>(luaL_checkudata(L, 1, "RawUnit"));
  size_t length = 0;
  const char* key = luaL_checklstring(L, 2, &length);
  if (length == 5 && key[0] == 's') {  // "speed"
    lua_pushnumber(L, unit->speed);
    return 1;
  }
  return luaL_error(L, "no member %s", key);
}

// The method baseline: __index is the methods table itself, the fastest lookup Lua has.
int RawAdvance(lua_State* L) {
  auto* unit = static_cast<Unit*>(luaL_checkudata(L, 1, "RawMover"));
  const double dt = luaL_checknumber(L, 2);
  lua_pushnumber(L, unit->position += unit->speed * dt);
  return 1;
}

void PushRawObject(lua_State* L, const char* metatable) {
  new (lua_newuserdatauv(L, sizeof(Unit), 0)) Unit();
  luaL_getmetatable(L, metatable);
  lua_setmetatable(L, -2);
}

void MakeRawMetatables(lua_State* L) {
  luaL_newmetatable(L, "RawUnit");
  lua_pushcfunction(L, &RawIndex);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  luaL_newmetatable(L, "RawMover");
  lua_newtable(L);
  lua_pushcfunction(L, &RawAdvance);
  lua_setfield(L, -2, "Advance");
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

struct Fixture {
  explicit Fixture(bool ours) {
    LuaClass<Unit>(env, "Unit").Constructor<>().Property<&UnitSpeed>("speed").Method<&Unit::Advance>("Advance");
    lua_State* L = env.L();
    if (ours) {
      LuaClass<Fixture>(env, "Bench").Static<&Mix>("Mix");
      env.DoString("Mix = Native.Bench.Mix; unit = Native.Unit.New(); mover = unit");
    } else {
      lua_pushcfunction(L, &RawMix);
      lua_setglobal(L, "Mix");
      MakeRawMetatables(L);
      PushRawObject(L, "RawUnit");
      lua_setglobal(L, "unit");
      PushRawObject(L, "RawMover");
      lua_setglobal(L, "mover");
    }
    env.DoString(
        "function StaticLoop(n) local s = 0; for i = 1, n do s = s + Mix(i, 0.5, 1) end return s end\n"
        "function PropertyLoop(n) local u, s = unit, 0; for i = 1, n do s = s + u.speed end return s end\n"
        "function MethodLoop(n) local u, s = mover, 0; for i = 1, n do s = s + u:Advance(0.016) end return s end\n"
        "frames = 0; function Update(dt, udt) frames = frames + 1 end");
  }
  void RunLoop(const char* name) {
    lua_State* L = env.L();
    lua_getglobal(L, name);
    lua_pushinteger(L, kCallsPerRun);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) std::abort();
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  LuaEnv env;
};

// The two sides' states, each made at its first slice.
std::unique_ptr<Fixture> oursFixture;
std::unique_ptr<Fixture> baselineFixture;

Fixture& SharedFixture(bool ours) {
  std::unique_ptr<Fixture>& fixture = ours ? oursFixture : baselineFixture;
  if (!fixture) fixture = std::make_unique<Fixture>(ours);
  return *fixture;
}

void CollectGarbage() {
  for (const auto* fixture : {&oursFixture, &baselineFixture}) {
    if (*fixture) lua_gc((*fixture)->env.L(), LUA_GCCOLLECT);
  }
}

void LoopBench(benchmark::State& state, bool ours, const char* loop) {
  Fixture& fixture = SharedFixture(ours);
  for (auto _ : state) fixture.RunLoop(loop);
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void UpdateCall_ours(benchmark::State& state) {
  Fixture& fixture = SharedFixture(true);
  Player player;
  auto* updater = GameObject::Create("LuaManager")->AddComponent<LuaUpdater>();
  updater->Restart(fixture.env);
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerRun; ++i) updater->CallUpdate(0.016, 0.016);
  }
  benchmark::DoNotOptimize(fixture.env.GetGlobal<int>("frames"));
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void LuaRefCall_ours(benchmark::State& state) {
  Fixture& fixture = SharedFixture(true);
  const LuaRef update = fixture.env.Global("Update");
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerRun; ++i) benchmark::DoNotOptimize(update.Call(0.016, 0.016).ok);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

int RawTraceback(lua_State* L) {
  luaL_traceback(L, L, lua_tostring(L, 1), 1);
  return 1;
}

void RawUpdateCalls(benchmark::State& state, bool withTraceback) {
  Fixture& fixture = SharedFixture(false);
  lua_State* L = fixture.env.L();
  lua_getglobal(L, "Update");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerRun; ++i) {
      if (withTraceback) lua_pushcfunction(L, &RawTraceback);
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushnumber(L, 0.016);
      lua_pushnumber(L, 0.016);
      benchmark::DoNotOptimize(lua_pcall(L, 2, 0, withTraceback ? -4 : 0) == LUA_OK);
      if (withTraceback) lua_pop(L, 1);
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void UpdateCall_baseline(benchmark::State& state) { RawUpdateCalls(state, true); }
void UpdateCallBare_baseline(benchmark::State& state) { RawUpdateCalls(state, false); }

BENCHMARK_CAPTURE(LoopBench, StaticCall_ours, true, "StaticLoop")->Name("StaticCall/ours");
BENCHMARK_CAPTURE(LoopBench, StaticCall_baseline, false, "StaticLoop")->Name("StaticCall/baseline");
BENCHMARK_CAPTURE(LoopBench, PropertyRead_ours, true, "PropertyLoop")->Name("PropertyRead/ours");
BENCHMARK_CAPTURE(LoopBench, PropertyRead_baseline, false, "PropertyLoop")->Name("PropertyRead/baseline");
BENCHMARK_CAPTURE(LoopBench, MethodCall_ours, true, "MethodLoop")->Name("MethodCall/ours");
BENCHMARK_CAPTURE(LoopBench, MethodCall_baseline, false, "MethodLoop")->Name("MethodCall/baseline");
BENCHMARK(UpdateCall_ours)->Name("UpdateCall/ours");
BENCHMARK(UpdateCall_baseline)->Name("UpdateCall/baseline");
BENCHMARK(UpdateCall_ours)->Name("UpdateCallBare/ours");
BENCHMARK(UpdateCallBare_baseline)->Name("UpdateCallBare/baseline");
BENCHMARK(LuaRefCall_ours)->Name("LuaRefCall/ours");
BENCHMARK(UpdateCall_baseline)->Name("LuaRefCall/baseline");

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  kingdoms::bench::SetBeforeSlice(&kingdoms::CollectGarbage);
  const int exitCode = kingdoms::bench::RunWithRatios(argc, argv);
  kingdoms::oursFixture.reset();
  kingdoms::baselineFixture.reset();
  return exitCode;
}
