// NetDataPanel: the dispatch of received server messages to the Lua game, owned by the network
// manager (net/net_manager.h) beside the connection and the codec it uses.
//
// Payloads that the frame cut (net/socket_read.h) took from the receive buffer wait in the
// connection's 50-slot queue (net/net_data_queue.h) in order of arrival. Update, once per frame
// after the connection update, disposes of at most 5 of them: each is taken from the queue
// (under the queue lock), decoded outside the lock straight onto the Lua stack by the "decode"
// layout of its identifier (ProtocolMgr::BytesToLuaTableInProtectedCall) and handed, still on
// the stack, to the Lua game's receive callback (UtilityCSCallLua::OnNetReceiveNetData, looked
// up by its path at every call). A payload that does not decode is dropped (the decoder has logged why) and the
// next one goes on. A message taken from the queue is dispatched or dropped, never retried;
// without a Lua environment there is nobody to dispatch to and it is dropped as well.
//
// When the Lua callback raises, the error is logged by the callback bridge and the dispatching
// of this update ends there; the messages still waiting go out in the next update.
//
// The messages of one update share one protected Lua call (and one lookup of the layout key
// cache); each callback still runs in a protected call of its own. A Lua error outside the
// callbacks (out of memory while decoding) drops the message being decoded, logs
// "NetDataPanel: message dropped: " + the error and ends the update's dispatching. The payload
// being dispatched is held in a buffer whose storage goes back to the queue, so a steady stream
// of messages allocates nothing on this side.
//
// A full queue refuses a payload (AddNetData logs "NetDataPanel has full" and returns false);
// the frame cut then leaves the frame in the receive buffer, so nothing received is lost.
//
// Thread-safety: AddNetData may be called from any thread (the queue has its own lock; the
// caller may hold the read lock). TryDisposeNetData and Update: main thread only.
#pragma once

#include <cstdint>
#include <lua.hpp>
#include <vector>

#include "net/net_data_queue.h"

namespace kingdoms {

class ProtocolMgr;

class NetDataPanel {
 public:
  static constexpr int kMaxDisposePerUpdate = 5;

  // REQUIRES: both outlive the panel.
  NetDataPanel(NetDataQueue& pQueue, const ProtocolMgr& pCodec) : queue_(pQueue), codec_(pCodec) {}
  NetDataPanel(const NetDataPanel&) = delete;
  NetDataPanel& operator=(const NetDataPanel&) = delete;

  // Queues one payload (moved from). False, with the payload left in pNetDatas, when the queue
  // is full.
  bool AddNetData(std::vector<std::uint8_t>& pNetDatas);

  // Dispatches the oldest waiting message into L (null: no environment, the message is
  // dropped). False when the Lua callback raised (dispatching should stop for this update);
  // true otherwise, also when nothing was waiting. The stack is left as it was.
  bool TryDisposeNetData(lua_State* L);

  // Up to kMaxDisposePerUpdate messages into L, stopping early at a Lua error or an empty queue.
  void Update(lua_State* L);

 private:
  // What one protected dispatch call is given and leaves behind; plain data, so that a Lua
  // error cannot skip a destructor.
  struct DispatchCall {
    NetDataPanel* panel;
    int limit;
    bool callbackRaised;
  };

  // Up to pLimit waiting messages into L, in one protected call for all of them. False when the
  // Lua callback raised.
  bool Dispatch(lua_State* L, int pLimit);
  // lua_CFunction, argument: the DispatchCall.
  static int DispatchProtected(lua_State* L);

  NetDataQueue& queue_;
  const ProtocolMgr& codec_;
  // The payload being dispatched; its storage goes back to the queue with the next Take.
  std::vector<std::uint8_t> payload_;
};

}  // namespace kingdoms
