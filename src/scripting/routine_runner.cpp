/*
 * Turns a Lua value into a wait target and runs one routine per request, which waits for that
 * target and then calls back. FromLua tries the built-in wait objects first and then the probes in
 * a static list that AddProbe fills, so a waitable type has to be registered before a script
 * passes one of its values. The target moves by value into WaitThenCall, whose coroutine frame
 * owns it and the callback until the wait is over.
 */
#include "scripting/routine_runner.h"

#include <utility>
#include <vector>

#include "platform/core/game_object.h"

namespace kingdoms {
namespace {

struct ProbeEntry {
  const void* typeKey;
  routine_runner_detail::Probe probe;
};

// Built on first use, so a probe can be added at any point of start-up. Entries are not removed,
// and the list is shared by all Lua environments.
std::vector<ProbeEntry>& Probes() {
  static std::vector<ProbeEntry> probes;
  return probes;
}

}  // namespace

RoutineWaitTarget RoutineWaitTarget::Frame() { return {}; }

RoutineWaitTarget RoutineWaitTarget::GameSeconds(double seconds) {
  RoutineWaitTarget target;
  target.kind_ = Kind::kGameSeconds;
  target.seconds_ = seconds;
  return target;
}

RoutineWaitTarget RoutineWaitTarget::RealSeconds(double seconds) {
  RoutineWaitTarget target = GameSeconds(seconds);
  target.kind_ = Kind::kRealSeconds;
  return target;
}

RoutineWaitTarget RoutineWaitTarget::While(std::function<bool()> keepWaiting) {
  RoutineWaitTarget target;
  target.kind_ = Kind::kWhile;
  target.keepWaiting_ = std::move(keepWaiting);
  return target;
}

RoutineWaitTarget RoutineWaitTarget::Nested(Routine routine) {
  RoutineWaitTarget target;
  target.kind_ = Kind::kNested;
  target.routine_ = std::move(routine);
  return target;
}

std::optional<RoutineWaitTarget> RoutineWaitTarget::FromLua(lua_State* L, int index, std::string& error) {
  if (lua_isnoneornil(L, index)) return Frame();
  // A failed match just means that the next kind is tried, so its message is dropped.
  std::string ignored;
  WaitForSeconds* game = nullptr;
  if (LuaValue<WaitForSeconds*>::Get(L, index, game, ignored) && game != nullptr) return GameSeconds(game->seconds);
  WaitForSecondsRealtime* real = nullptr;
  if (LuaValue<WaitForSecondsRealtime*>::Get(L, index, real, ignored) && real != nullptr) {
    return RealSeconds(real->seconds);
  }
  Routine* routine = nullptr;
  if (LuaValue<Routine*>::Get(L, index, routine, ignored) && routine != nullptr) {
    if (!routine->Valid()) {
      error = "the routine has already been started";
      return std::nullopt;
    }
    // The move empties the Routine that the script still holds, so passing it again fails the
    // Valid() check above.
    return Nested(std::move(*routine));
  }
  // The first probe that accepts the value decides, in order of registration.
  for (const ProbeEntry& entry : Probes()) {
    if (std::optional<RoutineWaitTarget> target = entry.probe(L, index)) return target;
  }
  // Bound objects are reported by class name, other values by Lua type: 'soon' gives "not a wait
  // object: string".
  const lua_detail::ObjectBox* box = lua_detail::ToBox(L, index);
  error = "not a wait object: " + (box != nullptr ? box->cls->name : std::string(luaL_typename(L, index)));
  return std::nullopt;
}

Component* RoutineRunner::CopyTo(GameObject& target, TreeCopy&) const { return target.AddComponent<RoutineRunner>(); }

RoutineHandle RoutineRunner::YieldAndCallback(RoutineWaitTarget toYield, LuaRef callback) {
  return StartRoutine(WaitThenCall(std::move(toYield), std::move(callback)));
}

// Both parameters are taken by value because the coroutine outlives the call that starts it;
// references would dangle after the first suspension.
Routine RoutineRunner::WaitThenCall(RoutineWaitTarget target, LuaRef callback) {
  using Kind = RoutineWaitTarget::Kind;
  switch (target.kind_) {
    case Kind::kFrame:
      co_await NextFrame{};
      break;
    case Kind::kGameSeconds:
      co_await WaitForSeconds{target.seconds_};
      break;
    case Kind::kRealSeconds:
      co_await WaitForSecondsRealtime{target.seconds_};
      break;
    case Kind::kWhile: {
      // A named awaitable: g++ 12 destroys a temporary awaitable twice when it needs no suspension.
      WaitWhile wait{target.keepWaiting_};
      co_await wait;
      break;
    }
    case Kind::kNested:
      // A routine that has already ended is not awaited, and the callback follows at once.
      if (!target.routine_.Done()) co_await std::move(target.routine_);
      break;
  }
  // Released before the call, so that the callback may start the next wait on the same object.
  target = RoutineWaitTarget::Frame();
  // Moved into a local, the reference goes when the body ends, also when the call throws; a
  // parameter would live as long as the coroutine frame.
  const LuaRef function = std::exchange(callback, LuaRef());
  if (!function.IsEmpty()) function.Call();
}

void routine_runner_detail::AddProbe(const void* typeKey, Probe probe) {
  // Bindings are registered once per environment, so the same type arrives here repeatedly and
  // must keep a single entry.
  for (const ProbeEntry& entry : Probes()) {
    if (entry.typeKey == typeKey) return;
  }
  Probes().push_back({typeKey, probe});
}

}  // namespace kingdoms
