/*
 * GameServer starts a thread and runs a Loop on it, which owns the sockets, the timers and the Lua
 * script. Connections report to the Loop as their listener, the Loop passes events to the script,
 * and the script calls back through the host methods, which can therefore run in the middle of a
 * callback. Start waits until the new thread says whether opening worked; Stop posts the shutdown
 * to that thread and joins it. What crosses threads is the atomic port, running_ under
 * stateMutex_, the script interrupt and the posted shutdown.
 */
#include "devserver/game_server.h"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "devserver/client_connection.h"
#include "devserver/server_script.h"
#include "diagnostics/format.h"
#include "diagnostics/logger.h"

namespace kingdoms {
namespace {

// Longer delays are cut to this (a year), far inside what the clock's duration can hold.
constexpr double kMaxTimerSeconds = 365.0 * 24 * 3600;

}  // namespace

// Everything that lives on the server thread: the sockets, the timers and the script.
class GameServer::Loop final : public ClientConnection::Listener, public ServerScriptHost {
 public:
  explicit Loop(const GameServerOptions& options)
      : options_(options), acceptor_(io_), acceptPause_(io_) {}

  // On the server thread: listen, load the schema and the script. False with the reason logged.
  bool Open() {
    std::error_code error;
    const asio::ip::address address = asio::ip::make_address(options_.address, error);
    if (error) return Refuse("the listen address '" + options_.address + "' is not an IP address");
    const asio::ip::tcp::endpoint endpoint(address, options_.port);
    // Each step runs only while error is clear, so the message below carries the first failure.
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
      return Refuse("cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " +
                    error.message());
    }
    // Read back from the socket, because with port 0 the system chooses the number.
    port_ = acceptor_.local_endpoint(error).port();
    script_ = std::make_unique<ServerScript>(*this, options_.scriptTimeLimit);
    if (!script_->Load(options_.schemaJson, options_.scriptText, options_.scriptName)) return Refuse("not started");
    Log("game server listening on " + options_.address + " port " + std::to_string(port_), false);
    // Comes last, so clients that connect while the script loads wait in the listen queue. The
    // pending accept also gives Run work; without it io_.run() would return at once.
    Accept();
    return true;
  }

  std::uint16_t port() const { return port_; }

  // Runs until Shutdown has closed everything.
  void Run() { io_.run(); }

  // Closes the Lua state, on the thread that made it.
  void Dispose() {
    // The timers hold script functions, so they are dropped before the Lua state is closed. There
    // is no script when Open failed at the address or the socket.
    timers_.clear();
    if (script_) script_->Dispose();
  }

  // From another thread: end the script code that runs now, then Shutdown on the server thread.
  void PostShutdown() {
    // The posted handler cannot run until the current one returns, so without the interrupt a long
    // callback would hold up the stop until its time limit.
    script_->Interrupt();
    asio::post(io_, [this] { Shutdown(); });
  }

  // ClientConnection::Listener
  void OnGreeted(ClientConnection& connection) override {
    Log(Format("client {0} greeted", connection.id()).value_or(""), false);
    script_->OnConnect(connection.id());
  }

  void OnPayload(ClientConnection& connection, std::span<const std::uint8_t> payload) override {
    if (options_.logMessages) {
      std::string line = Format("client {0} sent ", connection.id()).value_or("");
      // The first two bytes, high byte first, are the message id: 0x03 0xE9 is 3 * 256 + 233 =
      // 1001.
      if (payload.size() >= 2) line += Format("message {0}, ", payload[0] << 8 | payload[1]).value_or("");
      Log(line + Format("{0} bytes", payload.size()).value_or(""), false);
    }
    script_->OnMessage(connection.id(), payload);
  }

  void OnClosed(ClientConnection& connection, const std::string& reason, bool error) override {
    // The id and the greeted flag are taken before the erase, which may destroy the connection.
    const ClientId id = connection.id();
    Log(Format("client {0} disconnected: {1}", id, reason).value_or(""), error);
    const bool greeted = connection.greeted();
    connections_.erase(id);
    // OnConnect is called only after the greeting, so the script does not know this client.
    if (!greeted) return;
    // The script hears of it after the callback it may be running (a Close from OnMessage).
    if (stopping_) {
      script_->OnDisconnect(id);
    } else {
      asio::post(io_, [this, id] { script_->OnDisconnect(id); });
    }
  }

  // ServerScriptHost
  bool SendPayload(ClientId client, std::span<const std::uint8_t> payload, const std::string& what) override {
    ClientConnection* connection = OpenConnection(client);
    if (connection == nullptr) {
      // insert reports true only for an id not yet in the set. Ids are not reused, so an entry
      // cannot silence a later client.
      if (toldGone_.insert(client).second) {
        Log(Format("to client {0}: {1} not sent, the client is not connected (later sends to it are not logged)",
                   client, what)
                .value_or(""),
            true);
      }
      return false;
    }
    std::optional<std::vector<std::uint8_t>> frame = MakeFrame(payload);
    if (!frame) {
      Log(Format("to client {0}: {1} not sent, {2} bytes do not fit in a frame", client, what, payload.size())
              .value_or(""),
          true);
      return false;
    }
    if (options_.logMessages) {
      Log(Format("to client {0}: {1}, {2} bytes", client, what, payload.size()).value_or(""), false);
    }
    return connection->Send(std::move(*frame));
  }

  bool CloseClient(ClientId client) override {
    ClientConnection* connection = OpenConnection(client);
    if (connection == nullptr) return false;
    connection->Close("closed by the script");
    return true;
  }

  bool IsOpen(ClientId client) const override {
    auto found = connections_.find(client);
    return found != connections_.end() && found->second->open();
  }

  std::int64_t StartTimer(double seconds, LuaRef fn) override {
    // Real ids start at 1, so 0 means that no timer was started.
    if (stopping_) return 0;
    const std::int64_t id = nextTimer_++;
    // Map entries do not move when others are added, so the reference stays good; the handler
    // still looks the timer up by id, as it may be erased by then.
    Timer& timer = timers_.try_emplace(id, io_, std::move(fn)).first->second;
    // Cut before the cast, because a huge number of seconds would not fit the clock's integer
    // ticks; two years become 31,536,000 seconds.
    timer.clock.expires_after(std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(std::min(seconds, kMaxTimerSeconds))));
    timer.clock.async_wait([this, id](const std::error_code& error) {
      auto found = timers_.find(id);
      // A wait that has already expired can be queued when CancelTimer runs, and then arrives
      // without an error. The missing entry is what shows that it was cancelled.
      if (error || stopping_ || found == timers_.end()) return;
      // The function is moved out and the entry erased before the call, so the script is free to
      // start or cancel timers inside it. Cancelling the running timer itself then answers false.
      const LuaRef due = std::move(found->second.fn);
      timers_.erase(found);
      script_->RunTimer(due);
    });
    return id;
  }

  bool CancelTimer(std::int64_t timer) override {
    auto found = timers_.find(timer);
    if (found == timers_.end()) return false;
    found->second.clock.cancel();
    timers_.erase(found);
    return true;
  }

  void Log(const std::string& line, bool error) override {
    if (error) {
      Logger::LogError("{0}", line);
    } else {
      Logger::Log("{0}", line);
    }
    if (options_.onLog) options_.onLog(line);
  }

 private:
  struct Timer {
    Timer(asio::io_context& io, LuaRef f) : clock(io), fn(std::move(f)) {}
    asio::steady_timer clock;
    LuaRef fn;
  };

  bool Refuse(const std::string& reason) {
    Log("game server: " + reason, true);
    return false;
  }

  void Accept() {
    acceptor_.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
      // Closing the acceptor ends the pending accept with an error, which must be neither logged
      // as a failure nor followed by another accept.
      if (stopping_) return;
      if (error) {
        // Out of descriptors and the like: that connection is lost; the next accept waits a
        // moment, so that a lasting failure does not spin.
        Log("accept failed: " + error.message(), true);
        acceptPause_.expires_after(std::chrono::milliseconds(100));
        acceptPause_.async_wait([this](const std::error_code& cancelled) {
          if (!cancelled && !stopping_) Accept();
        });
        return;
      }
      const ClientId id = nextClient_++;
      auto connection = std::make_shared<ClientConnection>(std::move(socket), id, *this, options_.idleTimeout);
      // Entered in the map before Start, so that whatever the connection reports or the script
      // asks finds the id.
      connections_.emplace(id, connection);
      Log(Format("client {0} connected from {1}", id, connection->peer()).value_or(""), false);
      connection->Start();
      Accept();
    });
  }

  ClientConnection* OpenConnection(ClientId client) const {
    auto found = connections_.find(client);
    // A connection that is still in the map but no longer open counts as gone, so sending to it or
    // closing it is refused.
    return found != connections_.end() && found->second->open() ? found->second.get() : nullptr;
  }

  // Stops accepting, closes every connection (the script hears OnDisconnect) and drops the
  // timers; the io_context then runs out of work.
  void Shutdown() {
    if (stopping_) return;
    // Set before anything closes: OnDisconnect callbacks run below, and StartTimer must refuse new
    // timers that would keep the io_context busy.
    stopping_ = true;
    std::error_code ignored;
    acceptor_.close(ignored);
    acceptPause_.cancel();
    // Abort leads to OnClosed, which erases from connections_, so the loop needs its own copy. The
    // copied pointers also keep each connection alive through its Abort.
    const auto connections = connections_;
    for (const auto& [id, connection] : connections) connection->Abort("the server is stopping", false);
    for (auto& [id, timer] : timers_) timer.clock.cancel();
    timers_.clear();
    Log("game server stopped", false);
  }

  // Refers to the GameServer's own options, which outlive the Loop.
  const GameServerOptions& options_;
  // Declared before the acceptor, timers and connections that use it, so it is destroyed after
  // them.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer acceptPause_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ServerScript> script_;
  std::map<ClientId, std::shared_ptr<ClientConnection>> connections_;
  std::map<std::int64_t, Timer> timers_;
  // Clients a send was refused to because they had gone: logged the first time only.
  std::set<ClientId> toldGone_;
  ClientId nextClient_ = 1;
  std::int64_t nextTimer_ = 1;
  bool stopping_ = false;
};

GameServer::GameServer(GameServerOptions options) : options_(std::move(options)) {}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start() {
  // Held for the whole call, so Start and Stop cannot change thread_ and loop_ at the same time.
  std::lock_guard<std::mutex> lock(stopMutex_);
  if (thread_.joinable()) return false;
  loop_ = std::make_unique<Loop>(options_);
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  // Open runs on the new thread so that the Lua state is created, used and closed on the same one.
  thread_ = std::thread([this, opened = std::move(opened)]() mutable {
    const bool ok = loop_->Open();
    if (ok) {
      // The port and running_ are set before the promise, so both are right by the time Start
      // returns true.
      port_ = loop_->port();
      std::lock_guard<std::mutex> state(stateMutex_);
      running_ = true;
    }
    opened.set_value(ok);
    if (ok) loop_->Run();
    // Also runs after a failed Open, where the script may have been created already.
    loop_->Dispose();
    {
      std::lock_guard<std::mutex> state(stateMutex_);
      running_ = false;
    }
    stopped_.notify_all();
  });
  if (result.get()) return true;
  // After a failed Open the thread skips Run and ends by itself; joining it leaves the object as
  // it was before the call.
  thread_.join();
  loop_.reset();
  return false;
}

bool GameServer::IsRunning() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return running_;
}

void GameServer::Stop() {
  std::lock_guard<std::mutex> lock(stopMutex_);
  // The later of two Stop calls waits for the lock and then finds nothing to join.
  if (!thread_.joinable()) return;
  loop_->PostShutdown();
  thread_.join();
  // The thread uses the Loop up to its end, so it is destroyed only after the join.
  loop_.reset();
  port_ = 0;
}

void GameServer::Wait() {
  std::unique_lock<std::mutex> lock(stateMutex_);
  // Returns at once when the server is not running, and the condition is checked again on each
  // wake-up.
  stopped_.wait(lock, [this] { return !running_; });
}

}  // namespace kingdoms
