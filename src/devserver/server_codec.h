// ServerCodec: the client's message codec turned round for the server.
//
// It loads the same schema document the client loads. What the client encodes (section
// "encode") is what the server decodes, and what the client decodes (section "decode") is what
// the server encodes; the layouts, the bytes and the Lua tables are those of the client's codec
// (net/protocol_reader.h, net/protocol_writer.h), with one difference. The client writes a list
// element of type "float" as 8 bytes but reads one as 4; so the server reads such elements as 8
// bytes and writes them as 4, in lists of messages and of named structures alike (a single
// "float" field is 8 bytes both ways). A message the server sends therefore decodes in the client
// exactly as one from the real server would, and what the client sends reads back as it was.
//
// A received payload is first counted (devserver/decode_budget.h): one that would decode into
// more values than its size allows is refused before a single table is made.
//
// Its failures come back as one line of text for the caller to log (with the client and the
// script's context); only a schema that does not load is logged here, with the client's texts.
//
// Thread-safety: the thread of the Lua state it is used with.
#pragma once

#include <array>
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

  // Decodes a payload received from a client (its identifier known) and pushes the new table;
  // false, nothing pushed, with the reason in pError when the payload is too short for its
  // layout, has a negative list count, decodes into more values than its budget or fails in Lua.
  bool Decode(lua_State* L, std::span<const std::uint8_t> pPayload, std::string& pError);

  // Encodes the message table at stack index pTable into pPayload (replaced), at most 2048 bytes
  // as on the client. False with the reason in pError when it is not a table, its `_id` is not
  // an integer of the "decode" section, or a field cannot be written. The stack is left as it was.
  bool Encode(lua_State* L, int pTable, std::vector<std::uint8_t>& pPayload, std::string& pError);

 private:
  const Protocol* IncomingLayout(std::uint16_t pId) const;
  const Protocol* OutgoingLayout(std::uint16_t pId) const;

  // The client's "encode" section as this one's "decode" (float list elements read as 8 bytes),
  // and its "decode" section as this one's "encode" (float list elements written as 4 bytes).
  ProtocolMgr incoming_;
  ProtocolMgr outgoing_;
  std::array<std::uint8_t, ProtocolMgr::kPanelSize> panel_{};
};

}  // namespace kingdoms
