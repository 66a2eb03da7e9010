#include "scripting/animation_event_listener.h"

#include "scripting/utility_cs_call_lua.h"

namespace kingdoms {

void AnimationEventListener::Event(std::string_view eventName) {
  if (luaTable.IsEmpty()) return;
  UtilityCSCallLua::OnAnimationEvent(luaTable, gameObject(), eventName);
}

}  // namespace kingdoms
