// The client's frame cutter on a real connection: a loopback server sends the input as the game
// server's byte stream, and the connection cuts it frame by frame as the game does, one Update
// at a time. Every complete frame of the input must come out, in order and byte for byte, and
// nothing else (the incomplete tail stays unread).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "net/loopback_server.h"
#include "net/net_const.h"
#include "net/net_socket.h"
#include "platform/device/platform_log.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The complete frames of a byte stream: a 16-bit big-endian length, then that many bytes.
std::vector<Bytes> ReferenceFrames(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> frames;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
    if (at + 2 + length > size) break;
    frames.emplace_back(data + at + 2, data + at + 2 + length);
    at += 2 + length;
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  static const bool initialised = (PlatformLog::SetEnabled(false), true);
  static NetSocket net;
  (void)initialised;

  testing::LoopbackServer server;
  if (!net.Init("127.0.0.1", server.port(), 30, 0) || !server.Accept()) std::abort();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (net.connectState() != ConnectState::Connected) {
    if (Clock::now() > deadline) std::abort();
    net.Update();
    std::this_thread::yield();
  }
  if (server.Read(NetConst::handshakeText.size()).size() != NetConst::handshakeText.size()) std::abort();
  if (!server.Send({data, size})) std::abort();

  const std::vector<Bytes> expected = ReferenceFrames(data, size);
  std::vector<Bytes> cut;
  while (cut.size() < expected.size()) {
    if (Clock::now() > deadline) std::abort();
    net.Update();
    while (auto payload = net.receivedData().Take()) cut.push_back(std::move(*payload));
    std::this_thread::yield();
  }
  if (cut != expected) std::abort();
  net.Close(true);
  net.Update();
  while (net.receivedData().Take()) {
  }
  return 0;
}
