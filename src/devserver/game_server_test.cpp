#include "devserver/game_server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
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

#include "net/net_const.h"
#include "net/protocol_mgr.h"

namespace kingdoms {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;

constexpr auto kWait = std::chrono::seconds(10);

constexpr const char* kSchema = R"({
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

constexpr const char* kScript = R"(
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
  bool WaitFor(const std::string& part) {
    std::unique_lock<std::mutex> lock(mutex_);
    return added_.wait_for(lock, kWait, [&] { return CountLocked(part) > 0; });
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
  explicit RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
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

  bool StartServer(const std::string& script = kScript, const std::string& schema = kSchema,
                   const std::string& address = "127.0.0.1", std::uint16_t port = 0) {
    GameServerOptions options;
    options.address = address;
    options.port = port;
    options.schemaJson = schema;
    options.scriptText = script;
    options.scriptName = "test_server";
    options.logMessages = true;
    options.onLog = [this](const std::string& line) { log.Add(line); };
    server = std::make_unique<GameServer>(std::move(options));
    return server->Start();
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

TEST_F(GameServerTest, GreetingPushAndLoginAnswer) {
  ASSERT_TRUE(StartServer());
  ASSERT_NE(server->port(), 0);
  EXPECT_TRUE(server->IsRunning());
  RawClient raw(server->port());
  ASSERT_TRUE(Join(raw, 1));
  ASSERT_TRUE(raw.SendFrame(Encode("{_id = 1001, account = 'liubei', version = 3}")));
  EXPECT_TRUE(Holds(raw.ReadFrame(),
                    "msg._id == 2001 and msg.ok == true and #msg.heroes == 2 and msg.heroes[1].id == 7 and "
                    "msg.heroes[1].name == '关羽' and msg.heroes[2].name == '张飞'"));
  // The greeting and a frame in one piece, split frames: the stream is cut the same way.
  RawClient second(server->port());
  Bytes greetingAndLogin(NetConst::handshakeText.begin(), NetConst::handshakeText.end());
  const Bytes login = Encode("{_id = 1001, account = 'caocao', version = 3}");
  greetingAndLogin.push_back(0);
  greetingAndLogin.push_back(static_cast<std::uint8_t>(login.size()));
  greetingAndLogin.insert(greetingAndLogin.end(), login.begin(), login.begin() + 3);
  ASSERT_TRUE(second.Send(greetingAndLogin));
  EXPECT_TRUE(Says(second.ReadFrame(), "welcome 2"));
  ASSERT_TRUE(second.Send(Bytes(login.begin() + 3, login.end())));
  EXPECT_TRUE(Holds(second.ReadFrame(), "msg._id == 2001 and msg.ok == false"));
  EXPECT_TRUE(log.WaitFor("client 2 sent message 1001, " + std::to_string(login.size()) + " bytes"));
  EXPECT_EQ(log.Count("to client 1: message 2001"), 1u);
}

TEST_F(GameServerTest, TimersPushLaterAndCancel) {
  ASSERT_TRUE(StartServer());
  RawClient raw(server->port());
  ASSERT_TRUE(Join(raw, 1));
  ASSERT_TRUE(raw.SendFrame(Say("later")));
  EXPECT_TRUE(Says(raw.ReadFrame(), "cancel true false"));
  EXPECT_TRUE(Says(raw.ReadFrame(), "later")) << "the cancelled timer must not run";
  ASSERT_TRUE(raw.SendFrame(Say("ping")));
  EXPECT_TRUE(Says(raw.ReadFrame(), "echo ping"));
}

TEST_F(GameServerTest, ScriptClosesAClientAfterItsLastFrame) {
  ASSERT_TRUE(StartServer());
  RawClient raw(server->port());
  ASSERT_TRUE(Join(raw, 1));
  ASSERT_TRUE(raw.SendFrame(Say("kick")));
  EXPECT_TRUE(Says(raw.ReadFrame(), "bye"));
  EXPECT_TRUE(raw.ClosedByServer()) << "nothing is sent after Close";
  EXPECT_TRUE(log.WaitFor("script: gone 1"));
  EXPECT_THAT(log.Count("client 1 disconnected: closed by the script"), 1u);
  EXPECT_EQ(log.Count("script: gone 1"), 1u);
}

TEST_F(GameServerTest, TwoClientsAtOnceEachGetTheirOwnAnswers) {
  ASSERT_TRUE(StartServer());
  RawClient first(server->port());
  RawClient second(server->port());
  ASSERT_TRUE(Join(first, 1));
  ASSERT_TRUE(Join(second, 2));
  ASSERT_TRUE(first.SendFrame(Say("one")));
  ASSERT_TRUE(second.SendFrame(Say("two")));
  ASSERT_TRUE(first.SendFrame(Say("three")));
  EXPECT_TRUE(Says(second.ReadFrame(), "echo two"));
  EXPECT_TRUE(Says(first.ReadFrame(), "echo one"));
  EXPECT_TRUE(Says(first.ReadFrame(), "echo three"));
  ASSERT_TRUE(first.SendFrame(Say("kick")));
  EXPECT_TRUE(Says(first.ReadFrame(), "bye"));
  EXPECT_TRUE(first.ClosedByServer());
  ASSERT_TRUE(second.SendFrame(Say("still here")));
  EXPECT_TRUE(Says(second.ReadFrame(), "echo still here"));
}

TEST_F(GameServerTest, HostileInputIsLoggedAndTheServerGoesOn) {
  ASSERT_TRUE(StartServer());
  struct Case {
    const char* name;
    Bytes frameAfterGreeting;  // sent as one frame payload
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"empty frame", {}, "frame of 0 bytes has no message id"},
      {"one byte", {0x03}, "frame of 1 bytes has no message id"},
      {"unknown id", {0x03, 0xE7, 1, 2}, "message 999 is not in the schema's \"encode\" section"},
      {"id of the other direction", {0x07, 0xD1, 1}, "message 2001 is not in the schema's \"encode\" section"},
      {"short payload", {0x03, 0xE9, 0x00, 0x09, 'a'}, "message 1001 (5 bytes) does not decode"},
      {"script error", Say("error"), "script error in OnMessage for client"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient raw(server->port());
    ASSERT_TRUE(Join(raw, ++id));
    ASSERT_TRUE(raw.SendFrame(c.frameAfterGreeting));
    ASSERT_TRUE(raw.SendFrame(Say("after")));
    EXPECT_TRUE(Says(raw.ReadFrame(), "echo after")) << "the connection stays usable";
    EXPECT_EQ(log.Count(c.logged), 1u);
  }
  // Bytes before the greeting close that one connection; the script never hears of it.
  const std::vector<Bytes> notGreetings = {
      {0x00, 0x02, 0x03, 0xE9}, {'h', 'a', 'n', 'd', 'X'}, Bytes(70000, 0xFF)};
  for (const Bytes& garbage : notGreetings) {
    RawClient raw(server->port());
    ASSERT_TRUE(raw.connected());
    raw.Send(garbage);
    EXPECT_TRUE(raw.ClosedByServer());
    ++id;
  }
  EXPECT_TRUE(log.WaitFor("client " + std::to_string(id) + " disconnected: the stream did not start with the greeting"));
  EXPECT_EQ(log.Count("the stream did not start with the greeting"), notGreetings.size());
  // A frame that announces 65535 bytes and ends early, then the client goes away.
  {
    RawClient raw(server->port());
    ASSERT_TRUE(Join(raw, ++id));
    ASSERT_TRUE(raw.Send({0xFF, 0xFF, 0x03, 0xE9, 0x00}));
  }
  EXPECT_TRUE(log.WaitFor("client " + std::to_string(id) + " disconnected: closed by the client"));
  RawClient last(server->port());
  ASSERT_TRUE(Join(last, ++id));
  ASSERT_TRUE(last.SendFrame(Encode("{_id = 1001, account = 'liubei', version = 3}")));
  EXPECT_TRUE(Holds(last.ReadFrame(), "msg._id == 2001 and msg.ok == true"));
  EXPECT_EQ(log.Count("script: gone"), static_cast<std::size_t>(cases.size() + 1));
}

TEST_F(GameServerTest, ScriptSendsThatCannotGoOutAreRefusedAndRawFramesPass) {
  ASSERT_TRUE(StartServer());
  RawClient raw(server->port());
  ASSERT_TRUE(Join(raw, 1));
  ASSERT_TRUE(raw.SendFrame(Say("bad sends")));
  EXPECT_TRUE(Says(raw.ReadFrame(), "false false false false false"));
  EXPECT_EQ(log.Count("message 2999 is not in the schema's \"decode\" section"), 1u);
  EXPECT_EQ(log.Count("message 1001 is not in the schema's \"decode\" section"), 1u);
  EXPECT_EQ(log.Count("message not encoded"), 1u);
  EXPECT_EQ(log.Count("the message is not a table"), 1u);
  EXPECT_EQ(log.Count("to client 101: message 2002 not sent"), 1u);
  ASSERT_TRUE(raw.SendFrame(Say("raw")));
  EXPECT_EQ(raw.ReadFrame(), Bytes({0x07, 0xD0, 0xFF}));
}

TEST_F(GameServerTest, StopClosesConnectedClientsAndTellsTheScript) {
  ASSERT_TRUE(StartServer());
  RawClient first(server->port());
  RawClient second(server->port());
  ASSERT_TRUE(Join(first, 1));
  ASSERT_TRUE(Join(second, 2));
  RawClient silent(server->port());  // connected, never greets
  ASSERT_TRUE(silent.connected());
  ASSERT_TRUE(log.WaitFor("client 3 connected from 127.0.0.1:"));
  server->Stop();
  EXPECT_FALSE(server->IsRunning());
  EXPECT_EQ(server->port(), 0);
  EXPECT_TRUE(first.ClosedByServer());
  EXPECT_TRUE(second.ClosedByServer());
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_EQ(log.Count("script: gone"), 2u);
  EXPECT_EQ(log.Count("game server stopped"), 1u);
  server->Stop();
  server->Wait();
}

TEST_F(GameServerTest, StartFailsCleanly) {
  ASSERT_TRUE(StartServer());
  const std::uint16_t taken = server->port();
  struct Case {
    const char* name;
    std::string script, schema, address;
    std::uint16_t port;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"schema does not parse", kScript, "{", "127.0.0.1", 0, "the protocol schema did not load"},
      {"schema section missing", kScript, R"({"struct": {}, "encode": {}})", "127.0.0.1", 0,
       "the protocol schema did not load"},
      {"script syntax", "function (", kSchema, "127.0.0.1", 0, "the server script failed"},
      {"script raises", "error('no')", kSchema, "127.0.0.1", 0, "the server script failed"},
      {"address", kScript, kSchema, "localhost", 0, "is not an IP address"},
      {"port taken", kScript, kSchema, "127.0.0.1", taken, "cannot listen on 127.0.0.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameServerOptions options;
    options.address = c.address;
    options.port = c.port;
    options.schemaJson = c.schema;
    options.scriptText = c.script;
    LogLines lines;
    options.onLog = [&lines](const std::string& line) { lines.Add(line); };
    GameServer failing(std::move(options));
    EXPECT_FALSE(failing.Start());
    EXPECT_FALSE(failing.IsRunning());
    EXPECT_EQ(failing.port(), 0);
    EXPECT_EQ(lines.Count(c.logged), 1u);
    failing.Stop();
  }
  RawClient raw(taken);
  EXPECT_TRUE(Join(raw, 1)) << "the first server is untouched";
}

}  // namespace
}  // namespace kingdoms
