// A test helper: a TCP server on 127.0.0.1 with an ephemeral port, on plain POSIX sockets, that
// the test drives from its own thread. Every wait has a deadline.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace kingdoms::testing {

class LoopbackServer {
 public:
  explicit LoopbackServer(int backlog = 8) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, Address(address), sizeof address);
    ::listen(listen_, backlog);
    socklen_t length = sizeof address;
    ::getsockname(listen_, Address(address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackServer() {
    CloseClient();
    if (listen_ >= 0) ::close(listen_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }

  bool Accept(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    if (!Wait(listen_, wait)) return false;
    client_ = ::accept(listen_, nullptr, nullptr);
    return client_ >= 0;
  }

  // Up to n bytes: fewer when the deadline passes or the peer closes.
  std::vector<std::uint8_t> Read(std::size_t n, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    std::vector<std::uint8_t> bytes(n);
    std::size_t have = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (have < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Wait(client_, left)) break;
      const ssize_t got = ::recv(client_, bytes.data() + have, n - have, 0);
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
  }

  // True when the peer closes within the deadline (pending bytes are read and dropped).
  bool PeerCloses(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::uint8_t scratch[512];
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Wait(client_, std::chrono::milliseconds(100))) continue;
      if (::recv(client_, scratch, sizeof scratch, 0) <= 0) return true;
    }
    return false;
  }

  bool Send(std::span<const std::uint8_t> bytes) {
    return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // Closes the client connection with a reset instead of an orderly close.
  void ResetClient() {
    const linger abort{1, 0};
    ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    CloseClient();
  }

  void CloseClient() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

 private:
  static sockaddr* Address(sockaddr_in& address) { return reinterpret_cast<sockaddr*>(&address); }
  static bool Wait(int fd, std::chrono::milliseconds wait) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(wait.count())) == 1;
  }

  int listen_ = -1;
  int client_ = -1;
  int port_ = 0;
};

// A plain client connection, to fill a server's accept queue.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool connected() const { return connected_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace kingdoms::testing
