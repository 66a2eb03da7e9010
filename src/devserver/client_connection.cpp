/*
 * Drives one client socket through greeting, open, closing and closed by asio completions.
 * ReadSome and OnRead form the receive loop, which goes on only while OnRead starts the next
 * receive; Send, WriteNext and OnWritten form the send loop over the queue. Each ending passes
 * through Finish, whose callers first check that the state is not closed. The completion handlers
 * hold a shared_ptr, so the object outlives its pending operations.
 */
#include "devserver/client_connection.h"

#include <utility>

#include "diagnostics/format.h"

namespace kingdoms {
namespace {

// The overload with an error code keeps a peer that is already gone from throwing out of the
// constructor.
std::string PeerText(const asio::ip::tcp::socket& socket) {
  std::error_code error;
  const asio::ip::tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "unknown peer";
  return peer.address().to_string() + ":" + std::to_string(peer.port());
}

}  // namespace

// Members are set in declaration order, socket_ first: the timers and the peer text must read
// socket_, as the parameter has been moved from by then.
ClientConnection::ClientConnection(asio::ip::tcp::socket socket, std::int64_t id, Listener& listener,
                                   std::chrono::milliseconds idleTime)
    : socket_(std::move(socket)),
      drainTimer_(socket_.get_executor()),
      receiveStallTimer_(socket_.get_executor()),
      sendStallTimer_(socket_.get_executor()),
      idleTime_(idleTime),
      id_(id),
      listener_(listener),
      peer_(PeerText(socket_)) {}

void ClientConnection::Start() {
  StartStallTimer(receiveStallTimer_, "no greeting or frame completed");
  receiveStallArmed_ = true;
  ReadSome();
}

void ClientConnection::StartStallTimer(asio::steady_timer& timer, const char* reason) {
  // A new expiry cancels a wait still pending; its handler gets an error and returns. `reason` is
  // kept as a pointer and must outlive the wait, as the literals passed here do.
  timer.expires_after(idleTime_);
  timer.async_wait([self = shared_from_this(), reason](const std::error_code& error) {
    if (error || self->state_ == State::kClosed) return;
    const double seconds = std::chrono::duration<double>(self->idleTime_).count();
    self->Abort(Format("{0} in {1:F1} s", reason, seconds).value_or(reason), true);
  });
}

void ClientConnection::ReadSome() {
  socket_.async_read_some(asio::buffer(landing_),
                          [self = shared_from_this()](const std::error_code& error, std::size_t count) {
                            self->OnRead(error, count);
                          });
}

void ClientConnection::OnRead(const std::error_code& error, std::size_t count) {
  if (state_ == State::kClosed) return;
  if (error) {
    if (error == asio::error::eof) {
      Finish("closed by the client", false);
    } else {
      Finish("receive failed: " + error.message(), true);
    }
    return;
  }
  // While closing, what the client still sends is not read.
  if (state_ == State::kClosing) return;
  reader_.Append(std::span<const std::uint8_t>(landing_).first(count));
  if (reader_.greeting() == FrameReader::Greeting::kRejected) {
    Abort("the stream did not start with the greeting", true);
    return;
  }
  bool completed = false;
  if (reader_.greeting() == FrameReader::Greeting::kDone && !greeted_) {
    greeted_ = true;
    completed = true;
    state_ = State::kOpen;
    listener_.OnGreeted(*this);
  }
  std::span<const std::uint8_t> payload;
  // The listener may end the connection inside a callback, so the state is checked before each
  // payload and once more after the loop, where returning ends the receive loop.
  while (state_ == State::kOpen && reader_.NextPayload(payload)) {
    completed = true;
    listener_.OnPayload(*this, payload);
  }
  if (state_ != State::kOpen && state_ != State::kGreeting) return;
  // If an incomplete frame is already being timed and nothing was completed, neither branch below
  // runs and the deadline stands. A completed frame with more bytes behind it starts a new period.
  const bool holding = !greeted_ || reader_.buffered() > 0;
  if (!holding) {
    receiveStallTimer_.cancel();
    receiveStallArmed_ = false;
  } else if (completed || !receiveStallArmed_) {
    StartStallTimer(receiveStallTimer_, "no greeting or frame completed");
    receiveStallArmed_ = true;
  }
  ReadSome();
}

bool ClientConnection::Send(std::vector<std::uint8_t> frame) {
  if (state_ != State::kOpen) return false;
  // The frame in flight counts too, since its bytes leave queuedBytes_ only in OnWritten.
  if (queuedBytes_ + frame.size() > kMaxQueuedBytes) {
    Abort("more than 64 MiB waiting to be sent", true);
    return false;
  }
  queuedBytes_ += frame.size();
  queue_.push_back(std::move(frame));
  // Further sends do not restart a running timer; only a completed write does, so queueing more
  // cannot postpone the deadline.
  if (queuedBytes_ > kMaxUnreadBytes && !sendStallArmed_) {
    StartStallTimer(sendStallTimer_, "more than 4 MiB left unread, no frame taken");
    sendStallArmed_ = true;
  }
  if (!writing_) WriteNext();
  return true;
}

// Asio does not copy the buffer. Appending to a deque keeps references to its elements valid, so
// Send may queue more while the front frame is going out.
void ClientConnection::WriteNext() {
  writing_ = true;
  asio::async_write(socket_, asio::buffer(queue_.front()),
                    [self = shared_from_this()](const std::error_code& error, std::size_t) { self->OnWritten(error); });
}

void ClientConnection::OnWritten(const std::error_code& error) {
  writing_ = false;
  if (state_ == State::kClosed) return;
  if (error) {
    Finish("send failed: " + error.message(), true);
    return;
  }
  queuedBytes_ -= queue_.front().size();
  queue_.pop_front();
  if (queuedBytes_ > kMaxUnreadBytes) {
    StartStallTimer(sendStallTimer_, "more than 4 MiB left unread, no frame taken");
  } else if (sendStallArmed_) {
    sendStallTimer_.cancel();
    sendStallArmed_ = false;
  }
  if (!queue_.empty()) {
    WriteNext();
  } else if (state_ == State::kClosing) {
    // The last queued frame is out, so the orderly close ends here without waiting for the drain
    // timer.
    Finish(closeReason_, false);
  }
}

void ClientConnection::Close(const std::string& reason) {
  if (state_ == State::kClosing || state_ == State::kClosed) return;
  // With no write in flight the queue is empty, because Send and OnWritten start the next write at
  // once.
  if (!writing_) {
    Finish(reason, false);
    return;
  }
  state_ = State::kClosing;
  closeReason_ = reason;
  drainTimer_.expires_after(kDrainTime);
  drainTimer_.async_wait([self = shared_from_this()](const std::error_code& error) {
    if (!error) self->Abort(self->closeReason_ + "; frames not yet sent were dropped", true);
  });
}

void ClientConnection::Abort(const std::string& reason, bool error) {
  if (state_ == State::kClosed) return;
  Finish(reason, error);
}

void ClientConnection::Finish(const std::string& reason, bool error) {
  // Set first, so that a Send, Close or Abort called from OnClosed finds the connection ended and
  // does nothing.
  state_ = State::kClosed;
  drainTimer_.cancel();
  receiveStallTimer_.cancel();
  sendStallTimer_.cancel();
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  // The queue stays as it is: a send in flight still refers to its front frame until its
  // completion has run.
  socket_.close(ignored);
  listener_.OnClosed(*this, reason, error);
}

}  // namespace kingdoms
