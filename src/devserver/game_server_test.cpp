/*
 * Checks GameServer from the outside, over loopback sockets: by the frames a client gets back, the
 * lines the server logs and whether the connection closes. A test starts the server with a Lua
 * script, connects clients and sends frames made by the client's own codec; the script's answers
 * return on the same sockets and are decoded and tested as Lua expressions. Client ids count up
 * from 1 in the order of connection, so the expected texts and log lines depend on that order.
 */
#include "devserver/game_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devserver/game_server_test_support.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;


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
  // The first send holds the greeting, the two length bytes and three bytes of the login; the rest
  // follows only after the welcome is read, so the server must keep the partial frame. The high
  // length byte is a fixed 0, which holds while the login is shorter than 256 bytes.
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
  // The script cancels the same timer twice: the first call gives true, the second false. That
  // timer was due at 0.01 s and the other at 0.05 s, so if it still ran, its text would arrive
  // before "later".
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
  // Seeing the socket closed does not prove that OnDisconnect has run, so this waits before the
  // exact counts are taken.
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
  // The second client is read first although "one" was sent earlier, so an answer on the wrong
  // socket would show up at once. Within one client the order is kept, "one" before "three".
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
  // The first two bytes are the id, high byte first: 03 E7 is 999, 07 D1 is 2001, which the schema
  // has only for the way to the client, and 03 E9 is 1001. In the short payload the account is
  // announced as 9 bytes and one follows.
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
    // The result is ignored, since the server may close before it has taken all 70000 bytes.
    raw.Send(garbage);
    EXPECT_TRUE(raw.ClosedByServer());
    // The server numbers these connections too, though the script is not told of them, so the
    // expected id must keep up.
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
  // Seven in all: the six case clients and the one cut off in mid-frame. The three that never
  // greeted are not reported to the script, and `last` is still connected.
  EXPECT_EQ(log.Count("script: gone"), static_cast<std::size_t>(cases.size() + 1));
}

TEST_F(GameServerTest, ScriptSendsThatCannotGoOutAreRefusedAndRawFramesPass) {
  ASSERT_TRUE(StartServer());
  RawClient raw(server->port());
  ASSERT_TRUE(Join(raw, 1));
  ASSERT_TRUE(raw.SendFrame(Say("bad sends")));
  // In order: an id the schema lacks, a string for an int32, an id of the other direction, a
  // number in place of a table, and client 101, who is not connected. Send returns false and does
  // not raise, so the script gets to report all five.
  EXPECT_TRUE(Says(raw.ReadFrame(), "false false false false false"));
  EXPECT_EQ(log.Count("message 2999 is not in the schema's \"decode\" section"), 1u);
  EXPECT_EQ(log.Count("message 1001 is not in the schema's \"decode\" section"), 1u);
  EXPECT_EQ(log.Count("message not encoded"), 1u);
  EXPECT_EQ(log.Count("the message is not a table"), 1u);
  EXPECT_EQ(log.Count("to client 101: message 2002 not sent"), 1u);
  ASSERT_TRUE(raw.SendFrame(Say("raw")));
  // 07 D0 is id 2000, which the schema lacks: SendRaw passes it on where Send would refuse it. The
  // bytes are compared directly, without the codec.
  EXPECT_EQ(raw.ReadFrame(), Bytes({0x07, 0xD0, 0xFF}));
}

// The client writes "float" list elements as 8 bytes and reads them as 4 (net/protocol_reader.h);
// the server turns both round, so a list crosses the wire whole in each direction.
TEST_F(GameServerTest, FloatListsCrossTheWireAsTheClientWritesAndReadsThem) {
  const std::string schema = R"({
    "struct": {"Path": {"xs": ["float"], "at": "float"}},
    "encode": {"10": {"path": "Path", "ys": ["float"]}},
    "decode": {"20": {"path": "Path", "ys": ["float"], "seen": "string"}}
  })";
  const std::string script = R"(
    function OnMessage(c, msg)
      local seen = table.concat(msg.path.xs, " ") .. " " .. table.concat(msg.ys, " ")
      Server:Send(c, {_id = 20, path = {xs = {1.5, 2.5}, at = msg.path.at}, ys = {-3.25}, seen = seen})
    end)";
  // Replaces the schema loaded by the fixture's constructor; Encode and Holds use this codec, and
  // it must agree with the server's.
  ASSERT_TRUE(client.Init(schema));
  ASSERT_TRUE(StartServer(script, schema));
  RawClient raw(server->port());
  ASSERT_TRUE(raw.connected() && raw.Greet());
  // 0.1 has no exact 32-bit form, so finding "0.1" in `seen` shows that the list elements kept 64
  // bits on the way up. The lists sent back hold 1.5, 2.5 and -3.25, which fit 32 bits exactly, so
  // they can be compared with ==.
  ASSERT_TRUE(raw.SendFrame(Encode("{_id = 10, path = {xs = {0.1, 2.5}, at = 0.1}, ys = {7.75}}")));
  EXPECT_TRUE(Holds(raw.ReadFrame(),
                    "msg._id == 20 and msg.path.xs[1] == 1.5 and msg.path.xs[2] == 2.5 and #msg.path.xs == 2 and "
                    "msg.path.at == 0.1 and msg.ys[1] == -3.25 and msg.seen == '0.1 2.5 7.75'"));
}

TEST_F(GameServerTest, StopClosesConnectedClientsAndTellsTheScript) {
  ASSERT_TRUE(StartServer());
  RawClient first(server->port());
  RawClient second(server->port());
  ASSERT_TRUE(Join(first, 1));
  ASSERT_TRUE(Join(second, 2));
  RawClient silent(server->port());  // connected, never greets
  ASSERT_TRUE(silent.connected());
  // A connect can succeed in the kernel before the server has accepted it, so the log line is
  // awaited; otherwise Stop could come before the server knows this client.
  ASSERT_TRUE(log.WaitFor("client 3 connected from 127.0.0.1:"));
  server->Stop();
  EXPECT_FALSE(server->IsRunning());
  EXPECT_EQ(server->port(), 0);
  EXPECT_TRUE(first.ClosedByServer());
  EXPECT_TRUE(second.ClosedByServer());
  EXPECT_TRUE(silent.ClosedByServer());
  // Two, not three: the silent client never greeted, so the script gets no OnDisconnect for it.
  EXPECT_EQ(log.Count("script: gone"), 2u);
  EXPECT_EQ(log.Count("game server stopped"), 1u);
  // A second Stop, and Wait on a stopped server, must return and not block.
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
      {"schema nested 20000 levels", kScript,
       R"({"struct": {}, "decode": {}, "encode": {"1": )" + std::string(20000, '[') + std::string(20000, ']') + "}}",
       "127.0.0.1", 0, "the protocol schema did not load"},
      {"script syntax", "function (", kSchema, "127.0.0.1", 0, "the server script failed"},
      {"endless main chunk", "while true do end", kSchema, "127.0.0.1", 0, "ran longer than the limit"},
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
    // A log of its own keeps the first server's lines out of the count. It is declared before
    // `failing` so that it outlives it, as onLog holds a reference to it.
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
