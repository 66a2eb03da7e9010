// ProtocolMgr: the loaded protocol schema and the two entry points of the message codec.
//
// It holds three tables of layouts: the named structures ("struct"), the client-to-server
// messages ("encode") and the server-to-client messages ("decode"), each absent until the schema
// has been loaded. Init builds them from the schema text in the order struct, encode, decode;
// each is replaced as soon as it is built, and a section that fails ends the load, leaving the
// tables built before it in place and the later ones as they were.
//
// The payload of a message is its identifier as an unsigned 16-bit big-endian number followed by
// its fields in layout order (net/protocol_writer.h has the encoding of each type). Encoding
// writes into one 2048-byte buffer owned by the manager (m_TabBytePanel), cleared before every
// encode; its bytes are valid until the next encode. Decoding creates new Lua tables, which the
// Lua side owns.
//
// Neither entry point lets a Lua error escape: they run their Lua work inside a protected call
// and answer false after logging. Nothing in a received payload can make the decoder read past
// it: a payload shorter than its layout is dropped with an error line.
//
// Thread-safety: main thread only (the tables are read-only after the load, the encode buffer is
// shared by every encode).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <lua.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/layout_program.h"
#include "net/protocol_dispose.h"
#include "platform/core/routine.h"

namespace kingdoms {

class ProtocolMgr {
 public:
  static constexpr std::size_t kPanelSize = 2048;

  // What one received payload may decode into: at most this many Lua values (tables included)
  // for a payload of pPayloadBytes bytes. Every value on the wire takes at least one byte except
  // a structure without fields, which a list would otherwise multiply into millions of tables
  // from a few bytes; a payload past the bound is dropped with an error line. Every decoder of
  // this codec's layouts (the client's, the development server's) uses the same bound.
  static constexpr std::size_t kDecodedValuesPerByte = 8;
  static constexpr std::size_t kDecodedValuesFloor = 256;  // small messages with a few empty structures
  static constexpr std::size_t MaxDecodedValues(std::size_t pPayloadBytes) {
    return std::max(kDecodedValuesFloor, kDecodedValuesPerByte * pPayloadBytes);
  }

  // The codec of the network manager's service (net/net_manager.h), which it brings into being
  // when there is none; the boot loads the schema into it. Codecs made as values (the
  // development server's, tests) are independent of it. REQUIRES: a player exists (the service
  // is a scene object).
  static ProtocolMgr& instance();

  ProtocolMgr() = default;
  ProtocolMgr(const ProtocolMgr&) = delete;
  ProtocolMgr& operator=(const ProtocolMgr&) = delete;

  // The stepwise load of the schema asset (NetConst::protocolJsonFile1) through the asset bundle
  // manager, which must have been initialised. When the routine ends the tables are built (see
  // Init) or the load failed with its errors logged. An asset that is missing or not a text
  // asset logs "loca ptcl.json err : " and leaves the tables as they were. REQUIRES: this
  // manager outlives the routine.
  Routine LoadProtocolFile();

  // Builds the tables from the schema text. True when all three sections were built; failures
  // are logged (see net/protocol_dispose.h for the texts). The message layouts are then compiled
  // for the codec (net/layout_program.h), structure names resolved against the structure table
  // as it is now, also where a failed load left tables of an earlier load in place.
  bool Init(std::string_view pJsonText);

  // The compiled program of a message layout of this manager's tables (or of a layout inside
  // one), or null.
  const LayoutProgram* CompiledLayout(const Protocol& pLayout) const { return m_Programs.Find(pLayout); }

  // The named structure, or null after logging "can not find struct of " + the name.
  const Protocol* GetStruct(std::string_view pStructName) const;

  const std::optional<StructTable>& GetAllStruct() const { return m_Struct; }
  const std::optional<MessageTable>& GetAllCTS() const { return m_Cts; }
  const std::optional<MessageTable>& GetAllSTC() const { return m_Stc; }

  // Encodes the message table at stack index pLuaTable by its "encode" layout (its `_id`).
  // On return pBytes is the whole encode buffer and pLen the payload length (0 on failure).
  // False, without a log line, when the value is nil or none. A value that is not a table or a
  // table without a numeric `_id` is the caller's error: its text goes to pBridgeError when
  // given (the caller logs it), else it is logged here. An identifier without a layout logs
  // "ctos can not find protocol Id:" + id; a bad field value or a payload over 2048 bytes logs
  // "协议id:" + id + "参数错误 ：" + the reason + the stack trace. The stack is left as it was.
  bool LuaTableToBytes(lua_State* L, int pLuaTable, std::span<const std::uint8_t>& pBytes, int& pLen,
                       std::string* pBridgeError = nullptr);

  // Decodes one received payload (the whole span, from offset 0) by its "decode" layout and
  // pushes the new table (with `_id`); bytes after the last field are ignored. Returns false and
  // pushes nothing when the message is dropped: an identifier without a layout logs
  // "stoc can not find protocol Id:" + id; a payload shorter than its layout, a negative list
  // count, a payload that would decode into more than MaxDecodedValues(size) values or a Lua
  // error logs a line naming the message and the field.
  bool BytesToLuaTable(lua_State* L, std::span<const std::uint8_t> pBytes) const;

  // BytesToLuaTable for a caller that decodes several messages inside one protected call of its
  // own (the dispatch of a frame): the same decode, results and error lines, except that a Lua
  // error (out of memory) raises into the caller's protected call. pKeyCache is the stack index
  // of the layout key cache (net/layout_keys.h), which the caller pushes once.
  // REQUIRES: inside a protected Lua call; 3 free stack slots.
  bool BytesToLuaTableInProtectedCall(lua_State* L, int pKeyCache, std::span<const std::uint8_t> pBytes) const;

  // Decodes the fields of message pId by pLayout (a layout of this manager's tables runs its
  // compiled program; any other is compiled for the call), read from pBytes at pOffset (after the
  // identifier), into a new table (with `_id`) pushed on L, inside a protected call, reading at
  // most pValueBudget values besides the message table. False, with the reason in pError and
  // nothing pushed, for a short payload, a negative list count, an exceeded budget or a Lua error.
  bool DecodeLayoutToLuaTable(lua_State* L, const Protocol& pLayout, std::uint16_t pId,
                              std::span<const std::uint8_t> pBytes, std::size_t pOffset, std::size_t pValueBudget,
                              std::string& pError) const;

 private:
  // The identifier's two bytes at the head of a payload.
  static constexpr std::size_t kIdBytes = 2;

  bool BuildTables(std::string_view pJsonText);
  // A "decode" layout and its compiled program.
  struct DecodeEntry {
    const Protocol* layout = nullptr;
    const LayoutProgram* program = nullptr;
  };
  // The entry of the payload's identifier (in pId), found by one array read, or null after
  // logging why there is none.
  const DecodeEntry* FindDecodeEntry(std::span<const std::uint8_t> pBytes, std::uint16_t& pId) const;

  std::optional<StructTable> m_Struct;
  std::optional<MessageTable> m_Cts;
  std::optional<MessageTable> m_Stc;
  CompiledLayouts m_Programs;
  // The "decode" entries by identifier (empty where none), up to the highest identifier.
  std::vector<DecodeEntry> m_DecodeEntries;
  std::size_t m_PanelIndex = 0;
  std::array<std::uint8_t, kPanelSize> m_TabBytePanel{};
};

}  // namespace kingdoms
