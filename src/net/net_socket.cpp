/*
 * Runs one connection at a time over asio. The main thread sets it up, closes it, cuts received
 * bytes into frames and tells the listener about states; the network thread does the socket reads
 * and writes in DoRun. Each Init builds a new connecter, reader and writer under a new generation
 * number, and reports carrying an older number are dropped. State changes queue in pendingStates_
 * under stateLock_, while sidesLock_ guards the current set. A Disconnect waits in that queue
 * until the frames received before it have been handed on.
 */
#include "net/net_socket.h"

#include <chrono>

#include "diagnostics/logger.h"
#include "platform/core/player.h"

namespace kingdoms {
namespace {

// True only on the thread that runs DoRun. Reports made there are just queued, so the listener is
// not called from that thread.
thread_local bool onNetworkThread = false;

}  // namespace

// The work guard keeps io_ from running out of work, so run_for in DoRun waits out its millisecond
// when idle.
NetSocket::NetSocket() : work_(asio::make_work_guard(io_)) {}

NetSocket::~NetSocket() {
  stop_ = true;
  // DoRun releases the work guard itself on its way out; if no Init ever started the thread, that
  // is left to do here.
  if (m_NetRun.joinable()) {
    m_NetRun.join();
  } else {
    work_.reset();
  }
}

bool NetSocket::Init(std::string_view pIp, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  std::error_code error;
  const asio::ip::address address = asio::ip::make_address(std::string(pIp), error);
  if (error) {
    Logger::LogError("NetSocket init error: '{0}' is not an IP address ({1})", pIp, error.message());
    return false;
  }
  return Init(address, pPort, pMaxConnectTime, pDisConnectTime);
}

bool NetSocket::InitByUrl(std::string_view url, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  // The lookup blocks the caller and has a context of its own, apart from the io_ that the network
  // thread runs.
  asio::io_context resolverContext;
  asio::ip::tcp::resolver resolver(resolverContext);
  std::error_code error;
  const auto answer = resolver.resolve(asio::ip::tcp::v4(), std::string(url), "", error);
  if (error || answer.empty()) {
    Logger::LogError("NetSocket init error: host '{0}' does not resolve ({1})", url,
                     error ? error.message() : "no address");
    return false;
  }
  const asio::ip::address address = answer.begin()->endpoint().address();
  Logger::LogColor({1, 0, 0, 1}, "NetSocket init >>>address :{0} port:{1}", address.to_string(), pPort);
  return Init(address, pPort, pMaxConnectTime, pDisConnectTime);
}

bool NetSocket::Init(const asio::ip::address& address, int pPort, double pMaxConnectTime, double) {
  // Checked before anything is torn down, so a bad port leaves the current connection running.
  if (pPort < 1 || pPort > 65535) {
    Logger::LogError("NetSocket init error: port {0} is out of range", pPort);
    return false;
  }
  const Sides retired = CurrentSides();
  OnDisconnect();
  // Frames the old reader has received in full but not yet cut are kept; CutFrames delivers them
  // before those of the new connection.
  if (retired.reader && retired.reader->HasFullFrame()) retiredReaders_.push_back(retired.reader);
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(stateLock_);
    // Raised under the lock that ReportFailure holds for its check. If a side of generation 1
    // fails after this becomes 2, its report is ignored and cannot set the mark again.
    generation = ++generation_;
    // A disconnect that the retired sides reported and no Update handled belongs to them; left
    // standing it would tear the new connection down at the next Update.
    m_MarkDisconnect = false;
  }
  const ConnectionLink link(*this, generation);
  Sides fresh{std::make_shared<Connecter>(link, io_), std::make_shared<SocketRead>(link),
              std::make_shared<SocketWrite>(link)};
  {
    std::lock_guard lock(sidesLock_);
    sides_ = fresh;
  }
  // Started once, after the first set is in place; later calls reuse the thread, which picks up
  // the new set on its next round.
  if (!m_NetRun.joinable()) m_NetRun = std::thread([this] { DoRun(); });
  fresh.connecter->Init(address, pPort, pMaxConnectTime);
  return true;
}

bool NetSocket::WriteBytes(std::span<const std::uint8_t> pBytes, int pLen) {
  const std::shared_ptr<SocketWrite> side = writer();
  if (!side) {
    Logger::LogError("NetSocket write error: no connection has been set up");
    return false;
  }
  return side->WriteBytes(pBytes, pLen);
}

// The closed sides stay in sides_, so Update can still cut the full frames left in the reader.
void NetSocket::OnDisconnect() {
  const Sides sides = CurrentSides();
  // Reader and writer first: the completions that closing the socket causes on the network thread
  // must find them closed, or they would report a Disconnect of their own.
  if (sides.reader) sides.reader->Close();
  if (sides.writer) sides.writer->Close();
  if (sides.connecter) sides.connecter->Close();
}

void NetSocket::Close(bool isCloseSelf) {
  OnDisconnect();
  SetConnectState(isCloseSelf ? ConnectState::ConnectCloseBySelf : ConnectState::ConnectClosed);
}

void NetSocket::Update() {
  DeliverStateChanges(false);
  // Read and cleared in one step, so each mark is handled once.
  if (m_MarkDisconnect.exchange(false)) OnDisconnect();
  // Taken after the delivery above, because a listener may have called Init and replaced the set.
  const Sides sides = CurrentSides();
  const Player* player = Player::CurrentOrNull();
  if (sides.connecter) sides.connecter->Update(player != nullptr ? Time::deltaTime() : 0.0);
  CutFrames(sides);
  // The network thread may have connected and received its first frames since the delivery
  // above; its connected state goes to Lua before those frames are dispatched.
  DeliverStateChanges(false);
}

// One budget covers the old readers, oldest first, and then the current one, which keeps frames in
// order. With a budget of 5, room in the queue and 7 frames in an old reader, the first update
// cuts 5 and returns; the next cuts 2, drops that reader and leaves 3 for the current one.
void NetSocket::CutFrames(const Sides& sides) {
  int budget = SocketRead::kMaxFramesPerUpdate;
  while (!retiredReaders_.empty() && budget > 0) {
    SocketRead& retired = *retiredReaders_.front();
    budget -= retired.GetFullFitMsg(receivedData_, budget);
    if (retired.HasFullFrame()) return;  // the queue is full, or this update's budget is spent
    retiredReaders_.pop_front();
  }
  if (sides.reader && budget > 0) sides.reader->GetFullFitMsg(receivedData_, budget);
}

// True when no full frame waits in the queue, in a retired reader or in the current one. A partial
// frame does not count.
bool NetSocket::FramesHandedOn() const {
  if (receivedData_.Count() != 0 || !retiredReaders_.empty()) return false;
  const std::shared_ptr<SocketRead> current = reader();
  return !current || !current->HasFullFrame();
}

void NetSocket::SetConnectState(ConnectState state) {
  {
    std::lock_guard lock(stateLock_);
    if (!ChangeState(state, false)) return;
  }
  if (!onNetworkThread) DeliverStateChanges(true);
}

void NetSocket::ReportState(std::uint64_t pGeneration, ConnectState pState) {
  {
    std::lock_guard lock(stateLock_);
    if (pGeneration != generation_ || !ChangeState(pState, false)) return;
  }
  if (!onNetworkThread) DeliverStateChanges(true);
}

void NetSocket::ReportFailure(std::uint64_t pGeneration) {
  {
    std::lock_guard lock(stateLock_);
    if (pGeneration != generation_) return;
    // Queued to wait for earlier frames. The mark below is set even if the state already was
    // Disconnect.
    ChangeState(ConnectState::Disconnect, true);
    m_MarkDisconnect = true;
  }
  if (!onNetworkThread) DeliverStateChanges(false);
}

// The caller must hold stateLock_. Repeating the current state queues nothing, so the listener
// does not hear it twice in a row.
bool NetSocket::ChangeState(ConnectState state, bool afterFrames) {
  if (state == _connectState) return false;
  _connectState = state;
  pendingStates_.push_back({state, afterFrames});
  return true;
}

void NetSocket::DeliverStateChanges(bool force) {
  // Kept in a member so that a forced call from inside a listener also frees the loop already
  // running. If a Disconnect (1) still waits for frames when Close(true) queues 6, both go out
  // now, 1 first.
  if (force) forceDelivery_ = true;
  if (delivering_) return;  // a listener changed the state; the loop below delivers it in turn
  delivering_ = true;
  for (;;) {
    PendingState next{};
    {
      std::lock_guard lock(stateLock_);
      if (pendingStates_.empty()) break;
      next = pendingStates_.front();
    }
    // Stopping here also holds back the states queued behind this one, which keeps their order;
    // the next Update tries again.
    if (next.afterFrames && !forceDelivery_ && !FramesHandedOn()) break;
    {
      std::lock_guard lock(stateLock_);
      pendingStates_.erase(pendingStates_.begin());
    }
    // Called without the lock, since a listener may call Init or Close, which take it.
    if (listener_) listener_(next.state);
  }
  forceDelivery_ = false;
  delivering_ = false;
}

// The newest state, which may be ahead of what the listener has heard.
ConnectState NetSocket::connectState() const {
  std::lock_guard lock(stateLock_);
  return _connectState;
}

bool NetSocket::connected() const {
  const std::shared_ptr<Connecter> side = connecter();
  return side && side->connected();
}

NetSocket::Sides NetSocket::CurrentSides() const {
  std::lock_guard lock(sidesLock_);
  return sides_;
}

std::shared_ptr<Connecter> NetSocket::connecter() const { return CurrentSides().connecter; }
std::shared_ptr<SocketRead> NetSocket::reader() const { return CurrentSides().reader; }
std::shared_ptr<SocketWrite> NetSocket::writer() const { return CurrentSides().writer; }

void NetSocket::DoRun() {
  onNetworkThread = true;
  while (!stop_) {
    const Sides sides = CurrentSides();
    // After a failure, reading and writing pause until Update has closed the sides or Init has
    // replaced them.
    if (!m_MarkDisconnect && sides.connecter && sides.connecter->connected()) {
      if (asio::ip::tcp::socket* socket = sides.connecter->socket()) {
        sides.reader->TryRead(*socket);
        sides.writer->TryWrite(*socket);
      }
    }
    // Handles completions for up to a millisecond, which bounds the wait before new outgoing data
    // is looked at.
    io_.run_for(std::chrono::milliseconds(1));
  }
  // Shutting down: close the sockets here, where they live, then let their completions finish.
  if (const auto side = CurrentSides().connecter) side->Close();
  // Without the guard, run returns once the last completions are done. The restart is needed
  // because run would return at once on a stopped context.
  work_.reset();
  io_.restart();
  io_.run();
}

}  // namespace kingdoms
