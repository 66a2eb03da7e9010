// GameServer: the development game server. It speaks the client's wire protocol from the other
// end, so the client can be run and tested against a scripted server on the same machine.
//
// It listens on a TCP address. Every new connection must first send the greeting text
// "handshake-websocket-vsn" (23 bytes, no prefix); a connection that sends anything else is
// logged and closed before the script hears of it. After the greeting the stream is a sequence
// of frames: an unsigned 16-bit big-endian payload length L, then L payload bytes. Payloads are
// decoded by the schema's "encode" section (what the client encodes) into Lua tables and handed
// to the server script; what the script sends is encoded by the schema's "decode" section (what
// the client decodes), with the same codec the client uses.
//
// The script (see docs/devserver.md) defines the globals OnConnect(client), OnMessage(client,
// msg) and OnDisconnect(client), each optional; a client is an integer id, unique for the
// server's life. It reaches the server through the global `Server` (methods Send, SendRaw,
// Close, IsOpen, After, Cancel, Log). A Lua error in a callback is logged (one line, with the
// script's traceback) and the connection stays open; a callback that runs longer than the time
// limit is ended with such an error.
//
// Nothing a client sends can stop the server: short frames, unknown message identifiers,
// payloads shorter than their layout or decoding into far more values than their size, and bytes
// before the greeting are logged (one line each) and dropped or answered by closing that one
// client; so are clients that stall (devserver/client_connection.h).
//
// One thread runs the sockets, the timers and the Lua state; every callback into the script
// runs on it. Every connection and disconnection is logged with a short summary; every message
// (client id, message id, payload size, never the payload) only when logMessages is set. Sends
// to a client that has gone are logged once per client.
//
// Thread-safety: Start, Stop, Wait, port and IsRunning may be called from any thread except the
// server's own (from a log observer, for example). REQUIRES: Start at most once per object;
// scriptTimeLimit and idleTimeout > 0.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kingdoms {

struct GameServerOptions {
  // The address to listen on (a literal IPv4 or IPv6 address).
  std::string address = "127.0.0.1";
  // 0: an ephemeral port, readable through GameServer::port() after Start.
  std::uint16_t port = 0;
  // The protocol schema text, the same document the client loads.
  std::string schemaJson;
  // The server script and the chunk name its error lines carry.
  std::string scriptText;
  std::string scriptName = "server";
  // How long one run of script code (the main chunk, a callback, a timer) may take.
  std::chrono::milliseconds scriptTimeLimit{1000};
  // How long a client may hold an incomplete greeting or frame, or leave more than 4 MiB unread,
  // without completing or taking a frame.
  std::chrono::milliseconds idleTimeout{10000};
  // Log every message received and sent (the debug level; off by default).
  bool logMessages = false;
  // Called on the server thread with every line the server logs itself (the lines also go to the
  // log). Lines of the codec and of the Lua layer go to the log only.
  std::function<void(const std::string&)> onLog;
};

class GameServer {
 public:
  explicit GameServer(GameServerOptions options);
  // Stops the server when it is still running.
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Loads the schema, opens the listening socket, runs the script's main chunk and starts the
  // server thread. False (the reason logged) when any of these fails; nothing is left running.
  bool Start();

  // The port being listened on (0 before a successful Start).
  std::uint16_t port() const { return port_.load(); }

  // True from a successful Start until the server has stopped (Stop, or a signal).
  bool IsRunning() const;

  // Ends the script code that runs now (it gets the time-limit error), closes every connection
  // (the script hears OnDisconnect for each), cancels the timers, closes the Lua state and joins
  // the server thread. Does nothing when not running; safe to call twice.
  void Stop();

  // Blocks until the server has stopped (Stop on another thread).
  void Wait();

 private:
  class Loop;

  GameServerOptions options_;
  std::atomic<std::uint16_t> port_{0};
  std::unique_ptr<Loop> loop_;
  std::thread thread_;
  std::mutex stopMutex_;
  mutable std::mutex stateMutex_;
  std::condition_variable stopped_;
  bool running_ = false;
};

}  // namespace kingdoms
