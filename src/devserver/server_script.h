// ServerScript: the Lua side of the development game server, one Lua state per server.
//
// It owns the Lua environment (the binding layer of platform/lua, with the standard libraries),
// the server codec (devserver/server_codec.h) and the script. The server calls it on every event
// (a client greeted, a message, a client gone, a timer due); it calls the script's globals
// OnConnect(client), OnMessage(client, msg) and OnDisconnect(client) when they are functions
// (a missing one is skipped). The script talks back through the global `Server`, an object of
// the bound class Native.ServerScript, whose methods (called with a colon) forward to the host:
//   Server:Send(client, msg)        encode the table by its `_id` and queue it; true when queued
//   Server:SendRaw(client, payload) queue the bytes of a Lua string as one frame (at most 65535)
//   Server:Close(client)            close once the queued frames are sent; true when it was open
//   Server:IsOpen(client)           the client is connected and not being closed
//   Server:After(seconds, fn)       call fn once after the delay; a timer id (0: not started)
//   Server:Cancel(timer)            true when the timer was still pending
//   Server:Log(text)                one line in the server's log
// A Lua error in a callback is logged as one line with the script's traceback; the server goes
// on.
//
// Every run of script code (the main chunk, each callback, each timer) is bounded: an
// instruction-count hook ends it with the error "the script ran longer than the limit" once it
// has run for the time limit, or at once when Interrupt is called during it. A script can catch
// that error with pcall, but from then on the hook raises it again at every instruction, so it
// escapes one pcall after the other until the run ends.
// (Time spent inside one call of a library function, a huge string.rep for example, is not
// interrupted.)
//
// Thread-safety: the thread that created it only (the server thread), except Interrupt; the Lua
// state is single-threaded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/server_codec.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_ref.h"

namespace kingdoms {

using ClientId = std::int64_t;

// What the script may ask of the server. Implemented by the server loop.
class ServerScriptHost {
 public:
  virtual ~ServerScriptHost() = default;
  // Queues one payload as a frame; `what` names it in the log ("message 1002"). False when the
  // client is not open.
  virtual bool SendPayload(ClientId client, std::span<const std::uint8_t> payload, const std::string& what) = 0;
  virtual bool CloseClient(ClientId client) = 0;
  virtual bool IsOpen(ClientId client) const = 0;
  // Calls ServerScript::RunTimer(fn) after the delay (seconds >= 0); the timer id, 0 if refused.
  virtual std::int64_t StartTimer(double seconds, LuaRef fn) = 0;
  virtual bool CancelTimer(std::int64_t timer) = 0;
  virtual void Log(const std::string& line, bool error) = 0;
};

class ServerScript {
 public:
  // REQUIRES: timeLimit > 0.
  ServerScript(ServerScriptHost& host, std::chrono::milliseconds timeLimit);
  ServerScript(const ServerScript&) = delete;
  ServerScript& operator=(const ServerScript&) = delete;

  // Loads the schema (false when it does not load) and runs the script's main chunk (false on a
  // syntax or run-time error, logged with its traceback).
  bool Load(std::string_view schemaJson, std::string_view scriptText, std::string_view scriptName);

  void OnConnect(ClientId client);
  // Decodes one received payload and hands it to OnMessage; a payload without an identifier, an
  // identifier without a layout or a payload that does not decode is logged and dropped.
  void OnMessage(ClientId client, std::span<const std::uint8_t> payload);
  void OnDisconnect(ClientId client);
  void RunTimer(const LuaRef& fn);

  // Closes the Lua state; every call above does nothing afterwards.
  void Dispose();

  // Ends the script code that is running now, if any (the server is stopping); later runs are
  // not affected. Any thread.
  void Interrupt() { interruptions_.fetch_add(1); }

  // The script's API (see above), bound in devserver/server_bindings.cpp.
  bool Send(ClientId client, LuaRef msg);
  bool SendRaw(ClientId client, std::string_view payload);
  bool Close(ClientId client);
  bool IsOpen(ClientId client) const;
  std::int64_t After(double seconds, LuaRef fn);
  bool Cancel(std::int64_t timer);
  void Log(std::string_view text);

 private:
  struct RunGuard;
  static void CheckRunTime(lua_State* L, lua_Debug* debug);

  // Calls the global `name`, when it is a function, with the client and, when given, the message.
  void CallHook(const char* name, ClientId client, const LuaRef* msg);
  // Calls the function below its `args` arguments on the stack (both popped) under the time
  // limit; false with the error and its traceback, on one line, in `error`.
  bool RunGuarded(int args, std::string& error);
  // Where script code called the server from, on one line (for the error lines of Send).
  std::string CallerTraceback();

  ServerScriptHost& host_;
  std::chrono::milliseconds timeLimit_;
  std::atomic<std::uint64_t> interruptions_{0};
  ServerCodec codec_;
  LuaEnv env_;
};

// Registers Native.ServerScript and sets the global `Server` to `script` (borrowed: the script
// outlives its Lua state).
void RegisterServerBindings(LuaEnv& env, ServerScript& script);

}  // namespace kingdoms
