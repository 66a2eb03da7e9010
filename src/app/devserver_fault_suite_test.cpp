// The fault suite of kingdoms-devserver: the built program under hostile traffic (garbage,
// stalled frames, silent connections, payloads that would decode into a million tables, floods,
// 1000 connect/close cycles, an endless script callback), then SIGTERM while clients flood it.
// Its resident memory and open descriptors are read from /proc before and after and printed;
// docs/devserver.md keeps the figures of a run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kingdoms {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 10000;

constexpr const char* kSchema = R"({
  "struct": {"Row": {"cells": [{}]}},
  "encode": {"1005": {"text": "string"}, "1006": {"rows": ["Row"]}},
  "decode": {"2002": {"text": "string"}}
})";

constexpr const char* kScript = R"(
function OnMessage(c, msg)
  if msg._id == 1005 and msg.text == "loop" then while true do end end
  if msg._id == 1005 then Server:Send(c, {_id = 2002, text = msg.text}) end
end
)";

Bytes Frame(const Bytes& payload) {
  Bytes frame{static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// Message 1005 with its text, framed.
Bytes Say(const std::string& text) {
  Bytes payload{0x03, 0xED, static_cast<std::uint8_t>(text.size() >> 8), static_cast<std::uint8_t>(text.size())};
  payload.insert(payload.end(), text.begin(), text.end());
  return Frame(payload);
}

const Bytes kGreeting = {'h', 'a', 'n', 'd', 's', 'h', 'a', 'k', 'e', '-', 'w', 'e',
                         'b', 's', 'o', 'c', 'k', 'e', 't', '-', 'v', 's', 'n'};

class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  bool Send(const Bytes& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // The text of the next message 2002, or absent on close or after the deadline.
  std::optional<std::string> ReadText() {
    Bytes header = Read(2);
    if (header.size() < 2) return std::nullopt;
    const Bytes payload = Read(static_cast<std::size_t>(header[0] << 8 | header[1]));
    if (payload.size() < 4) return std::nullopt;
    return std::string(payload.begin() + 4, payload.end());
  }
  // True when the server closes the connection within the deadline.
  bool ClosedByServer() {
    std::uint8_t buffer[4096];
    while (Readable()) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return true;
    }
    return false;
  }

 private:
  bool Readable() {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, kWaitMs) == 1;
  }
  Bytes Read(std::size_t n) {
    Bytes bytes(n);
    std::size_t have = 0;
    while (have < n && Readable()) {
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

// The program, started with the suite's schema and script; its log goes to a file.
class DevServerProcess {
 public:
  explicit DevServerProcess(const fs::path& folder) : log_(folder / "devserver.log") {
    {
      std::ofstream(folder / "ptcl.json") << kSchema;
      std::ofstream(folder / "server.lua") << kScript;
    }
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string schema = (folder / "ptcl.json").string();
    const std::string script = (folder / "server.lua").string();
    std::vector<std::string> args = {KINGDOMS_DEVSERVER_PROGRAM, "--schema", schema, "--script", script,
                                     "--idle-timeout", "0.5", "--script-time-limit", "0.2"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // "game server listening on 127.0.0.1 port N"
    std::string line;
    char c = 0;
    pollfd entry{out[0], POLLIN, 0};
    while (::poll(&entry, 1, kWaitMs) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::size_t at = line.rfind(' ');
    if (pid_ != 0 && at != std::string::npos) port_ = static_cast<std::uint16_t>(std::stoi(line.substr(at + 1)));
  }
  ~DevServerProcess() {
    if (pid_ != 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  std::uint16_t port() const { return port_; }

  std::size_t ResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
      if (key == "VmRSS:") {
        std::size_t kib = 0;
        status >> kib;
        return kib;
      }
    }
    return 0;
  }
  std::size_t OpenDescriptors() const {
    std::error_code error;
    const fs::directory_iterator fds("/proc/" + std::to_string(pid_) + "/fd", error);
    return error ? 0 : static_cast<std::size_t>(std::distance(fds, fs::directory_iterator()));
  }
  // Waits until the program holds `count` descriptors (its clients' sockets are closed).
  bool SettlesAt(std::size_t count) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (OpenDescriptors() != count) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling another process
    }
    return true;
  }

  // SIGTERM, then the exit status, or absent when it has not exited within the deadline.
  std::optional<int> Terminate() {
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::uintmax_t LogBytes() const { return fs::file_size(log_); }

 private:
  fs::path log_;
  pid_t pid_ = 0;
  std::uint16_t port_ = 0;
  bool exited_ = false;
};

// One client that sends `count` messages as fast as it can while reading the echoes.
bool FloodAndReadEchoes(std::uint16_t port, int count) {
  Client client(port);
  if (!client.connected() || !client.Send(kGreeting)) return false;
  std::thread writer([&] {
    for (int i = 0; i < count; ++i) {
      if (!client.Send(Say("flood " + std::to_string(i)))) return;
    }
  });
  int echoed = 0;
  while (echoed < count && client.ReadText()) ++echoed;
  writer.join();
  return echoed == count;
}

class DevServerFaultSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    char folderTemplate[] = "/tmp/kingdoms-devserver-faults-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    folder_ = folderTemplate;
  }
  void TearDown() override {
    if (HasFailure()) {
      // The program's error lines, but those the suite provokes, say what went wrong on its side.
      const char* provoked[] = {"did not start with the greeting", "no greeting or frame completed",
                                "is not in the schema", "does not decode", "has no message id",
                                "ran longer than the limit", "the server is stopping"};
      std::ifstream log(folder_ / "devserver.log");
      std::string line;
      for (int shown = 0; shown < 40 && std::getline(log, line);) {
        bool expected = !line.starts_with("[Error]");
        for (const char* part : provoked) expected = expected || line.find(part) != std::string::npos;
        if (!expected) {
          std::printf("%s\n", line.c_str());
          ++shown;
        }
      }
    }
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(DevServerFaultSuite, HostileTrafficLeavesNoLeakAndSigtermStopsItUnderLoad) {
  DevServerProcess server(folder_);
  ASSERT_NE(server.port(), 0) << "the program did not start";
  const std::uint16_t port = server.port();
  const std::size_t fdsIdle = server.OpenDescriptors();
  {
    Client warmUp(port);
    ASSERT_TRUE(warmUp.Send(kGreeting) && warmUp.Send(Say("warm up")));
    ASSERT_EQ(warmUp.ReadText(), "warm up");
  }
  ASSERT_TRUE(server.SettlesAt(fdsIdle));
  const std::size_t rssBefore = server.ResidentKiB();
  const std::size_t fdsBefore = server.OpenDescriptors();
  std::mt19937 random(20240517);

  // Garbage: before the greeting (closed at once) and as frames after it (dropped).
  for (int i = 0; i < 100; ++i) {
    Bytes noise(1024);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    noise[0] = 'x';
    Client before(port);
    ASSERT_TRUE(before.Send(noise));
    EXPECT_TRUE(before.ClosedByServer());
    Client after(port);
    Bytes greetedNoise = kGreeting;
    for (int frame = 0; frame < 8; ++frame) {
      Bytes payload(static_cast<std::size_t>(random() % 200));
      for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
      const Bytes framed = Frame(payload);
      greetedNoise.insert(greetedNoise.end(), framed.begin(), framed.end());
    }
    const Bytes probe = Say("still there");
    greetedNoise.insert(greetedNoise.end(), probe.begin(), probe.end());
    ASSERT_TRUE(after.Send(greetedNoise));
    EXPECT_EQ(after.ReadText(), "still there");
  }

  // Stalled: 200 silent connections, 200 with half a greeting, 200 with half a frame; all are
  // closed by the idle time.
  {
    std::vector<std::unique_ptr<Client>> stalled;
    for (int i = 0; i < 600; ++i) {
      stalled.push_back(std::make_unique<Client>(port));
      if (i % 3 == 1) {
        ASSERT_TRUE(stalled.back()->Send(Bytes(kGreeting.begin(), kGreeting.begin() + 10)));
      }
      if (i % 3 == 2) {
        Bytes halfFrame = kGreeting;
        halfFrame.insert(halfFrame.end(), {0x01, 0x00, 0x03, 0xED, 0x00});
        ASSERT_TRUE(stalled.back()->Send(halfFrame));
      }
    }
    for (auto& client : stalled) EXPECT_TRUE(client->ClosedByServer());
  }

  // Decode amplification: 64-byte frames of rows of 32767 empty cells each are dropped.
  {
    Client amplifier(port);
    Bytes frames = kGreeting;
    for (int i = 0; i < 100; ++i) {
      Bytes payload{0x03, 0xEE, 0x00, 0x1F};
      for (int row = 0; row < 30; ++row) payload.insert(payload.end(), {0x7F, 0xFF});
      const Bytes framed = Frame(payload);
      frames.insert(frames.end(), framed.begin(), framed.end());
    }
    const Bytes probe = Say("after the amplifiers");
    frames.insert(frames.end(), probe.begin(), probe.end());
    ASSERT_TRUE(amplifier.Send(frames));
    EXPECT_EQ(amplifier.ReadText(), "after the amplifiers");
  }

  // Floods: 8 clients at once, 5000 messages each, every echo read.
  {
    std::vector<std::thread> flooders;
    std::atomic<int> complete{0};
    for (int i = 0; i < 8; ++i) {
      flooders.emplace_back([&] { complete += FloodAndReadEchoes(port, 5000) ? 1 : 0; });
    }
    for (auto& flooder : flooders) flooder.join();
    EXPECT_EQ(complete.load(), 8);
  }

  // 1000 connect/close cycles, greeted and not.
  for (int i = 0; i < 1000; ++i) {
    Client cycle(port);
    ASSERT_TRUE(cycle.connected());
    if (i % 2 == 0) {
      ASSERT_TRUE(cycle.Send(kGreeting));
    }
  }

  // An endless callback is ended; the next client is served.
  {
    Client looping(port);
    ASSERT_TRUE(looping.Send(kGreeting) && looping.Send(Say("loop")));
    Client next(port);
    ASSERT_TRUE(next.Send(kGreeting) && next.Send(Say("served")));
    EXPECT_EQ(next.ReadText(), "served");
    ASSERT_TRUE(looping.Send(Say("served too")));
    EXPECT_EQ(looping.ReadText(), "served too");
  }

  EXPECT_TRUE(server.SettlesAt(fdsBefore)) << "descriptors now " << server.OpenDescriptors();
  const std::size_t rssAfter = server.ResidentKiB();
  const std::size_t fdsAfter = server.OpenDescriptors();
  EXPECT_EQ(fdsAfter, fdsBefore);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (The sanitizers keep freed memory in quarantine, so only a plain build measures this.)
  EXPECT_LT(rssAfter, rssBefore + 32 * 1024) << "KiB resident";
#endif

  // SIGTERM while four clients flood it: the program stops and exits 0.
  std::atomic<bool> flooding{true};
  std::vector<std::thread> load;
  for (int i = 0; i < 4; ++i) {
    load.emplace_back([&] {
      while (flooding) FloodAndReadEchoes(port, 2000);
    });
  }
  Client looping(port);  // and a callback that never returns by itself
  ASSERT_TRUE(looping.Send(kGreeting) && looping.Send(Say("loop")));
  const auto signalled = Clock::now();
  const std::optional<int> exitStatus = server.Terminate();
  const auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count();
  flooding = false;
  for (auto& thread : load) thread.join();
  EXPECT_EQ(exitStatus, 0);

  std::printf("kingdoms-devserver fault suite: RSS %zu KiB before, %zu KiB after; open descriptors %zu before, "
              "%zu after; SIGTERM under load: exit status %d after %lld ms; log %ju bytes\n",
              rssBefore, rssAfter, fdsBefore, fdsAfter, exitStatus.value_or(-1), static_cast<long long>(stopMs),
              server.LogBytes());
}

}  // namespace
}  // namespace kingdoms
