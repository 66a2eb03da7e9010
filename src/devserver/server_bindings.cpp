// The script's view of the server: Native.ServerScript and the global `Server`.
#include "platform/lua/lua_class.h"

#include "devserver/server_script.h"

namespace kingdoms {

void RegisterServerBindings(LuaEnv& env, ServerScript& script) {
  LuaClass<ServerScript>(env, "ServerScript")
      .Method<&ServerScript::Send>("Send")
      .Method<&ServerScript::SendRaw>("SendRaw")
      .Method<&ServerScript::Close>("Close")
      .Method<&ServerScript::IsOpen>("IsOpen")
      .Method<&ServerScript::After>("After")
      .Method<&ServerScript::Cancel>("Cancel")
      .Method<&ServerScript::Log>("Log");
  env.SetGlobal("Server", &script);
}

}  // namespace kingdoms
