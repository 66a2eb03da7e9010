// ServerCodec: the client's message codec turned round for the server.
//
// It loads the same schema document the client loads, with the two message sections changing
// places: what the client encodes (section "encode") is what the server decodes, and what the
// client decodes (section "decode") is what the server encodes. The bytes, the Lua tables and
// the error lines are those of the client's codec (net/protocol_mgr.h), so a message the server
// sends decodes in the client exactly as one sent by a real server would.
//
// The codec's own lines speak from the client's side ("stoc" for what the server receives,
// "ctos" for what it sends); callers check identifiers first (KnowsIncoming, KnowsOutgoing) and
// log lines of their own.
//
// Thread-safety: the thread of the Lua state it is used with.
#pragma once

#include <cstdint>
#include <lua.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/protocol_mgr.h"

namespace kingdoms {

class ServerCodec {
 public:
  // True when the schema parsed and all three sections were built (failures are logged).
  bool Load(std::string_view pSchemaJson);

  // The identifier has a layout in the client's "encode" / "decode" section.
  bool KnowsIncoming(std::uint16_t pId) const;
  bool KnowsOutgoing(std::uint16_t pId) const;

  // Decodes a payload received from a client and pushes the new table; false, nothing pushed,
  // when the message is dropped (logged).
  bool Decode(lua_State* L, std::span<const std::uint8_t> pPayload);

  // Encodes the message table at stack index pTable into pPayload (replaced). False when the
  // message cannot be encoded: field errors are logged, an unusable table or `_id` is described
  // in pError. The stack is left as it was.
  bool Encode(lua_State* L, int pTable, std::vector<std::uint8_t>& pPayload, std::string& pError);

 private:
  ProtocolMgr mgr_;
};

}  // namespace kingdoms
