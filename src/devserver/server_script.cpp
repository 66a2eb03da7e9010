/*
 * Runs the game server's Lua script: loads it, passes it client events and timers, and carries out
 * what it asks of the host. An incoming payload is checked, decoded to a table and handed to a
 * global handler; an outgoing table is encoded and queued through the host. Load, handlers and
 * timers each run under a RunGuard, which publishes a deadline in the Lua registry where the
 * instruction hook finds it. Failures are flattened to one line and logged, so they do not reach
 * the server loop as exceptions or Lua errors.
 */
#include "devserver/server_script.h"

#include <cstdio>

#include "diagnostics/format.h"
#include "net/protocol_conver.h"
#include "platform/lua/lua_core.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {

// The hook looks at the clock every this many instructions (a few microseconds of work).
constexpr int kInstructionsPerCheck = 4096;

// The registry key of the running RunGuard.
const char kRunGuardKey = 0;

// The search resumes behind the inserted text, so a replacement is not scanned again. `from` must
// not be empty, since an empty string matches at every position.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

constexpr std::string_view kTracebackMarker = "stack traceback:\n\t";

// The frames of a Lua traceback ("stack traceback:\n\tframe\n\tframe") on one line:
// "traceback: frame <- frame".
std::string FramesOnOneLine(std::string trace) {
  // The longer pattern goes first: replacing plain newlines before it would leave the tabs behind
  // and no " <- " between frames.
  ReplaceAll(trace, "\n\t", " <- ");
  ReplaceAll(trace, "\n", " ");
  return "traceback: " + trace;
}

// A Lua error with its traceback on one line: "message (traceback: frame <- frame)".
std::string OneLine(const std::string& text) {
  // Without the marker, at is npos and substr takes the whole text. With it, "a:1: boom\nstack
  // traceback:\n\tf\n\tg" becomes "a:1: boom (traceback: f <- g)".
  const std::size_t at = text.find(kTracebackMarker);
  std::string message = text.substr(0, at);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  ReplaceAll(message, "\n", " ");
  if (at == std::string::npos) return message;
  return message + " (" + FramesOnOneLine(text.substr(at + kTracebackMarker.size())) + ")";
}

}  // namespace

// The deadline of the script code that runs now; found by the hook through the registry.
struct ServerScript::RunGuard {
  // The registry holds the guard's own address, so a guard must stay where it was made and cannot
  // be copied. The interruption count is saved at the start: if it is 3 then and Interrupt makes
  // it 4, this run ends, while a later run starts from 4 and is unaffected.
  RunGuard(lua_State* state, std::chrono::milliseconds limit, const std::atomic<std::uint64_t>& interruptionCount)
      : L(state),
        deadline(std::chrono::steady_clock::now() + limit),
        interruptions(interruptionCount),
        interruptionsAtStart(interruptionCount.load()),
        seconds(static_cast<double>(limit.count()) / 1e3) {
    lua_pushlightuserdata(L, this);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRunGuardKey);
  }
  ~RunGuard() {
    // The hook may have been tightened to every instruction during the run; this puts the normal
    // interval back for the next one. The registry entry is then cleared, because it would point
    // to a destroyed guard.
    lua_sethook(L, &ServerScript::CheckRunTime, LUA_MASKCOUNT, kInstructionsPerCheck);
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRunGuardKey);
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  lua_State* L;
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<std::uint64_t>& interruptions;
  std::uint64_t interruptionsAtStart;
  double seconds;
};

void ServerScript::CheckRunTime(lua_State* L, lua_Debug*) {
  // L may be a coroutine rather than the main state. The registry is common to both, so the same
  // guard is found from either.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kRunGuardKey);
  const auto* guard = static_cast<const RunGuard*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  const bool interrupted = guard != nullptr && guard->interruptions.load() != guard->interruptionsAtStart;
  const bool late = guard != nullptr && std::chrono::steady_clock::now() > guard->deadline;
  if (!interrupted && !late) {
    // Hooks are set per coroutine, and the guard's destructor resets only the state it was given.
    // A coroutine that was left at one instruction per check gets its normal interval back here,
    // when it runs again in time.
    if (lua_gethookcount(L) != kInstructionsPerCheck) {
      lua_sethook(L, &ServerScript::CheckRunTime, LUA_MASKCOUNT, kInstructionsPerCheck);
    }
    return;
  }
  // From now on every instruction raises the error again, so a script that catches it with
  // pcall loses it at the first instruction after the pcall, one level further out each time.
  lua_sethook(L, &ServerScript::CheckRunTime, LUA_MASKCOUNT, 1);
  if (interrupted) luaL_error(L, "the script was ended: the server is stopping");
  // luaL_error does not return (it jumps over destructors), so nothing here may own memory.
  char limit[32];
  // Lua's own message formatter has no %g, so the number is written beforehand: 1500 ms appears as
  // 1.5.
  std::snprintf(limit, sizeof limit, "%g", guard->seconds);
  luaL_error(L, "the script ran longer than the limit of %s s and was ended", limit);
}

ServerScript::ServerScript(ServerScriptHost& host, std::chrono::milliseconds timeLimit)
    : host_(host), timeLimit_(timeLimit) {
  // Coroutines made by the script inherit the hook of the state that creates them.
  lua_sethook(env_.L(), &ServerScript::CheckRunTime, LUA_MASKCOUNT, kInstructionsPerCheck);
}

bool ServerScript::Load(std::string_view schemaJson, std::string_view scriptText, std::string_view scriptName) {
  if (env_.IsDisposed()) return false;
  if (!codec_.Load(schemaJson)) {
    host_.Log("the protocol schema did not load", true);
    return false;
  }
  // The codec is loaded and the global Server is set before the script starts, because its main
  // chunk may already send messages or start timers.
  RegisterServerBindings(env_, *this);
  const RunGuard guard(env_.L(), timeLimit_, interruptions_);
  const LuaEnv::RunResult result = env_.DoString(scriptText, scriptName);
  if (!result) {
    host_.Log("the server script failed: " + OneLine(result.error), true);
    return false;
  }
  return true;
}

bool ServerScript::RunGuarded(int args, std::string& error) {
  lua_State* L = env_.L();
  // With two arguments and a top of 5, the function is at 3. The handler is inserted there, which
  // moves the function to 4 and the arguments to 5 and 6, so `function` then holds the handler's
  // index as lua_pcall needs it.
  const int function = lua_gettop(L) - args;
  lua_pushcfunction(L, &lua_detail::TracebackHandler);
  lua_insert(L, function);
  const RunGuard guard(L, timeLimit_, interruptions_);
  const int status = lua_pcall(L, args, 0, function);
  if (status != LUA_OK) {
    std::size_t length = 0;
    // The length is taken along so that zero bytes do not cut the message short. A null result
    // means the script raised something other than a string or number, such as a table.
    const char* text = lua_tolstring(L, -1, &length);
    error = OneLine(text != nullptr ? std::string(text, length) : std::string("(error object is not a string)"));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);  // the handler
  return status == LUA_OK;
}

std::string ServerScript::CallerTraceback() {
  lua_State* L = env_.L();
  // Level 1 leaves out the function running now, the bound method itself, so the trace begins with
  // its caller.
  luaL_traceback(L, L, nullptr, 1);
  std::string trace = lua_tostring(L, -1);
  lua_pop(L, 1);
  const std::size_t at = trace.find(kTracebackMarker);
  return FramesOnOneLine(at == std::string::npos ? trace : trace.substr(at + kTracebackMarker.size()));
}

void ServerScript::OnConnect(ClientId client) { CallHook("OnConnect", client, nullptr); }

void ServerScript::OnDisconnect(ClientId client) { CallHook("OnDisconnect", client, nullptr); }

void ServerScript::OnMessage(ClientId client, std::span<const std::uint8_t> payload) {
  lua_State* L = env_.L();
  if (L == nullptr) return;
  std::size_t offset = 0;
  std::uint16_t id = 0;
  // The identifier is only peeked at with a local offset, so that each kind of dropped message
  // gets its own log line; Decode reads the whole payload again from the start.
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
    std::string error;
    if (!codec_.Decode(L, payload, error)) {
      host_.Log(Format("client {0}: message {1} ({2} bytes) does not decode; dropped: {3}", client, id, payload.size(), error)
                    .value_or(""),
                true);
      return;
    }
    // The reference keeps the decoded table alive after the pop, so the stack is level again
    // before the handler runs.
    msg = LuaRef::FromStack(L, -1);
    lua_pop(L, 1);
  }
  CallHook("OnMessage", client, &msg);
}

void ServerScript::RunTimer(const LuaRef& fn) {
  lua_State* L = env_.L();
  if (L == nullptr) return;
  LuaStackCheck check(L);
  fn.Push(L);
  std::string error;
  if (!RunGuarded(0, error)) host_.Log("script error in a timer: " + error, true);
}

void ServerScript::CallHook(const char* name, ClientId client, const LuaRef* msg) {
  lua_State* L = env_.L();
  if (L == nullptr) return;
  // The handler is looked up by name at each event, so a script may define or replace it while the
  // server runs.
  const LuaRef hook = env_.Global(name);
  if (!hook.IsFunction()) return;
  LuaStackCheck check(L);
  hook.Push(L);
  lua_pushinteger(L, client);
  if (msg != nullptr) msg->Push(L);
  std::string error;
  if (!RunGuarded(msg != nullptr ? 2 : 1, error)) {
    host_.Log(Format("script error in {0} for client {1}: {2}", name, client, error).value_or(""), true);
  }
}

void ServerScript::Dispose() { env_.Dispose(); }

bool ServerScript::Send(ClientId client, LuaRef msg) {
  lua_State* L = env_.L();
  if (L == nullptr) return false;
  std::vector<std::uint8_t> payload;
  std::string error;
  bool encoded = false;
  {
    LuaStackCheck check(L);
    msg.Push(L);
    encoded = codec_.Encode(L, -1, payload, error);
    lua_pop(L, 1);
  }
  // An encoding error is logged and returned as false rather than raised, so the calling script
  // continues.
  if (!encoded) {
    host_.Log(Format("Server:Send to client {0}: {1}; {2}", client, error, CallerTraceback()).value_or(""),
              true);
    return false;
  }
  // The identifier for the log is read back from the first two encoded bytes, which Encode has
  // written whenever it succeeds.
  std::size_t offset = 0;
  std::uint16_t sentId = 0;
  ProtocolConver::GetUInt16(payload, offset, sentId);
  return host_.SendPayload(client, payload, Format("message {0}", sentId).value_or(""));
}

bool ServerScript::SendRaw(ClientId client, std::string_view payload) {
  // A payload of 65535 bytes passes and one of 65536 is refused. The content is not examined, so
  // the script may send bytes that match no layout.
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
  // Written as a negated comparison so that NaN is refused too; `seconds < 0` would let it
  // through.
  if (!fn.IsFunction() || !(seconds >= 0)) {
    host_.Log("Server:After needs a delay of 0 seconds or more and a function", true);
    return 0;
  }
  return host_.StartTimer(seconds, std::move(fn));
}

bool ServerScript::Cancel(std::int64_t timer) { return host_.CancelTimer(timer); }

void ServerScript::Log(std::string_view text) { host_.Log("script: " + std::string(text), false); }

}  // namespace kingdoms
