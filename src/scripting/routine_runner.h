// RoutineRunner: lets script code wait for a platform wait object and then be called back.
//
//   local runner = Native.LuaHelper.AddMissingComponent(go, "RoutineRunner")
//   runner:YieldAndCallback(Native.WaitForSeconds.New(0.5), function() ... end)
//
// YieldAndCallback starts a routine on the component that waits for the object and then calls
// the callback once; a failing callback is logged. A waitable that is already done calls back at
// once, before YieldAndCallback returns. The callback (and the wait object) are released when the
// routine ends, or when it is stopped with the component. What can be waited for
// (RoutineWaitTarget::FromLua):
//   nil                              the next frame
//   WaitForSeconds, WaitForSecondsRealtime   game or real seconds (Native.WaitForSeconds.New(s))
//   Routine                          a routine that a native function handed out and nobody has
//                                    started: it is started and waited for
//   RoutineHandle                    a started routine: until it ends
//   any script waitable              a bound class registered with RegisterScriptWaitable<T>:
//                                    while its KeepWaiting() is true (the asset layer's
//                                    ResourceAsyncOperation, so every loader, is registered); an
//                                    engine object that is destroyed ends the wait
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/core/component.h"
#include "platform/lua/lua_value.h"

namespace kingdoms {

class RoutineWaitTarget {
 public:
  static RoutineWaitTarget Frame();
  static RoutineWaitTarget GameSeconds(double seconds);
  static RoutineWaitTarget RealSeconds(double seconds);
  static RoutineWaitTarget While(std::function<bool()> keepWaiting);
  static RoutineWaitTarget Nested(Routine routine);

  // The wait object at `index` of L's stack, or absent with `error`. Leaves the stack as it is.
  static std::optional<RoutineWaitTarget> FromLua(lua_State* L, int index, std::string& error);

 private:
  friend class RoutineRunner;
  enum class Kind { kFrame, kGameSeconds, kRealSeconds, kWhile, kNested };

  Kind kind_ = Kind::kFrame;
  double seconds_ = 0;
  std::function<bool()> keepWaiting_;
  Routine routine_;
};

class RoutineRunner : public Component {
 public:
  // Starts the routine (an empty handle, logged, when the object is inactive). An empty
  // callback just waits.
  RoutineHandle YieldAndCallback(RoutineWaitTarget toYield, LuaRef callback);

 protected:
  // A copy of the object (CopyTree) gets a runner with no routines: waits are not copied.
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  static Routine WaitThenCall(RoutineWaitTarget target, LuaRef callback);
};

namespace routine_runner_detail {
using Probe = std::optional<RoutineWaitTarget> (*)(lua_State* L, int index);
void AddProbe(const void* typeKey, Probe probe);

template <class T>
std::optional<RoutineWaitTarget> ProbeWaitable(lua_State* L, int index) {
  T* object = nullptr;
  std::string ignored;
  if (lua_isnoneornil(L, index) || !LuaValue<T*>::Get(L, index, object, ignored) || object == nullptr) {
    return std::nullopt;
  }
  if constexpr (std::is_base_of_v<Object, T>) {
    return RoutineWaitTarget::While([handle = Handle<T>(object)] {
      T* live = handle.Get();
      return live != nullptr && live->KeepWaiting();
    });
  } else {
    // The reference keeps a script-owned object alive while the routine waits.
    return RoutineWaitTarget::While([keep = LuaRef::FromStack(L, index), object] { return object->KeepWaiting(); });
  }
}
}  // namespace routine_runner_detail

// Lets YieldAndCallback wait for script values of the bound class T (or a class derived from it).
// Registering a type again changes nothing.
template <class T>
void RegisterScriptWaitable() {
  routine_runner_detail::AddProbe(lua_detail::TypeKey<T>(), &routine_runner_detail::ProbeWaitable<T>);
}

}  // namespace kingdoms
