// AnimationEventListener: turns the animation events of its scene object into calls of the Lua
// game. Scripts add it to an animated object and give it the script object that owns it; every
// animation event that names Event then reaches UtilityCSCallLua.OnAnimationEvent with that
// table, this component's scene object and the event's text. Without a table nothing is called.
// The table is forgotten when the component is destroyed. A copy of the object (CopyTree) gets a
// listener without a table: the script that owns the copy gives it its own.
//
// Thread-safety: main thread only.
#pragma once

#include <string_view>

#include "platform/core/component.h"
#include "platform/lua/lua_ref.h"

namespace kingdoms {

class AnimationEventListener : public Component {
 public:
  void SetLuaTable(const LuaRef& table) { luaTable = table; }
  // Called by the animation system for each event that names this method.
  void Event(std::string_view eventName);

 protected:
  void OnDestroy() override { luaTable = LuaRef(); }
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  LuaRef luaTable;
};

}  // namespace kingdoms
