/*
 * Drives a NetSocket, and in places a bare SocketRead or SocketWrite, over real TCP connections to
 * loopback servers inside the test process. The test thread plays the main thread: each frame it
 * steps runs Update, which delivers queued states and cuts frames, while the socket's network
 * thread moves bytes in the background. Because the two run independently, a test first polls for
 * the network event it needs and only then steps an exact number of frames. States are compared as
 * numbers: 7 is ConnectInit, 2 Connecting, 3 Connected, 1 Disconnect, 4 ConnectTimeout and 6
 * ConnectCloseBySelf.
 */
#include "net/net_socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/loopback_server.h"
#include "platform/core/core_test_support.h"
#include "platform/device/log_capture.h"
#include "platform/device/platform_log.h"
#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LoopbackServer;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr double kLongAttempt = 1000;  // seconds of game time: no time-out unless a test steps there

// Builds the wire form of one frame: a two-byte length, high byte first, then the payload. The
// length does not count its own two bytes, so a 3-byte payload gives 00 03 and five bytes in all.
// The payload must not exceed 65535 bytes, the most the length field can hold.
Bytes Frame(const Bytes& payload) {
  Bytes frame{static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size() & 0xFF)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Reads the thread count of this process from the Linux proc file system. The eight characters of
// the label are cut off and stoi skips the blanks before the number; the result is -1 when no such
// line is found.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// A stand-in owner for sides made outside a connection.
struct RecordedEvents final : ConnectionEvents {
  void ReportState(std::uint64_t, ConnectState pState) override { states.push_back(static_cast<int>(pState)); }
  void ReportFailure(std::uint64_t) override { ++failures; }
  std::vector<int> states;
  int failures = 0;
};

// A connection driven by the deterministic player: every frame starts with NetSocket::Update.
class NetSocketTest : public testing::PlayerTest {
 protected:
  // The hook makes Update the start of each stepped frame, so no test calls it directly. The
  // listener is set before any Init and therefore records the states from the first ConnectInit
  // on.
  NetSocketTest() {
    player.AddPhaseHook(Player::Phase::FrameStart, [this] { net.Update(); });
    net.SetStateListener([this](ConnectState state) { states.push_back(static_cast<int>(state)); });
  }

  // Polls a network event with a deadline; frames of zero game time keep the connection driven
  // without advancing any connect time-out.
  bool StepUntil(const std::function<bool()>& done, std::chrono::seconds wait = std::chrono::seconds(10)) {
    // The deadline runs on real time because the frames here carry no game time. The condition is
    // checked before each step, so one that already holds costs no frame.
    const auto deadline = Clock::now() + wait;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      player.Step(0);
      std::this_thread::yield();
    }
    return true;
  }
  // Polls without frames, for bytes to arrive in the receive buffer.
  bool WaitUnread(std::size_t bytes) {
    // An Update would cut complete frames out of the buffer and the exact count might never be
    // seen. The network thread keeps receiving without frames, so waiting alone is enough.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (net.reader()->unreadBytes() != bytes) {
      if (Clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // Brings the connection to Connected and consumes the greeting on the server's side, so that a
  // later server read starts at the first frame. Expects a fixture whose state list is still
  // empty.
  void Connect(LoopbackServer& server) {
    ASSERT_TRUE(net.Init("127.0.0.1", server.port(), kLongAttempt, 0));
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(StepUntil([this] { return states.size() >= 3; }));
    ASSERT_THAT(states, ElementsAre(7, 2, 3));
    const Bytes greeting = server.Read(NetConst::handshakeText.size());
    ASSERT_EQ(std::string(greeting.begin(), greeting.end()), NetConst::handshakeText);
  }

  std::vector<Bytes> TakeAll() {
    std::vector<Bytes> payloads;
    while (auto payload = net.receivedData().Take()) payloads.push_back(std::move(*payload));
    return payloads;
  }

  // Declared before the socket and so destroyed after it: the listener writes into this list for
  // as long as the socket exists.
  std::vector<int> states;
  NetSocket net;
};

TEST_F(NetSocketTest, ConnectsAndSendsTheGreetingBeforeAnyFrame) {
  LoopbackServer server;
  ASSERT_TRUE(net.Init("127.0.0.1", server.port(), kLongAttempt, 0));
  EXPECT_THAT(states, ElementsAre(7, 2)) << "reported at once, in this order";
  // These 15 bytes travel as 17 with the length in front. Together with the 23 bytes of the
  // greeting they make the 40 bytes read below.
  const Bytes payload = {0x03, 0xE9, 0x00, 0x03, 0x61, 0x62, 0x63, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x02};
  ASSERT_TRUE(net.WriteBytes(payload, static_cast<int>(payload.size()))) << "queued while connecting";
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 3; }));
  EXPECT_THAT(states, ElementsAre(7, 2, 3));
  EXPECT_TRUE(net.connected());
  const Bytes wire = server.Read(23 + 17);
  const Bytes expected = Concat({Bytes(NetConst::handshakeText.begin(), NetConst::handshakeText.end()), Frame(payload)});
  EXPECT_EQ(wire, expected);
}

TEST_F(NetSocketTest, RefusedConnectGivesDisconnectAndNothingMore) {
  // The inner scope opens a server only to learn a port number, then closes it again. Nobody
  // listens on that port afterwards, so the connect is refused instead of staying pending.
  int port = 0;
  {
    LoopbackServer closed;
    port = closed.port();
  }
  ASSERT_TRUE(net.Init("127.0.0.1", port, kLongAttempt, 0));
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 3; }));
  // Half a second of further game time shows that a refused connect is neither repeated nor
  // reported again.
  player.StepFrames(5, 0.1);
  EXPECT_THAT(states, ElementsAre(7, 2, 1));
  EXPECT_FALSE(net.connected());
}

TEST_F(NetSocketTest, SilentServerTimesOutAndEveryLateCompletionIsIgnored) {
  LoopbackServer server(0);
  testing::RawClient filler(server.port());  // fills the accept queue: later connects stay pending
  ASSERT_TRUE(filler.connected());
  ASSERT_TRUE(net.Init("127.0.0.1", server.port(), 1.0, 0));
  // The connect starts on the network thread, some time after the state is reported. Waiting for
  // it before game time advances makes sure that each timed-out attempt really had a connect
  // pending, which the count of ignored completions below relies on.
  auto started = [this](int count) {
    return StepUntil([this, count] { return net.connecter()->startedConnects() == count; });
  };
  ASSERT_TRUE(started(1));
  player.StepFrames(3, 0.25);  // game time per frame is capped at 1/3 s; 0.25 s steps stay exact
  EXPECT_THAT(states, ElementsAre(7, 2));
  // The fourth quarter second brings the sum to exactly 1.0, the limit of the attempt: reaching
  // the limit is enough, it need not be passed. After 0.75 s nothing had been reported.
  player.Step(0.25);
  EXPECT_THAT(states, ElementsAre(7, 2, 4, 2));
  ASSERT_TRUE(started(2));
  // The time-out starts from zero for each attempt, so it takes four more steps, not one, to end
  // the second.
  player.StepFrames(4, 0.25);
  EXPECT_THAT(states, ElementsAre(7, 2, 4, 2, 4, 2));
  ASSERT_TRUE(started(3));
  // Each ended attempt's socket was closed; its connect completes with an error that is ignored.
  ASSERT_TRUE(StepUntil([this] { return net.connecter()->ignoredCompletions() == 2; }));
  EXPECT_THAT(states, ElementsAre(7, 2, 4, 2, 4, 2));
  // Once the queue has room, the attempt that replaced them completes normally.
  ASSERT_TRUE(server.Accept());
  // The longer wait allows for TCP, which repeats an unanswered connection request only after
  // growing pauses. The frames meanwhile add no game time, so the third attempt cannot time out.
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 7; }, std::chrono::seconds(20)));
  EXPECT_THAT(states, ElementsAre(7, 2, 4, 2, 4, 2, 3));
}

TEST_F(NetSocketTest, CloseBySelfReportsOnceAndClosesTheSocket) {
  LoopbackServer server;
  Connect(server);
  net.Close(true);
  // The second call sets the state that is already current, which reports nothing; the list below
  // therefore holds a single 6.
  net.Close(true);
  player.StepFrames(3, 0.1);
  EXPECT_THAT(states, ElementsAre(7, 2, 3, 6));
  EXPECT_FALSE(net.connected());
  EXPECT_TRUE(server.PeerCloses());
  EXPECT_FALSE(net.WriteBytes(Bytes(10), 11));
}

TEST_F(NetSocketTest, ServerCloseGivesDisconnect) {
  LoopbackServer server;
  Connect(server);
  server.CloseClient();
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 4; }));
  player.StepFrames(3, 0.1);
  EXPECT_THAT(states, ElementsAre(7, 2, 3, 1));
  EXPECT_FALSE(net.connected());
}

TEST_F(NetSocketTest, AResetConnectionLogsTheReadErrorAndGivesDisconnect) {
  LoopbackServer server;
  Connect(server);
  // With a receive outstanding, the reset ends that receive with an error, which is the path under
  // test. Clearing the log afterwards ensures that the line found below comes from this reset.
  ASSERT_TRUE(StepUntil([this] { return net.reader()->receiveInFlight(); }));
  SystemLog::Clear();
  server.ResetClient();
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 4; }));
  EXPECT_THAT(states, ElementsAre(7, 2, 3, 1));
  // Logged on the network thread, where only the system log hears it.
  EXPECT_THAT(SystemLog::RecentLines(), ::testing::Contains(HasSubstr("read error:Connection reset by peer")));
}

// A disconnect that the old connection reported and no Update has handled yet belongs to that
// connection: it must not tear down the next one.
TEST_F(NetSocketTest, AStaleDisconnectDoesNotTearDownTheNextConnection) {
  LoopbackServer first;
  Connect(first);
  first.CloseClient();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // No frame may run in this loop: an Update would handle the disconnect, and nothing stale would
  // be left for the next Init. connectState() shows the change without one.
  while (net.connectState() != ConnectState::Disconnect) {
    ASSERT_LT(Clock::now(), deadline) << "the server's close was not noticed";
    std::this_thread::yield();
  }
  net.Close(false);

  LoopbackServer second;
  // Drops what closing the first connection delivered, so the list below holds the second
  // connection's states alone.
  states.clear();
  ASSERT_TRUE(net.Init("127.0.0.1", second.port(), kLongAttempt, 0));
  ASSERT_TRUE(second.Accept());
  const Bytes payload = {0x03, 0xE9};
  ASSERT_TRUE(net.WriteBytes(payload, static_cast<int>(payload.size())));
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 3; }));
  // A disconnect left over from the first connection would take effect in one of these Updates and
  // add a state.
  player.StepFrames(3, 0);
  EXPECT_THAT(states, ElementsAre(7, 2, 3));
  EXPECT_TRUE(net.connected());
  const Bytes expected = Concat({Bytes(NetConst::handshakeText.begin(), NetConst::handshakeText.end()), Frame(payload)});
  EXPECT_EQ(second.Read(expected.size()), expected);
}

TEST_F(NetSocketTest, SevenFramesAtOnceAreCutFiveThenTwo) {
  LoopbackServer server;
  Connect(server);
  Bytes wire;
  for (std::uint8_t i = 0; i < 7; ++i) {
    const Bytes frame = Frame({0x03, 0xEA, i});
    wire.insert(wire.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(server.Send(wire));
  // All 35 bytes, seven frames of five, must be in the buffer before the first Update. Otherwise
  // it could find fewer than five complete frames and the split into five and two would depend on
  // timing.
  ASSERT_TRUE(WaitUnread(wire.size()));
  player.Step(0.02);
  std::vector<Bytes> first = TakeAll();
  ASSERT_EQ(first.size(), 5u);
  player.Step(0.02);
  std::vector<Bytes> second = TakeAll();
  ASSERT_EQ(second.size(), 2u);
  first.insert(first.end(), second.begin(), second.end());
  for (std::uint8_t i = 0; i < 7; ++i) EXPECT_EQ(first[i], (Bytes{0x03, 0xEA, i}));
}

TEST_F(NetSocketTest, AFrameSplitOverTwoReceivesWaitsForItsLastByte) {
  LoopbackServer server;
  Connect(server);
  // The first ten bytes are a whole frame with an 8-byte payload. The other three are a length of
  // 3 and one payload byte, so they stay unread until the two missing bytes bring the count to
  // five.
  ASSERT_TRUE(server.Send(Bytes{0x00, 0x08, 0x03, 0xEA, 0x00, 0x00, 0x00, 0x07, 0x00, 0x02, 0x00, 0x03, 0x03}));
  ASSERT_TRUE(WaitUnread(13));
  player.Step(0.02);
  EXPECT_THAT(TakeAll(), ElementsAre(Bytes{0x03, 0xEA, 0x00, 0x00, 0x00, 0x07, 0x00, 0x02}));
  EXPECT_EQ(net.reader()->unreadBytes(), 3u);
  player.Step(0.02);
  EXPECT_TRUE(TakeAll().empty());
  ASSERT_TRUE(server.Send(Bytes{0x04, 0x05}));
  ASSERT_TRUE(WaitUnread(5));
  player.Step(0.02);
  EXPECT_THAT(TakeAll(), ElementsAre(Bytes{0x03, 0x04, 0x05}));
}

TEST_F(NetSocketTest, TheLongestFrameGrowsTheReceiveBuffer) {
  LoopbackServer server;
  Connect(server);
  Bytes payload(65535);
  // A varying pattern, unlike a constant fill, would reveal bytes that were shifted or swapped
  // while the buffer grew.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(net.reader()->bufferLength(), 65536u);
  ASSERT_TRUE(server.Send(Frame(payload)));
  std::vector<Bytes> received;
  ASSERT_TRUE(StepUntil([&] {
    for (Bytes& one : TakeAll()) received.push_back(std::move(one));
    return !received.empty();
  }));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], payload);
  // The frame takes 65537 bytes with its length, one more than the initial 65536, so the buffer
  // has to grow by one step of 64 KiB to hold it.
  EXPECT_EQ(net.reader()->bufferLength(), 131072u);
}

TEST_F(NetSocketTest, AFullReceiveQueueKeepsFramesInTheBuffer) {
  LoopbackServer server;
  Connect(server);
  Bytes wire;
  for (int i = 0; i < 60; ++i) {
    const Bytes frame = Frame({static_cast<std::uint8_t>(i)});
    wire.insert(wire.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(server.Send(wire));
  ASSERT_TRUE(WaitUnread(wire.size()));
  // Twelve Updates at five frames each could cut all 60, so the full queue is what stops them, not
  // the limit per frame. It takes 49, and the remaining 11 frames of three bytes stay unread.
  player.StepFrames(12, 0.02);  // nobody takes from the queue meanwhile
  EXPECT_EQ(net.receivedData().Count(), 49u);
  EXPECT_EQ(net.reader()->unreadBytes(), 11u * 3);
  EXPECT_THAT(errors, ::testing::Contains("NetDataPanel has full"));
  std::vector<Bytes> received = TakeAll();
  // The 11 frames left in the buffer need three Updates: five, five and one.
  player.StepFrames(3, 0.02);
  for (Bytes& one : TakeAll()) received.push_back(std::move(one));
  ASSERT_EQ(received.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(received[static_cast<std::size_t>(i)], Bytes{static_cast<std::uint8_t>(i)});
}

TEST_F(NetSocketTest, ABurstBeyondTheSendBufferGrowsItAndArrivesWhole) {
  RecordedEvents owner;
  // This writer belongs to no connection and nothing sends from it, so its pending bytes can be
  // counted exactly: 40 frames of 2050 bytes are 82000, more than one 64 KiB step and less than
  // two.
  SocketWrite unsent(ConnectionLink(owner, 1));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(unsent.WriteBytes(Bytes(2048, static_cast<std::uint8_t>(i)), 2048));
  EXPECT_EQ(unsent.pendingBytes(), 40u * 2050);
  EXPECT_EQ(unsent.bufferLength(), 131072u) << "grown in 64 KiB steps";

  LoopbackServer server;
  ASSERT_TRUE(net.Init("127.0.0.1", server.port(), kLongAttempt, 0));
  Bytes expected(NetConst::handshakeText.begin(), NetConst::handshakeText.end());
  for (int i = 0; i < 40; ++i) {
    const Bytes payload(2048, static_cast<std::uint8_t>(i));
    // Everything is queued before the server accepts, so the whole burst waits in the send buffer
    // and must follow the greeting in order.
    ASSERT_TRUE(net.WriteBytes(payload, 2048));
    const Bytes frame = Frame(payload);
    expected.insert(expected.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 3; }));
  EXPECT_EQ(server.Read(expected.size()), expected);
}

TEST_F(NetSocketTest, BadTargetsAreRefusedWithoutAStateChange) {
  EXPECT_FALSE(net.WriteBytes(Bytes(4), 4)) << "before the first Init";
  EXPECT_FALSE(net.Init("300.1.2.3", 4000, kLongAttempt, 0));
  EXPECT_FALSE(net.Init("not an address", 4000, kLongAttempt, 0));
  EXPECT_FALSE(net.Init("127.0.0.1", 0, kLongAttempt, 0));
  // The top-level name "invalid" is reserved and never resolves, so the failure does not depend on
  // the network the test runs in.
  EXPECT_FALSE(net.InitByUrl("no-such-host.invalid", 4000, kLongAttempt, 0));
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(net.connectState(), ConnectState::Disconnect);
  // One error line for each of the five refused calls, in call order; the last one belongs to the
  // host name.
  EXPECT_EQ(errors.size(), 5u);
  EXPECT_THAT(errors[4], HasSubstr("no-such-host.invalid"));
}

TEST_F(NetSocketTest, InitByUrlResolvesAndRepeatedInitsKeepOneNetworkThread) {
  LoopbackServer server;
  LogCapture log;
  ASSERT_TRUE(net.InitByUrl("localhost", server.port(), kLongAttempt, 0));
  EXPECT_THAT(log.Lines().front().text,
              HasSubstr("NetSocket init >>>address :127.0.0.1 port:" + std::to_string(server.port())));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 3; }));
  // Counted once the first connection stands, when the network thread is already running. An equal
  // count at the end shows that the second Init started no further thread.
  const int threads = ThreadCount();
  net.Close(true);
  LoopbackServer second;
  ASSERT_TRUE(net.Init("127.0.0.1", second.port(), kLongAttempt, 0));
  ASSERT_TRUE(second.Accept());
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 7; }));
  EXPECT_THAT(states, ElementsAre(7, 2, 3, 6, 7, 2, 3));
  EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(NetSocketTest, WriteBytesRefusesLengthsThatDoNotMatch) {
  LoopbackServer server;
  Connect(server);
  // The first call claims more bytes than it passes. The second passes as many as it claims, but
  // 70000 does not fit the 16-bit length, whose maximum is 65535. Neither may leave a part of a
  // frame in the buffer.
  EXPECT_FALSE(net.WriteBytes(Bytes(10), 11));
  EXPECT_FALSE(net.WriteBytes(Bytes(70000), 70000));
  EXPECT_THAT(errors, ElementsAre("write bytes len less than write len", HasSubstr("16-bit frame length")));
  EXPECT_EQ(net.writer()->pendingBytes(), 0u);
}

// Replacing a connection retires its sides completely: the replaced reader's end of stream does
// not reach the new connection, and the replaced target's pending connect never completes.
TEST_F(NetSocketTest, ASecondInitWhileConnectedKeepsTheNewConnection) {
  LoopbackServer first;
  Connect(first);
  ASSERT_TRUE(StepUntil([this] { return net.reader()->receiveInFlight(); }));
  // Holding the old reader keeps it available for inspection after Init has replaced it in the
  // connection.
  const std::shared_ptr<SocketRead> replaced = net.reader();
  LoopbackServer second;
  ASSERT_TRUE(net.Init("127.0.0.1", second.port(), kLongAttempt, 0));
  ASSERT_TRUE(second.Accept());
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 6; }));
  EXPECT_TRUE(first.PeerCloses()) << "the first connection was closed";
  // The replaced reader's receive has ended (aborted by the close) before the frames below.
  ASSERT_TRUE(StepUntil([&] { return !replaced->receiveInFlight(); }));
  player.StepFrames(5, 0.02);
  EXPECT_THAT(states, ElementsAre(7, 2, 3, 7, 2, 3));
  EXPECT_TRUE(net.connected());
  const Bytes payload = {0x03, 0xE9};
  ASSERT_TRUE(net.WriteBytes(payload, 2));
  const Bytes expected = Concat({Bytes(NetConst::handshakeText.begin(), NetConst::handshakeText.end()), Frame(payload)});
  EXPECT_EQ(second.Read(expected.size()), expected);
}

TEST_F(NetSocketTest, TheConnectOfAReplacedTargetNeverCompletes) {
  LoopbackServer silent(0);
  testing::RawClient filler(silent.port());  // fills the accept queue: the connect stays pending
  ASSERT_TRUE(filler.connected());
  ASSERT_TRUE(net.Init("127.0.0.1", silent.port(), kLongAttempt, 0));
  ASSERT_TRUE(StepUntil([this] { return net.connecter()->startedConnects() == 1; }));
  const std::shared_ptr<Connecter> replaced = net.connecter();

  LoopbackServer server;
  ASSERT_TRUE(net.Init("127.0.0.1", server.port(), kLongAttempt, 0));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(StepUntil([this] { return states.size() >= 5; }));
  // Retiring closed the pending attempt's socket: its connect ends at once, ignored.
  ASSERT_TRUE(StepUntil([&] { return replaced->ignoredCompletions() == 1; }));
  // Taking the filler out of the accept queue makes room, so a connect still alive on the replaced
  // target could now succeed. The wait that follows gives a repeated connection request time to
  // arrive.
  ASSERT_TRUE(silent.Accept()) << "the filler";
  EXPECT_FALSE(silent.Accept(std::chrono::milliseconds(1500))) << "no connection from the replaced target";
  EXPECT_THAT(states, ElementsAre(7, 2, 7, 2, 3));
  EXPECT_FALSE(replaced->connected());
}

// A server that sends faster than the game cuts fills the receive buffer, which then stops
// receiving (TCP holds the sender back) instead of growing; every frame still arrives in order.
TEST_F(NetSocketTest, TheReceiveBufferIsBoundedAndLosesNothing) {
  LoopbackServer server;
  Connect(server);
  constexpr int kFrames = 40;
  Bytes wire;
  for (int i = 0; i < kFrames; ++i) {
    const Bytes frame = Frame(Bytes(65535, static_cast<std::uint8_t>(i)));
    wire.insert(wire.end(), frame.begin(), frame.end());
  }
  // Sending needs its own thread: once the client stops receiving, the call blocks until frames
  // are cut, and that happens on this thread. Until the join below the checks are EXPECT, not
  // ASSERT, because returning early would destroy a joinable thread and terminate the process.
  std::thread sender([&] { server.Send(wire); });
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  bool full = false;
  while (!full && Clock::now() < deadline) {
    // A full buffer holds one byte less than its length. No frame is stepped in this loop, so
    // nothing is cut and the count can only rise to the bound.
    full = net.reader()->unreadBytes() + 1 == SocketRead::kMaxBufferLength;
    std::this_thread::yield();
  }
  EXPECT_TRUE(full) << "the buffer fills up to its bound and stays there";
  EXPECT_EQ(net.reader()->bufferLength(), SocketRead::kMaxBufferLength);
  std::vector<Bytes> received;
  EXPECT_TRUE(StepUntil([&] {
    for (Bytes& one : TakeAll()) received.push_back(std::move(one));
    return received.size() >= kFrames;
  }));
  EXPECT_EQ(net.reader()->bufferLength(), SocketRead::kMaxBufferLength);
  net.Close(true);  // ends the sender, should the client have stopped reading
  sender.join();
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(received[static_cast<std::size_t>(i)], Bytes(65535, static_cast<std::uint8_t>(i)));
}

TEST_F(NetSocketTest, TheSendBufferRefusesFramesPastItsBound) {
  RecordedEvents owner;
  SocketWrite writer(ConnectionLink(owner, 1));
  const Bytes payload(2048, 0x5A);
  int queued = 0;
  while (queued < 1000 && writer.WriteBytes(payload, 2048)) ++queued;
  // One byte of the buffer stays unused and each frame takes 2048 + 2 bytes, so the whole-number
  // quotient is the count that fits. The loop ends at the first refusal, which is why a single
  // error line is expected.
  EXPECT_EQ(queued, static_cast<int>((SocketWrite::kMaxBufferLength - 1) / 2050));
  EXPECT_EQ(writer.pendingBytes(), static_cast<std::size_t>(queued) * 2050) << "what was queued stays";
  EXPECT_THAT(errors, ElementsAre(HasSubstr("write buffer full")));
  // A length below the size of the span is allowed; this frame needs only 102 bytes of the space
  // that was too small for 2050.
  EXPECT_TRUE(writer.WriteBytes(payload, 100)) << "a frame that still fits is queued";
}

// Each connection locks its own receive buffer: while one reader holds its lock (here: inside the
// error line of a frame too long for its buffer) another reader cuts its frames.
TEST_F(NetSocketTest, ReadersOfTwoConnectionsDoNotShareALock) {
  LoopbackServer server;
  Connect(server);
  RecordedEvents otherOwner;
  auto other = std::make_shared<SocketRead>(ConnectionLink(otherOwner, 1));
  NetDataQueue otherQueue;
  // Three outcomes: empty when the error line never came, false when the other reader was still
  // blocked after five seconds, true when it finished in time.
  std::optional<bool> otherWentOn;
  std::future<int> cut;
  const int subscription = PlatformLog::Subscribe([&](const std::string& line, const std::string&, LogType) {
    // Tests whether a result is present, not whether it is true, so only the first matching line
    // starts the attempt.
    if (otherWentOn || line != "net data lenght error") return;
    // The callback runs inside the logging call, while the first reader still holds its lock. The
    // other reader must therefore work on a second thread, and the limited wait turns a shared
    // lock into a failed check instead of a deadlock.
    cut = std::async(std::launch::async, [&] { return other->GetFullFitMsg(otherQueue, 5); });
    otherWentOn = cut.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  // The length FF FF announces 65535 bytes, so the frame needs 65537 and cannot fit the initial
  // buffer of 65536. Three bytes are enough to trigger the error line.
  ASSERT_TRUE(server.Send(Bytes{0xFF, 0xFF, 0x00}));
  ASSERT_TRUE(WaitUnread(3));
  player.Step(0);
  PlatformLog::Unsubscribe(subscription);
  if (cut.valid()) cut.wait();  // a shared lock is free again now
  ASSERT_TRUE(otherWentOn.has_value()) << "the long frame was reported";
  EXPECT_TRUE(*otherWentOn);
}

}  // namespace
}  // namespace kingdoms
