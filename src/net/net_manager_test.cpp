// The network front end to end: a real Lua host whose script defines the callbacks, a real TCP
// server on 127.0.0.1, and the deterministic player driving the frames. The scripts reach the
// network through Native.NetEx and Native.NetManager.
#include "net/net_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/loopback_server.h"
#include "net/net_bindings.h"
#include "net/net_socket.h"
#include "net/protocol_mgr.h"
#include "platform/core/core_test_support.h"
#include "platform/lua/lua_stack_check.h"
#include "scripting/lua_manager.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;
using testing::LoopbackServer;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSchema = R"({
  "struct": {},
  "encode": {"1001": {"name": "string", "n": "uint32"}},
  "decode": {"2001": {"seq": "uint16"}}
})";

// Records every callback; a message whose seq is in raiseAt (or any, with raiseAll) raises
// after being recorded.
constexpr const char* kCallbacks = R"(
  states, seqs, raiseAt, raiseAll = {}, {}, {}, false
  UtilityCSCallLua = {
    OnNetConnectStateChanged = function(state) states[#states + 1] = state end,
    OnNetReceiveNetData = function(msg)
      assert(msg._id == 2001)
      seqs[#seqs + 1] = msg.seq
      if raiseAll or raiseAt[msg.seq] then error("callback failed at " .. msg.seq) end
    end,
  }
)";

Bytes Frame(const Bytes& payload) {
  Bytes frame{static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size() & 0xFF)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// One server message 2001 (or another identifier) with the given seq, framed.
Bytes Message(int seq, int id = 2001) {
  return Frame({static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF),
                static_cast<std::uint8_t>(seq >> 8), static_cast<std::uint8_t>(seq & 0xFF)});
}

Bytes Messages(int first, int last) {
  Bytes all;
  for (int seq = first; seq <= last; ++seq) {
    const Bytes one = Message(seq);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

std::string Sequence(int first, int last) {
  std::string text;
  for (int seq = first; seq <= last; ++seq) text += (text.empty() ? "" : ",") + std::to_string(seq);
  return text;
}

class NetManagerTest : public testing::PlayerTest {
 protected:
  NetManagerTest() {
    LuaManager::SetScriptSurfaces({&RegisterNetBindings});
    // The connection is the process's own; whatever an earlier test left queued is not ours.
    while (NetManager::Instance()->socket().receivedData().Take()) {
    }
    EXPECT_TRUE(ProtocolMgr::instance().Init(kSchema));
    env = LuaManager::Instance()->GetLuaEnv();
    stackCheck_.emplace(env->L());
    Run(kCallbacks);
  }
  void TearDown() override {
    EXPECT_TRUE(stackCheck_->Balanced()) << "stack off by " << stackCheck_->Surplus();
  }

  void Run(const std::string& code) {
    const LuaEnv::RunResult result = env->DoString(code);
    ASSERT_TRUE(result.ok) << code << "\n" << result.error;
  }
  std::string Text(const std::string& expression) {
    Run("__result = tostring(" + expression + ")");
    return env->GetGlobal<std::string>("__result").value_or("<absent>");
  }
  std::string States() { return Text("table.concat(states, ',')"); }
  std::string Seqs() { return Text("table.concat(seqs, ',')"); }
  bool Logged(std::string_view part) const {
    return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
  }

  void Connect(LoopbackServer& server) {
    Run("assert(Native.NetEx.NetInit('127.0.0.1', " + std::to_string(server.port()) + ", 1000, 0))");
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(StepUntil([&] { return Text("#states") == "3"; }));
    ASSERT_EQ(States(), "7,2,3");
    const Bytes greeting = server.Read(NetConst::handshakeText.size());
    ASSERT_EQ(std::string(greeting.begin(), greeting.end()), NetConst::handshakeText);
  }
  // Sends the bytes and waits, without frames, until all of them are in the receive buffer.
  void Push(LoopbackServer& server, const Bytes& bytes) {
    ASSERT_TRUE(server.Send(bytes));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (NetManager::Instance()->socket().reader()->unreadBytes() != bytes.size()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the bytes did not arrive";
      std::this_thread::yield();
    }
  }

  LuaEnv* env = nullptr;

 private:
  std::optional<LuaStackCheck> stackCheck_;
};

TEST_F(NetManagerTest, SendingBeforeTheFirstNetInitLogsAndSendsNothing) {
  if (NetManager::Instance()->socket().writer() != nullptr) GTEST_SKIP() << "this process has connected already";
  Run("sent = Native.NetEx.SendData({_id = 1001, name = 'early', n = 1})");
  EXPECT_EQ(Text("sent"), "false");
  EXPECT_TRUE(Logged("no connection has been set up"));
  EXPECT_TRUE(Logged(">>stack trace:"));
}

TEST_F(NetManagerTest, MessagesOfOneReceiveAreDispatchedInOrderInOneFrame) {
  LoopbackServer server;
  Connect(server);
  Push(server, Messages(1, 3));
  player.Step(0.016);
  EXPECT_EQ(Seqs(), "1,2,3");
}

TEST_F(NetManagerTest, ABurstIsDispatchedFiveMessagesPerFrame) {
  LoopbackServer server;
  Connect(server);
  Push(server, Messages(1, 12));
  std::vector<std::string> perFrame;
  for (int frame = 0; frame < 4; ++frame) {
    player.Step(0.016);
    perFrame.push_back(Seqs());
  }
  EXPECT_THAT(perFrame, ::testing::ElementsAre(Sequence(1, 5), Sequence(1, 10), Sequence(1, 12), Sequence(1, 12)));
}

struct UndispatchableFrame {
  const char* name;
  Bytes frame;
  const char* logged;
};

class NetManagerDropTest : public NetManagerTest, public ::testing::WithParamInterface<UndispatchableFrame> {};

// A frame that cannot be dispatched is dropped between two that decode, in the same frame, with
// its log line; what a failed decode had pushed is gone (the fixture checks the stack).
TEST_P(NetManagerDropTest, TheFrameIsDroppedAndTheMessagesAroundItGoOn) {
  LoopbackServer server;
  Connect(server);
  Bytes bytes = Message(1);
  const Bytes last = Message(2);
  bytes.insert(bytes.end(), GetParam().frame.begin(), GetParam().frame.end());
  bytes.insert(bytes.end(), last.begin(), last.end());
  Push(server, bytes);
  player.Step(0.016);
  EXPECT_TRUE(Logged(GetParam().logged));
  EXPECT_EQ(Seqs(), "1,2");
}

INSTANTIATE_TEST_SUITE_P(
    Frames, NetManagerDropTest,
    ::testing::Values(UndispatchableFrame{"UnknownIdentifier", Message(9, 2999), "stoc can not find protocol Id:2999"},
                      // 2001 with one byte of its uint16
                      UndispatchableFrame{"PayloadShorterThanItsLayout", Frame({0x07, 0xD1, 0x00}),
                                          "stoc protocol Id:2001 dropped"}),
    [](const ::testing::TestParamInfo<UndispatchableFrame>& frame) { return std::string(frame.param.name); });

// The messages of a frame are dispatched together, yet each finds the callback by its path when
// its turn comes: one that the callback before it put in place.
TEST_F(NetManagerTest, EachMessageOfAFrameReachesTheCallbackInPlaceAtItsTurn) {
  LoopbackServer server;
  Connect(server);
  Run("local first = UtilityCSCallLua.OnNetReceiveNetData\n"
      "UtilityCSCallLua.OnNetReceiveNetData = function(msg)\n"
      "  first(msg)\n"
      "  UtilityCSCallLua.OnNetReceiveNetData = function(m) seqs[#seqs + 1] = 'new' .. m.seq end\n"
      "end");
  Push(server, Messages(1, 3));
  player.Step(0.016);
  EXPECT_EQ(Seqs(), "1,new2,new3");
}

TEST_F(NetManagerTest, ALuaErrorEndsTheFramesDispatchingAndTheRestFollowsNextFrame) {
  LoopbackServer server;
  Connect(server);
  Run("raiseAt[2] = true");
  Push(server, Messages(1, 4));
  player.Step(0.016);
  EXPECT_EQ(Seqs(), "1,2") << "message 2 reached Lua and raised; it is not retried";
  EXPECT_TRUE(Logged("callback failed at 2"));
  player.Step(0.016);
  EXPECT_EQ(Seqs(), "1,2,3,4");
}

// A callback that always raises lets one message through per frame while five are cut: from the
// thirteenth frame on the queue is full, says so, and the frames wait in the receive buffer;
// none is lost or reordered.
TEST_F(NetManagerTest, AFullQueueLosesNothing) {
  LoopbackServer server;
  Connect(server);
  Run("raiseAll = true");
  Push(server, Messages(1, 100));
  ASSERT_TRUE(StepUntil([&] { return Text("#seqs") == "100"; }));
  EXPECT_EQ(Seqs(), Sequence(1, 100));
  EXPECT_TRUE(Logged("NetDataPanel has full"));
}

TEST_F(NetManagerTest, SendDataSendsOnlyWhatEncodes) {
  LoopbackServer server;
  Connect(server);
  Run(R"(
    results = {
      Native.NetEx.SendData({_id = 4242, name = "x", n = 1}),
      Native.NetEx.SendData({name = "x", n = 1}),
      Native.NetEx.SendData(nil),
      Native.NetEx.SendData("text"),
      Native.NetEx.SendData({_id = 1001, name = "ok", n = 7}),
    })");
  EXPECT_EQ(Text("table.concat({tostring(results[1]), tostring(results[2]), tostring(results[3]), "
                 "tostring(results[4]), tostring(results[5])}, ',')"),
            "false,false,false,false,true");
  EXPECT_TRUE(Logged("ctos can not find protocol Id:4242"));
  const auto withTrace = [&](std::string_view part) {
    return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
      return e.find(part) != std::string::npos && e.find(">>stack trace:") != std::string::npos;
    });
  };
  EXPECT_TRUE(withTrace("_id")) << "a table without _id";
  EXPECT_TRUE(withTrace("message is not a table (nil)"));
  EXPECT_TRUE(withTrace("message is not a table"));
  // Had any refused message gone out, it would come before this frame.
  const Bytes expected = Frame({0x03, 0xE9, 0x00, 0x02, 'o', 'k', 0x00, 0x00, 0x00, 0x07});
  EXPECT_EQ(server.Read(expected.size()), expected);
}

TEST_F(NetManagerTest, TheManagersByteSurface) {
  LoopbackServer server;
  Connect(server);
  Run(R"(
    local manager = Native.NetManager.Instance
    bytes = manager:GetBytesByLuaTable({_id = 1001, name = "ab", n = 258})
    refused = manager:GetBytesByLuaTable({_id = 4242})
    assert(manager:WriteBytes(bytes:sub(1, 10)))
  )");
  EXPECT_EQ(Text("#bytes"), "2048");
  EXPECT_EQ(Text("bytes:sub(11) == string.rep('\\0', 2038)"), "true") << "zeros after the payload";
  EXPECT_EQ(Text("refused"), "nil");
  const Bytes expected = Frame({0x03, 0xE9, 0x00, 0x02, 'a', 'b', 0x00, 0x00, 0x01, 0x02});
  EXPECT_EQ(server.Read(expected.size()), expected);
}

TEST_F(NetManagerTest, ClosingReportsSixAndDisablingReportsFive) {
  LoopbackServer server;
  Connect(server);
  Run("Native.NetEx.CloseConnect()");
  EXPECT_EQ(States(), "7,2,3,6");
  EXPECT_TRUE(server.PeerCloses());

  LoopbackServer second;
  Run("assert(Native.NetEx.NetInitByUrl('localhost', " + std::to_string(second.port()) + ", 1000, 0))");
  ASSERT_TRUE(second.Accept());
  ASSERT_TRUE(StepUntil([&] { return Text("states[#states]") == "3"; }));
  Run("Native.NetManager.Instance.enabled = false");
  EXPECT_EQ(States(), "7,2,3,6,7,2,3,5");
  EXPECT_TRUE(second.PeerCloses());
}

// Every frame received before the server closed reaches Lua before the Disconnect, even when the
// game reconnects the moment it hears of it.
TEST_F(NetManagerTest, FramesReceivedBeforeADisconnectAreDeliveredBeforeIt) {
  LoopbackServer server;
  Connect(server);
  LoopbackServer next;
  Run(R"(
    journal = {}
    local receive = UtilityCSCallLua.OnNetReceiveNetData
    UtilityCSCallLua.OnNetReceiveNetData = function(msg) journal[#journal + 1] = msg.seq; receive(msg) end
    UtilityCSCallLua.OnNetConnectStateChanged = function(state)
      journal[#journal + 1] = "s" .. state
      if state == 1 then Native.NetEx.NetInit('127.0.0.1', )" + std::to_string(next.port()) + R"(, 1000, 0) end
    end
  )");
  ASSERT_TRUE(server.Send(Messages(1, 12)));
  server.CloseClient();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (NetManager::Instance()->socket().connectState() != ConnectState::Disconnect) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the server's close was not noticed";
    std::this_thread::yield();
  }
  ASSERT_TRUE(StepUntil([&] { return Text("#journal >= 15") == "true"; }));
  EXPECT_EQ(Text("table.concat(journal, ',', 1, 15)"), Sequence(1, 12) + ",s1,s7,s2");
}

// A connection replaced before its frames were cut still delivers them, before the new one's.
TEST_F(NetManagerTest, FramesOfAReplacedConnectionAreStillDelivered) {
  LoopbackServer first;
  Connect(first);
  Push(first, Messages(1, 7));
  LoopbackServer second;
  Run("assert(Native.NetEx.NetInit('127.0.0.1', " + std::to_string(second.port()) + ", 1000, 0))");
  ASSERT_TRUE(second.Accept());
  ASSERT_TRUE(StepUntil([&] { return Text("states[#states]") == "3" && Text("#seqs") == "7"; }));
  ASSERT_TRUE(second.Send(Messages(8, 9)));
  ASSERT_TRUE(StepUntil([&] { return Text("#seqs") == "9"; }));
  EXPECT_EQ(Seqs(), Sequence(1, 9));
  EXPECT_EQ(States(), "7,2,3,7,2,3");
}

// The caller's errors are joined to the stack trace directly: message, ">>stack trace:", trace.
TEST_F(NetManagerTest, ASendErrorIsFollowedDirectlyByTheStackTrace) {
  LoopbackServer server;
  Connect(server);
  Run("Native.NetEx.SendData({name = 'x', n = 1})");
  const auto line = std::find_if(errors.begin(), errors.end(),
                                 [](const std::string& e) { return e.find(">>stack trace:") != std::string::npos; });
  ASSERT_NE(line, errors.end());
  const std::string after = line->substr(line->find(">>stack trace:") + 14);
  EXPECT_FALSE(after.starts_with("\r\n")) << after;
  EXPECT_THAT(after, HasSubstr("NetManager")) << "the trace follows at once";
}

}  // namespace
}  // namespace kingdoms
