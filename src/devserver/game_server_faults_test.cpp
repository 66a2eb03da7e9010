// The game server against scripts and clients that misbehave: endless callbacks, stalled and
// slow clients, bursts larger than the unread limit, sends to clients that have gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "devserver/client_connection.h"
#include "devserver/game_server.h"
#include "devserver/game_server_test_support.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The text of a message picks the fault; other texts are echoed, which gives the tests a sync
// point. A burst frame repeats the bytes 7 and 210, so it starts with id 2002 (7 * 256 + 210) and
// is 60000 bytes long. The count rounds down: "burst 6" sends 6291456 // 60000 = 104 frames.
constexpr const char* kFaultScript = R"(
function OnConnect(c)
  Server:Send(c, {_id = 2002, text = "welcome " .. c})
end
local function burst(c, bytes)
  local frame = string.rep("\7\210", 30000)
  for i = 1, bytes // #frame do Server:SendRaw(c, frame) end
end
function OnMessage(c, msg)
  local text = msg.text
  if text == "loop" then
    Server:Log("looping")
    while true do end
  elseif text == "loop in pcall" then
    while true do pcall(function() while true do end end) end
  elseif text == "error" then
    local function inner() error("the script failed on purpose") end
    inner()
  elseif text == "bad field" then
    Server:Send(c, {_id = 2003, n = "x"})
  elseif text:match("^burst %d+$") then
    burst(c, tonumber(text:match("%d+")) * 1024 * 1024)
    Server:Send(c, {_id = 2002, text = "burst done"})
  elseif text == "flood after close" then
    Server:Close(c)
    for i = 1, 100 do Server:Send(c, {_id = 2002, text = "x"}) end
    Server:After(0, function() Server:Send(c, {_id = 2002, text = "y"}) end)
  else
    Server:Send(c, {_id = 2002, text = "echo " .. text})
  end
end
)";

class GameServerFaultsTest : public GameServerTest {
 protected:
  // The defaults end an endless callback soon but leave clients a long idle time, so a test of one
  // limit does not trip the other.
  bool Start(std::chrono::milliseconds timeLimit = std::chrono::milliseconds(100),
             std::chrono::milliseconds idle = std::chrono::seconds(10)) {
    GameServerOptions options = Options(kFaultScript);
    options.scriptTimeLimit = timeLimit;
    options.idleTimeout = idle;
    return StartServer(std::move(options));
  }
  // The one logged line that contains `part`.
  std::string LineWith(const std::string& part) {
    std::string found;
    // ForEach holds the log's mutex while this runs, so the lambda must not call back into `log`.
    // A later match overwrites an earlier one; with no match the result is empty and the HasSubstr
    // checks on it fail.
    log.ForEach([&](const std::string& line) {
      if (line.find(part) != std::string::npos) found = line;
    });
    return found;
  }
};

TEST_F(GameServerFaultsTest, EndlessCallbacksAreEndedAndTheServerGoesOn) {
  ASSERT_TRUE(Start());
  // In the second case the script catches errors and loops again, so an ordinary Lua error raised
  // at the limit would be swallowed by pcall; the callback must end all the same.
  for (const char* endless : {"loop", "loop in pcall"}) {
    SCOPED_TRACE(endless);
    RawClient stuck(server->port());
    RawClient other(server->port());
    ASSERT_TRUE(stuck.connected() && stuck.Greet());
    ASSERT_TRUE(stuck.ReadFrame());
    ASSERT_TRUE(other.connected() && other.Greet());
    ASSERT_TRUE(stuck.SendFrame(Say(endless)));
    EXPECT_TRUE(other.ReadFrame()) << "the welcome of the other client comes after the endless callback";
    ASSERT_TRUE(other.SendFrame(Say("still served")));
    EXPECT_TRUE(Says(other.ReadFrame(), "echo still served"));
    ASSERT_TRUE(stuck.SendFrame(Say("after")));
    EXPECT_TRUE(Says(stuck.ReadFrame(), "echo after")) << "the client whose callback overran stays connected";
  }
  EXPECT_EQ(log.Count("script error in OnMessage for client 1: "), 1u);
  // Ids go on counting across the rounds: the first used 1 and 2, so the stuck client of the
  // second is 3. The limit of 100 ms is printed as 0.1 s.
  EXPECT_THAT(LineWith("script error in OnMessage for client 3: "),
              HasSubstr("the script ran longer than the limit of 0.1 s and was ended"));
}

TEST_F(GameServerFaultsTest, StopEndsACallbackThatWouldRunForAMinute) {
  // The limit is far above the 30 s allowed below, so a return within that time shows that Stop
  // ended the callback, not the limit.
  ASSERT_TRUE(Start(std::chrono::seconds(60)));
  RawClient stuck(server->port());
  ASSERT_TRUE(stuck.connected() && stuck.Greet());
  ASSERT_TRUE(stuck.ReadFrame());
  ASSERT_TRUE(stuck.SendFrame(Say("loop")));
  // The script logs this just before it enters the loop. Without the wait, Stop could come before
  // the callback has begun and the test would prove nothing.
  ASSERT_TRUE(log.WaitFor("script: looping"));
  const auto started = Clock::now();
  server->Stop();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
  EXPECT_FALSE(server->IsRunning());
  EXPECT_THAT(LineWith("script error in OnMessage for client 1"), HasSubstr("the server is stopping"));
  EXPECT_EQ(log.Count("game server stopped"), 1u);
  EXPECT_TRUE(stuck.ClosedByServer());
}

TEST_F(GameServerFaultsTest, ScriptErrorsAreOneLineWithTheScriptsTraceback) {
  ASSERT_TRUE(Start());
  RawClient raw(server->port());
  ASSERT_TRUE(Join(raw, 1));
  ASSERT_TRUE(raw.SendFrame(Say("error")));
  ASSERT_TRUE(raw.SendFrame(Say("bad field")));
  // Neither failing message gets an answer, so the first frame read must be this echo; it also
  // shows that both were handled before the log is searched.
  ASSERT_TRUE(raw.SendFrame(Say("sync")));
  ASSERT_TRUE(Says(raw.ReadFrame(), "echo sync"));
  const std::string error = LineWith("script error in OnMessage for client 1");
  EXPECT_THAT(error, HasSubstr("the script failed on purpose (traceback: [C]: in function 'error' <- "));
  EXPECT_THAT(error, HasSubstr("in function 'OnMessage'"));
  const std::string badField = LineWith("Server:Send to client 1");
  EXPECT_THAT(badField, HasSubstr("message not encoded: message 2003, field 'n' (int32): integer expected, got string"));
  EXPECT_THAT(badField, HasSubstr("traceback: [string \"test_server\"]:"));
  // Lua's own traceback spans several lines; here its levels are joined with " <- " so that one
  // error stays one log line.
  for (const std::string& line : {error, badField}) EXPECT_THAT(line, Not(HasSubstr("\n")));
}

TEST_F(GameServerFaultsTest, SendsToAGoneClientAreLoggedOnce) {
  ASSERT_TRUE(Start());
  RawClient raw(server->port());
  ASSERT_TRUE(Join(raw, 1));
  ASSERT_TRUE(raw.SendFrame(Say("flood after close")));
  EXPECT_TRUE(raw.ClosedByServer());
  RawClient later(server->port());
  ASSERT_TRUE(Join(later, 2));  // after the timer's send
  ASSERT_TRUE(later.SendFrame(Say("sync")));
  ASSERT_TRUE(Says(later.ReadFrame(), "echo sync"));
  // The script tries 101 sends after Close, 100 in the loop and one from a timer, yet a single
  // line is expected.
  EXPECT_EQ(log.Count("to client 1: message 2002 not sent, the client is not connected"), 1u);
}

TEST_F(GameServerFaultsTest, MessagesAreLoggedOnlyWhenAskedFor) {
  GameServerOptions options = Options(kFaultScript);
  options.logMessages = false;
  ASSERT_TRUE(StartServer(std::move(options)));
  RawClient raw(server->port());
  ASSERT_TRUE(Join(raw, 1));
  ASSERT_TRUE(raw.SendFrame(Say("ping")));
  ASSERT_TRUE(Says(raw.ReadFrame(), "echo ping"));
  EXPECT_EQ(log.Count("client 1 greeted"), 1u);
  EXPECT_EQ(log.Count("sent message"), 0u);
  EXPECT_EQ(log.Count("to client 1: message"), 0u);
}

// The stall cases share one server with a short idle time; a greeted client that simply waits
// between frames is never a stall.
TEST_F(GameServerFaultsTest, StalledClientsAreClosedAfterTheIdleTime) {
  ASSERT_TRUE(Start(std::chrono::milliseconds(100), std::chrono::milliseconds(300)));
  // This client sits idle through four cases of about 0.3 s each, well past the idle time, and
  // must still be served at the end.
  RawClient waiting(server->port());
  ASSERT_TRUE(Join(waiting, 1));
  struct Case {
    const char* name;
    Bytes sent;
    bool greet;
  };
  const std::vector<Case> cases = {
      {"no greeting at all", {}, false},
      {"half a greeting", {'h', 'a', 'n', 'd'}, false},
      {"half a frame", {0x00, 0x10, 0x03, 0xED}, true},
      {"a length byte only", {0x00}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient raw(server->port());
    ASSERT_TRUE(raw.connected());
    if (c.greet) {
      // The welcome must be read first: ClosedByServer wants the end of the stream and returns
      // false if a byte is still waiting.
      ASSERT_TRUE(raw.Greet() && raw.ReadFrame());
    }
    if (!c.sent.empty()) {
      ASSERT_TRUE(raw.Send(c.sent));
    }
    EXPECT_TRUE(raw.ClosedByServer());
  }
  EXPECT_TRUE(log.WaitForCount("no greeting or frame completed in 0.3 s", cases.size()));
  // Trickling a frame byte by byte is no progress: only a completed frame is.
  {
    RawClient trickle(server->port());
    ASSERT_TRUE(trickle.Greet() && trickle.ReadFrame());
    const auto started = Clock::now();
    bool closed = false;
    // 40 bytes sent 25 ms apart take about 1 s, over three times the idle time. The first two, FF
    // FF, are the length 65535.
    for (int i = 0; i < 40 && !closed; ++i) {
      closed = !trickle.Send({0xFF});  // a frame of 65535 bytes would take half an hour
      if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      // A send can still succeed just after the other end has closed, so the log is watched too.
      // The four cases above account for four such lines; a fifth belongs to this client.
      closed = closed || log.Count("no greeting or frame completed") > cases.size();
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  }
  ASSERT_TRUE(waiting.SendFrame(Say("still here")));
  EXPECT_TRUE(Says(waiting.ReadFrame(), "echo still here"));
}

TEST_F(GameServerFaultsTest, ABurstBeyondTheUnreadLimitReachesAClientThatReads) {
  ASSERT_TRUE(Start(std::chrono::seconds(10), std::chrono::milliseconds(500)));
  RawClient reader(server->port());
  ASSERT_TRUE(Join(reader, 1));
  ASSERT_TRUE(reader.SendFrame(Say("burst 6")));
  // The loop adds up the 60000-byte frames and stops at the first of another size, which stays in
  // `frame` for the check below. All 104 frames make 6240000 bytes.
  std::size_t bytes = 0;
  std::optional<Bytes> frame;
  while ((frame = reader.ReadFrame()) && frame->size() == 60000) bytes += frame->size();
  EXPECT_GT(bytes, ClientConnection::kMaxUnreadBytes);
  EXPECT_TRUE(Says(frame, "burst done"));
  ASSERT_TRUE(reader.SendFrame(Say("ping")));
  EXPECT_TRUE(Says(reader.ReadFrame(), "echo ping"));
}

TEST_F(GameServerFaultsTest, ClientsThatLeaveTooMuchUnreadAreClosed) {
  ASSERT_TRUE(Start(std::chrono::seconds(10), std::chrono::milliseconds(300)));
  // "burst 16" sends up to 279 frames, 16740000 bytes: over 4 MiB but well under 64 MiB, so the
  // idle time has to close the client. "burst 70" asks for 1223 frames, 73380000 bytes, about 6
  // MiB above the 64 MiB limit to allow for what the kernel takes.
  struct Case {
    const char* burst;
    const char* logged;
  };
  // The kernel holds a few MiB of what the client does not read; the rest waits in the server.
  const Case cases[] = {
      {"burst 16", "more than 4 MiB left unread, no frame taken in 0.3 s"},
      {"burst 70", "more than 64 MiB waiting to be sent"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.burst);
    RawClient idle(server->port(), 4096);  // reads the welcome, then nothing
    ASSERT_TRUE(Join(idle, ++id));
    ASSERT_TRUE(idle.SendFrame(Say(c.burst)));
    EXPECT_TRUE(log.WaitFor(c.logged));
  }
}

}  // namespace
}  // namespace kingdoms
