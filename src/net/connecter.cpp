/*
 * Turns connect requests from the main thread into socket work on the I/O context and reports
 * states through owner_. DoConnect posts StartConnect, whose completion lands in OnConnectEnd and
 * goes on to success or failure. Two counters decide whether late work still counts: the attempt
 * number drops completions of earlier attempts, and closeEpoch_ catches a Close that comes after a
 * completion was accepted.
 */
#include "net/connecter.h"

#include "diagnostics/logger.h"
#include "diagnostics/utility_game.h"
#include "net/net_const.h"

namespace kingdoms {

Connecter::Connecter(ConnectionLink pOwner, asio::io_context& pIo) : owner_(pOwner), io_(pIo) {}

void Connecter::Init(const asio::ip::address& pIpAddress, int pPort, double pMaxConnectTime) {
  m_MaxConnectTime = pMaxConnectTime;
  m_IPEndPoint = asio::ip::tcp::endpoint(pIpAddress, static_cast<unsigned short>(pPort));
  owner_.State(ConnectState::ConnectInit);
  DoConnect();
}

void Connecter::DoConnect() {
  owner_.State(ConnectState::Connecting);
  {
    std::lock_guard lock(lock_);
    if (m_InConnecting) return;
  }
  // Queues the disposal of the old sockets ahead of the StartConnect posted below; in the other
  // order it would close the new attempt's socket. Called outside the lock because Close takes the
  // same non-recursive mutex.
  Close();
  int connectId = 0;
  {
    std::lock_guard lock(lock_);
    m_InConnecting = true;
    m_WaitConnectTime = 0;
    connectId = UtilityGame::IndexNext(m_ConnectId, 0, 60000);
  }
  asio::post(io_, [self = shared_from_this(), connectId] { self->StartConnect(connectId); });
}

void Connecter::StartConnect(int pConnectId) {
  asio::ip::tcp::socket* attempt = nullptr;
  {
    std::lock_guard lock(lock_);
    // A Close since the post clears the flag, and a following DoConnect changes the number, so a
    // stale start opens nothing.
    if (!m_InConnecting || pConnectId != m_ConnectId) return;
    m_ConnectSocket = std::make_unique<asio::ip::tcp::socket>(io_);
    attempt = m_ConnectSocket.get();
  }
  std::error_code error;
  attempt->open(asio::ip::tcp::v4(), error);
  if (error) {
    OnConnectEnd(pConnectId, error);
    return;
  }
  ++started_;
  attempt->async_connect(m_IPEndPoint, [self = shared_from_this(), pConnectId](const std::error_code& result) {
    self->OnConnectEnd(pConnectId, result);
  });
}

void Connecter::OnConnectEnd(int pConnectId, const std::error_code& pError) {
  std::unique_ptr<asio::ip::tcp::socket> attempt;
  int epoch = 0;
  {
    std::lock_guard lock(lock_);
    if (!m_InConnecting || pConnectId != m_ConnectId) {
      ++ignored_;
      return;
    }
    attempt = std::move(m_ConnectSocket);
    m_InConnecting = false;
    epoch = closeEpoch_;
  }
  if (!attempt) return;
  if (pError) Logger::LogError("Connect server error:{0}", pError.message());
  if (!pError && attempt->is_open()) {
    OnConnectSuccess(std::move(attempt), epoch);
  } else {
    OnConnectFailure(std::move(attempt), epoch);
  }
}

void Connecter::OnConnectSuccess(std::unique_ptr<asio::ip::tcp::socket> pSocket, int pEpoch) {
  std::error_code error;
  if (m_Socket) m_Socket->close(error);
  m_Socket.reset();
  {
    // Closed since the completion was taken: the greeting must not go out on a retired target.
    std::lock_guard lock(lock_);
    if (pEpoch != closeEpoch_) return;
  }
  asio::write(*pSocket, asio::buffer(NetConst::handshakeText.data(), NetConst::handshakeText.size()), error);
  if (error) {
    Logger::LogError("Connect server error:{0}", error.message());
    OnConnectFailure(std::move(pSocket), pEpoch);
    return;
  }
  // Held through the report: a Close on another thread either changes the count before the check,
  // and Connected is not reported, or waits until the report is done.
  std::lock_guard lock(lock_);
  if (pEpoch != closeEpoch_) return;  // closed meanwhile; the posted close disposes of it
  m_Socket = std::move(pSocket);
  connected_ = true;
  Logger::Log("OnConnectSuccess");
  owner_.State(ConnectState::Connected);
}

void Connecter::OnConnectFailure(std::unique_ptr<asio::ip::tcp::socket> pSocket, int pEpoch) {
  std::error_code ignored;
  pSocket->close(ignored);
  std::lock_guard lock(lock_);
  if (pEpoch != closeEpoch_) return;
  owner_.State(ConnectState::Disconnect);
}

void Connecter::Update(double pDeltaTime) {
  {
    std::lock_guard lock(lock_);
    if (!m_InConnecting) return;
    m_WaitConnectTime += pDeltaTime;
    // Reaching the limit exactly also times out. With 5 allowed and frames of 2, the sums 2 and 4
    // return and 6 goes on.
    if (m_WaitConnectTime < m_MaxConnectTime) return;
  }
  OnConnectTimeOut();
}

void Connecter::OnConnectTimeOut() {
  owner_.State(ConnectState::ConnectTimeout);
  {
    std::lock_guard lock(lock_);
    m_WaitConnectTime = 0;
  }
  // Clears m_InConnecting; otherwise DoConnect would find the attempt still under way and return.
  Close();
  DoConnect();
}

void Connecter::Close() {
  {
    std::lock_guard lock(lock_);
    m_InConnecting = false;
    ++closeEpoch_;
    connected_ = false;
  }
  asio::post(io_, [self = shared_from_this()] { self->Dispose(); });
}

void Connecter::Dispose() {
  std::error_code ignored;
  if (m_Socket) m_Socket->close(ignored);
  // Closing aborts a pending connect; its completion still reaches OnConnectEnd, which ignores it
  // because Close ended the attempt.
  if (m_ConnectSocket) m_ConnectSocket->close(ignored);
  m_Socket.reset();
  m_ConnectSocket.reset();
}

}  // namespace kingdoms
