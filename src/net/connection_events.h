// ConnectionEvents: what the connecter, the reader and the writer of one connection tell the
// connection that owns them (NetSocket), and nothing more.
//
// Every Init of the connection makes a new set of sides and gives them a ConnectionLink that
// carries the number of that set (its generation). The owner applies a report only while its
// generation is the current one, so a side that was replaced (a connect that completes late, a
// receive that fails because its socket was closed) can never touch the connection that replaced
// it.
//
// Thread-safety: both reports may come from any thread (the main thread, the network thread).
#pragma once

#include <cstdint>

#include "net/net_const.h"

namespace kingdoms {

class ConnectionEvents {
 public:
  // The connecter's attempt reached a new state (ConnectInit, Connecting, Connected,
  // ConnectTimeout, Disconnect).
  virtual void ReportState(std::uint64_t pGeneration, ConnectState pState) = 0;
  // A send or a receive failed, or the server closed the connection: tear it down.
  virtual void ReportFailure(std::uint64_t pGeneration) = 0;

  virtual ~ConnectionEvents() = default;
};

// The sides' handle on their owner: the owner and the generation they belong to.
// REQUIRES: the owner outlives every side that holds the link.
class ConnectionLink {
 public:
  ConnectionLink(ConnectionEvents& pOwner, std::uint64_t pGeneration) : owner_(&pOwner), generation_(pGeneration) {}

  void State(ConnectState pState) const { owner_->ReportState(generation_, pState); }
  void Failure() const { owner_->ReportFailure(generation_); }

 private:
  ConnectionEvents* owner_;
  std::uint64_t generation_;
};

}  // namespace kingdoms
