/*
 * Puts typed Lua listeners on top of Messenger, which keeps the listeners itself. A script first
 * turns its function into a callback through CreateDelegate, then passes that callback to
 * AddListener. Broadcast takes the parameter types from the signature Messenger holds for the
 * identifier, not from the map, so identifiers outside the map can be broadcast too.
 */
#include "scripting/lua_messenger.h"

#include <vector>

#include "diagnostics/logger.h"
#include "scripting/message_name.h"
#include "scripting/messenger_lua_values.h"

namespace kingdoms {

const std::map<int, CallbackSignature>& LuaMessenger::MessageNameTypeMap() {
  // Built on first use: the identifiers are computed when the program starts.
  static const std::map<int, CallbackSignature> map = {
      {MessageName::OnUpdateGameBattleData2Ui, CallbackSignature::Of<>()},
      {MessageName::OnOpenEndGameAwardPopup, CallbackSignature::Of<>()},
      {MessageName::OnOpenWinUi, CallbackSignature::Of<>()},
  };
  return map;
}

std::optional<AnyCallback> LuaMessenger::CreateDelegate(int eventType, const LuaRef& function) {
  const auto& map = MessageNameTypeMap();
  auto found = map.find(eventType);
  if (found == map.end()) {
    Logger::LogError("You should register eventType : {0} first!", eventType);
    return std::nullopt;
  }
  return MakeLuaFunctionCallback(found->second, function);
}

MessengerStatus LuaMessenger::AddListener(int eventType, const AnyCallback& handler) {
  return Messenger::AddListener(eventType, handler);
}

void LuaMessenger::RemoveListener(int eventType, const AnyCallback& handler) {
  Messenger::RemoveListener(eventType, handler);
}

MessengerStatus LuaMessenger::Broadcast(lua_State* L, int eventType, int first, int count) {
  const CallbackSignature* signature = Messenger::ListenerSignature(eventType);
  if (signature == nullptr) return {};
  const std::vector<ParamType> params = signature->params();
  // Must come before the loop, which indexes params by i up to count.
  if (static_cast<size_t>(count) != params.size()) return MessengerStatus::BroadcastMismatch(eventType);
  std::vector<MessageArg> args;
  for (int i = 0; i < count; ++i) {
    std::optional<MessageArg> arg = CastType(L, first + i, params[static_cast<size_t>(i)]);
    // Returns before Invoke, so no listener sees a partial call: with parameters int and string,
    // the values 1, 5 cast the first, fail on the second and drop args.
    if (!arg) return MessengerStatus::BroadcastMismatch(eventType);
    args.push_back(std::move(*arg));
  }
  return Messenger::Invoke(eventType, args);
}

}  // namespace kingdoms
