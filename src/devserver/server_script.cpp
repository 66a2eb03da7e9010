#include "devserver/server_script.h"

#include "diagnostics/format.h"
#include "net/protocol_conver.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {

// The first line of a Lua error (its traceback follows in the Lua layer's own log line).
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

ServerScript::ServerScript(ServerScriptHost& host) : host_(host) {}

bool ServerScript::Load(std::string_view schemaJson, std::string_view scriptText, std::string_view scriptName) {
  if (env_.IsDisposed()) return false;
  if (!codec_.Load(schemaJson)) {
    host_.Log("the protocol schema did not load", true);
    return false;
  }
  RegisterServerBindings(env_, *this);
  const LuaEnv::RunResult result = env_.DoString(scriptText, scriptName);
  if (!result) {
    host_.Log("the server script failed: " + result.error, true);
    return false;
  }
  return true;
}

void ServerScript::OnConnect(ClientId client) { CallHook("OnConnect", client, nullptr); }

void ServerScript::OnDisconnect(ClientId client) { CallHook("OnDisconnect", client, nullptr); }

void ServerScript::OnMessage(ClientId client, std::span<const std::uint8_t> payload) {
  lua_State* L = env_.L();
  if (L == nullptr) return;
  std::size_t offset = 0;
  std::uint16_t id = 0;
  if (!ProtocolConver::GetUInt16(payload, offset, id)) {
    host_.Log(Format("client {0}: frame of {1} bytes has no message id; dropped", client, payload.size()).value_or(""),
              true);
    return;
  }
  if (!codec_.KnowsIncoming(id)) {
    host_.Log(Format("client {0}: message {1} is not in the schema's \"encode\" section; dropped", client, id)
                  .value_or(""),
              true);
    return;
  }
  LuaRef msg;
  {
    LuaStackCheck check(L);
    if (!codec_.Decode(L, payload)) {
      host_.Log(Format("client {0}: message {1} ({2} bytes) does not decode; dropped", client, id, payload.size())
                    .value_or(""),
                true);
      return;
    }
    msg = LuaRef::FromStack(L, -1);
    lua_pop(L, 1);
  }
  CallHook("OnMessage", client, &msg);
}

void ServerScript::RunTimer(const LuaRef& fn) {
  if (env_.IsDisposed()) return;
  const LuaCallResult<void> result = fn.Call();
  if (!result) host_.Log("script error in a timer: " + FirstLine(result.error), true);
}

void ServerScript::CallHook(const char* name, ClientId client, const LuaRef* msg) {
  if (env_.IsDisposed()) return;
  const LuaRef hook = env_.Global(name);
  if (!hook.IsFunction()) return;
  const LuaCallResult<void> result = msg != nullptr ? hook.Call(client, *msg) : hook.Call(client);
  if (!result) {
    host_.Log(Format("script error in {0} for client {1}: {2}", name, client, FirstLine(result.error)).value_or(""),
              true);
  }
}

void ServerScript::Dispose() { env_.Dispose(); }

bool ServerScript::Send(ClientId client, LuaRef msg) {
  lua_State* L = env_.L();
  if (L == nullptr) return false;
  if (!msg.IsTable()) {
    host_.Log(Format("Server:Send to client {0}: the message is not a table", client).value_or(""), true);
    return false;
  }
  const std::optional<lua_Integer> id = msg.Get<lua_Integer>(std::string_view("_id"));
  if (id && (*id < 0 || *id > 0xFFFF || !codec_.KnowsOutgoing(static_cast<std::uint16_t>(*id)))) {
    host_.Log(Format("Server:Send to client {0}: message {1} is not in the schema's \"decode\" section", client, *id)
                  .value_or(""),
              true);
    return false;
  }
  std::vector<std::uint8_t> payload;
  std::string error;
  bool encoded = false;
  {
    LuaStackCheck check(L);
    msg.Push(L);
    encoded = codec_.Encode(L, -1, payload, error);
    lua_pop(L, 1);
  }
  if (!encoded) {
    host_.Log(Format("Server:Send to client {0}: message not encoded{1}", client, error.empty() ? "" : ": " + error)
                  .value_or(""),
              true);
    return false;
  }
  std::size_t offset = 0;
  std::uint16_t sentId = 0;
  ProtocolConver::GetUInt16(payload, offset, sentId);
  return host_.SendPayload(client, payload, Format("message {0}", sentId).value_or(""));
}

bool ServerScript::SendRaw(ClientId client, std::string_view payload) {
  if (payload.size() > 0xFFFF) {
    host_.Log(Format("Server:SendRaw to client {0}: {1} bytes do not fit in one frame", client, payload.size())
                  .value_or(""),
              true);
    return false;
  }
  return host_.SendPayload(client, {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()},
                           "raw payload");
}

bool ServerScript::Close(ClientId client) { return host_.CloseClient(client); }

bool ServerScript::IsOpen(ClientId client) const { return host_.IsOpen(client); }

std::int64_t ServerScript::After(double seconds, LuaRef fn) {
  if (!fn.IsFunction() || !(seconds >= 0)) {
    host_.Log("Server:After needs a delay of 0 seconds or more and a function", true);
    return 0;
  }
  return host_.StartTimer(seconds, std::move(fn));
}

bool ServerScript::Cancel(std::int64_t timer) { return host_.CancelTimer(timer); }

void ServerScript::Log(std::string_view text) { host_.Log("script: " + std::string(text), false); }

}  // namespace kingdoms
