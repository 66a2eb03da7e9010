// NetDataPanel: the dispatch of received server messages to the Lua game.
//
// Payloads that the frame cut (net/socket_read.h) took from the receive buffer wait in the
// connection's 50-slot queue (net/net_data_queue.h) in order of arrival. Update, once per frame
// after the connection update, disposes of at most 5 of them: each is taken from the queue
// (under the queue lock), decoded outside the lock into a new Lua table by the "decode" layout of
// its identifier (ProtocolMgr::BytesToLuaTable) and handed to the Lua game's receive callback
// (UtilityCSCallLua::OnNetReceiveNetData). A payload that does not decode is dropped (the
// decoder has logged why) and the next one goes on. A message taken from the queue is dispatched
// or dropped, never retried; without a Lua environment there is nobody to dispatch to and it is
// dropped as well.
//
// When the Lua callback raises, the error is logged by the callback bridge and the dispatching
// of this update ends there; the messages still waiting go out in the next update.
//
// A full queue refuses a payload (AddNetData logs "NetDataPanel has full" and returns false);
// the frame cut then leaves the frame in the receive buffer, so nothing received is lost.
//
// Thread-safety: AddNetData may be called from any thread (the queue has its own lock; the
// caller may hold the read lock). TryDisposeNetData and Update: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "net/net_data_queue.h"

namespace kingdoms {

class NetDataPanel {
 public:
  static constexpr int kMaxDisposePerUpdate = 5;

  // The process-wide instance, over the queue of the process-wide connection.
  static NetDataPanel& instance();

  explicit NetDataPanel(NetDataQueue& pQueue) : queue_(pQueue) {}
  NetDataPanel(const NetDataPanel&) = delete;
  NetDataPanel& operator=(const NetDataPanel&) = delete;

  // Queues one payload (moved from). False, with the payload left in pNetDatas, when the queue
  // is full.
  bool AddNetData(std::vector<std::uint8_t>& pNetDatas);

  // Dispatches the oldest waiting message. False when the Lua callback raised (dispatching
  // should stop for this update); true otherwise, also when nothing was waiting.
  bool TryDisposeNetData();

  // Up to kMaxDisposePerUpdate messages, stopping early at a Lua error or an empty queue.
  void Update();

 private:
  NetDataQueue& queue_;
};

}  // namespace kingdoms
