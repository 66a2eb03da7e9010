// NativeEvent<A...>: a multicast callback that native code raises and that both native code and
// scripts add listeners to.
//
//   NativeEvent<int> changed;                    // a member of some bound class
//   RegisterNativeEvent<int>(env, "IntEvent");   // once per signature, before pushing one
//   LuaClass<Panel>(env, "Panel").Field<&Panel::changed>("changed");
//   -- Lua: local f = function(v) print(v) end
//   --      panel.changed:Add(f) ... panel.changed:Remove(f)
//   changed.Invoke(5);                           // native side
//
// Listeners run in the order they were added. Invoke works on a snapshot: listeners added or
// removed by a listener take effect from the next Invoke. A Lua listener that raises is logged
// (with its traceback) and the remaining listeners still run. Remove(fn) from Lua removes the
// first listener added with that same function (raw equality); removing one that is not there
// changes nothing.
//
// Copies share one listener list, so the value is a handle: a script that keeps an event handle
// keeps the list alive, never a dangling pointer into the object that declared it. (Each read of
// the event from Lua gives a new handle on the same list.)
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/lua/lua_class.h"

namespace kingdoms {

template <class... A>
class NativeEvent {
 public:
  using Listener = std::function<void(A...)>;

  NativeEvent() : listeners_(std::make_shared<std::vector<Entry>>()) {}

  // Returns an id for Remove.
  int Add(Listener listener) { return AddEntry(std::move(listener), LuaRef()); }
  void Remove(int id) {
    auto& list = *listeners_;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->id == id) {
        list.erase(it);
        return;
      }
    }
  }

  // Removes every listener (a dispatch under way still runs its snapshot).
  void RemoveAll() { listeners_->clear(); }

  void Invoke(A... args) const {
    const std::vector<Entry> snapshot = *listeners_;
    for (const Entry& entry : snapshot) entry.listener(args...);
  }
  size_t Count() const { return listeners_->size(); }

  // The script side: a Lua function is both the listener and its key for removal.
  void AddFunction(const LuaRef& function) {
    AddEntry([function](A... args) { function.Call(args...); }, function);
  }
  bool RemoveFunction(const LuaRef& function) {
    auto& list = *listeners_;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (!it->function.IsEmpty() && it->function.RawEquals(function)) {
        list.erase(it);
        return true;
      }
    }
    return false;
  }

 private:
  struct Entry {
    int id;
    Listener listener;
    LuaRef function;
  };
  int AddEntry(Listener listener, LuaRef function) {
    const int id = nextId_++;
    listeners_->push_back({id, std::move(listener), std::move(function)});
    return id;
  }

  std::shared_ptr<std::vector<Entry>> listeners_;
  int nextId_ = 1;
};

namespace lua_detail {

template <class... A>
struct EventOps {
  using Event = NativeEvent<A...>;
  static void Add(Event& e, const LuaRef& function) {
    if (!function.IsFunction()) throw std::invalid_argument("a function expected");
    e.AddFunction(function);
  }
  static bool Remove(Event& e, const LuaRef& function) { return e.RemoveFunction(function); }
  static void Invoke(const Event& e, A... args) { e.Invoke(args...); }
  static int64_t Count(const Event& e) { return static_cast<int64_t>(e.Count()); }
};

}  // namespace lua_detail

// Results and fields of event type reach Lua as Lua-owned handles sharing the listener list.
template <class... A>
struct LuaHandleType<NativeEvent<A...>> : std::true_type {};

// REQUIRES: before any event of this signature is pushed.
template <class... A>
void RegisterNativeEvent(LuaEnv& env, const std::string& name) {
  using Ops = lua_detail::EventOps<A...>;
  LuaClass<NativeEvent<A...>>(env, name)
      .template Method<&Ops::Add>("Add")
      .template Method<&Ops::Remove>("Remove")
      .template Method<&Ops::Invoke>("Invoke")
      .template Property<&Ops::Count>("Count");
}

}  // namespace kingdoms
