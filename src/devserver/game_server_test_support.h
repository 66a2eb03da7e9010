// For the tests of the game server: its test schema and script, a log observer that can be
// waited on, a raw client on a POSIX socket and a fixture with the client's own codec.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <lua.hpp>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devserver/game_server.h"
#include "net/net_const.h"
#include "net/protocol_mgr.h"

namespace kingdoms {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

inline constexpr auto kWait = std::chrono::seconds(10);

inline constexpr const char* kSchema = R"({
  "struct": {"Hero": {"id": "uint32", "name": "string"}},
  "encode": {
    "1001": {"account": "string", "version": "uint16"},
    "1005": {"text": "string"}
  },
  "decode": {
    "2001": {"ok": "bool", "heroes": ["Hero"]},
    "2002": {"text": "string"},
    "2003": {"n": "int32"}
  }
})";

inline constexpr const char* kScript = R"(
function OnConnect(c)
  Server:Send(c, {_id = 2002, text = "welcome " .. c})
end
function OnMessage(c, msg)
  if msg._id == 1001 then
    Server:Send(c, {_id = 2001, ok = msg.account == "liubei" and msg.version == 3,
                    heroes = {{id = 7, name = "关羽"}, {id = 8, name = "张飞"}}})
    return
  end
  local text = msg.text
  if text == "later" then
    local dropped = Server:After(0.01, function() Server:Send(c, {_id = 2002, text = "cancelled timer ran"}) end)
    Server:After(0.05, function() Server:Send(c, {_id = 2002, text = "later"}) end)
    Server:Send(c, {_id = 2002, text = "cancel " .. tostring(Server:Cancel(dropped)) .. " " ..
                                       tostring(Server:Cancel(dropped))})
  elseif text == "kick" then
    Server:Send(c, {_id = 2002, text = "bye"})
    Server:Close(c)
    Server:Send(c, {_id = 2002, text = "after close"})
    Server:Send(c, {_id = 2002, text = "open " .. tostring(Server:IsOpen(c))})
  elseif text == "error" then
    error("the script failed on purpose")
  elseif text == "bad sends" then
    local results = {Server:Send(c, {_id = 2999}), Server:Send(c, {_id = 2003, n = "x"}),
                     Server:Send(c, {_id = 1001, account = "a", version = 1}), Server:Send(c, 5),
                     Server:Send(c + 100, {_id = 2002, text = "nobody"})}
    for i = 1, 5 do results[i] = tostring(results[i]) end
    Server:Send(c, {_id = 2002, text = table.concat(results, " ")})
  elseif text == "raw" then
    Server:SendRaw(c, "\7\208\255")
  else
    Server:Send(c, {_id = 2002, text = "echo " .. text})
  end
end
function OnDisconnect(c)
  Server:Log("gone " .. c)
end
)";
// Every line the server logs, with a wait that ends when a line arrives (never a fixed sleep).
class LogLines {
 public:
  void Add(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    }
    added_.notify_all();
  }
  bool WaitFor(const std::string& part) { return WaitForCount(part, 1); }
  bool WaitForCount(const std::string& part, std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return added_.wait_for(lock, kWait, [&] { return CountLocked(part) >= count; });
  }
  template <class F>
  void ForEach(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) f(line);
  }
  std::size_t Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(part);
  }

 private:
  std::size_t CountLocked(const std::string& part) const {
    std::size_t n = 0;
    for (const std::string& line : lines_) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::string> lines_;
};

// A raw client on a POSIX socket; every read has a deadline.
class RawClient {
 public:
  // receiveBuffer: when not 0, the socket's receive buffer in bytes (a client that reads little).
  explicit RawClient(std::uint16_t port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer != 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool Send(const Bytes& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  bool Greet() { return Send(Bytes(NetConst::handshakeText.begin(), NetConst::handshakeText.end())); }
  bool SendFrame(const Bytes& payload) {
    Bytes frame{static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return Send(frame);
  }
  // The next frame's payload, or absent when the server closes or the deadline passes.
  std::optional<Bytes> ReadFrame() {
    Bytes header = Read(2);
    if (header.size() < 2) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(header[0] << 8 | header[1]);
    Bytes payload = Read(length);
    if (payload.size() < length) return std::nullopt;
    return payload;
  }
  // True when the server closes the connection within the deadline without sending more.
  bool ClosedByServer() {
    std::uint8_t byte = 0;
    return Wait() && ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  bool Wait() {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) == 1;
  }
  Bytes Read(std::size_t n) {
    Bytes bytes(n);
    std::size_t have = 0;
    while (have < n && Wait()) {
      const ssize_t got = ::recv(fd_, bytes.data() + have, n - have, 0);
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
  }

  int fd_ = -1;
  bool connected_ = false;
};

// A server with the test script, and the client's own codec to make and read its messages.
class GameServerTest : public ::testing::Test {
 protected:
  GameServerTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    EXPECT_TRUE(client.Init(kSchema));
  }
  ~GameServerTest() override {
    server.reset();
    lua_close(L);
  }

  // Every message is logged (the debug level) unless a test turns it off.
  static GameServerOptions Options(const std::string& script = kScript, const std::string& schema = kSchema) {
    GameServerOptions options;
    options.schemaJson = schema;
    options.scriptText = script;
    options.scriptName = "test_server";
    options.logMessages = true;
    return options;
  }
  bool StartServer(GameServerOptions options) {
    options.onLog = [this](const std::string& line) { log.Add(line); };
    server = std::make_unique<GameServer>(std::move(options));
    return server->Start();
  }
  bool StartServer(const std::string& script = kScript, const std::string& schema = kSchema) {
    return StartServer(Options(script, schema));
  }

  // The client codec's payload of a Lua table expression.
  Bytes Encode(const std::string& table) {
    EXPECT_EQ(luaL_dostring(L, ("return " + table).c_str()), LUA_OK);
    std::span<const std::uint8_t> bytes;
    int length = 0;
    EXPECT_TRUE(client.LuaTableToBytes(L, -1, bytes, length));
    lua_pop(L, 1);
    return Bytes(bytes.begin(), bytes.begin() + length);
  }
  Bytes Say(const std::string& text) { return Encode("{_id = 1005, text = '" + text + "'}"); }

  // Decodes a received payload with the client codec and evaluates `check` with it as `msg`.
  bool Holds(const std::optional<Bytes>& payload, const std::string& check) {
    if (!payload || !client.BytesToLuaTable(L, *payload)) return false;
    lua_setglobal(L, "msg");
    EXPECT_EQ(luaL_dostring(L, ("return " + check).c_str()), LUA_OK) << lua_tostring(L, -1);
    const bool holds = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return holds;
  }
  bool Says(const std::optional<Bytes>& payload, const std::string& text) {
    return Holds(payload, "msg._id == 2002 and msg.text == '" + text + "'");
  }

  // Connects, greets and takes the welcome push; the client's id as the script saw it.
  bool Join(RawClient& raw, int expectedId) {
    return raw.connected() && raw.Greet() && Says(raw.ReadFrame(), "welcome " + std::to_string(expectedId));
  }

  lua_State* L;
  ProtocolMgr client;
  LogLines log;
  std::unique_ptr<GameServer> server;
};

}  // namespace kingdoms
