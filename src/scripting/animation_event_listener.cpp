/*
 * Passes an animation event's text on to Lua with the stored table and scene object; a copy starts
 * as a listener without a table.
 */
#include "scripting/animation_event_listener.h"

#include "platform/core/game_object.h"
#include "scripting/utility_cs_call_lua.h"

namespace kingdoms {

void AnimationEventListener::Event(std::string_view eventName) {
  if (luaTable.IsEmpty()) return;
  UtilityCSCallLua::OnAnimationEvent(luaTable, gameObject(), eventName);
}

Component* AnimationEventListener::CopyTo(GameObject& target, TreeCopy&) const {
  return target.AddComponent<AnimationEventListener>();
}

}  // namespace kingdoms
