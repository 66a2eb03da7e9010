/*
 * Loads the schema into tables and uses them to convert messages between Lua tables and bytes.
 * Init fills the struct, encode and decode tables, compiles their layouts and indexes the decode
 * layouts by id. Encoding writes the id and then the fields into one buffer owned by the manager,
 * which the next encode overwrites. Decoding reads the id, finds its entry and lets a reader fill
 * a new Lua table. Work that can raise a Lua error runs in a protected call and leaves its outcome
 * in a plain struct, which is turned into log text afterwards.
 */
#include "net/protocol_mgr.h"

#include <vector>

#include "diagnostics/logger.h"
#include "net/error_trace.h"
#include "net/layout_keys.h"
#include "net/protocol_conver.h"
#include "net/protocol_reader.h"
#include "net/protocol_writer.h"

namespace kingdoms {
namespace {

// What a protected encode leaves behind; plain data, so a Lua error cannot skip a destructor.
struct EncodeCall {
  // The caller starts with kOk, and EncodeProtected overwrites it only on failure.
  enum class Status : std::uint8_t { kOk, kBadId, kUnknownId, kBadField };
  const ProtocolMgr* mgr;
  const MessageTable* cts;
  std::span<std::uint8_t> panel;
  // Points at the manager's m_PanelIndex, so the position reached is still known after the
  // protected call returns.
  std::size_t* offset;
  Status status;
  // Stays 0 until "_id" has been read, so an error raised by an __index handler for "_id" is
  // logged with id 0.
  std::uint16_t id;
  int idType;
  ProtocolWriter::Error error;
};

// Arguments: the message table, the EncodeCall.
int EncodeProtected(lua_State* L) {
  auto* call = static_cast<EncodeCall*>(lua_touserdata(L, 2));
  call->idType = lua_getfield(L, 1, "_id");  // as Lua reads it: __index counts
  int isInteger = 0;
  // Accepts whatever Lua can convert to an integer, so 1001.0 and the string "1001" pass, while
  // 1.5 and nil do not.
  const lua_Integer id = lua_tointegerx(L, -1, &isInteger);
  if (isInteger == 0) {
    call->status = EncodeCall::Status::kBadId;
    return 0;
  }
  call->id = static_cast<std::uint16_t>(id);
  ProtocolConver::SetUInt16(call->panel, *call->offset, call->id);
  auto found = call->cts->find(call->id);
  if (found == call->cts->end()) {
    call->status = EncodeCall::Status::kUnknownId;
    return 0;
  }
  PushLayoutKeyCache(L);
  // lua_gettop gives the stack index of the key cache pushed just above.
  ProtocolWriter writer(L, call->panel, *call->offset, lua_gettop(L));
  if (!writer.SetLuaTableToProtocol(1, call->mgr->CompiledLayout(*found->second))) {
    // Copied out because the writer is gone once this function returns.
    call->error = writer.error();
    call->status = EncodeCall::Status::kBadField;
  }
  return 0;
}

// Carries the input and outcome of one decode. The program and payload are borrowed and must
// outlive the call; offset is where the fields begin.
struct DecodeCall {
  const LayoutProgram* program;
  std::span<const std::uint8_t> payload;
  std::size_t offset;
  std::size_t budget;
  std::uint16_t id;
  bool ok;
  ProtocolReader::Error error;
};

// Inside a protected call, with the layout key cache at stack index pCache: pushes the new table
// (call->ok) or, after a decode failure, nothing (the reason in call->error).
void DecodeOntoStack(lua_State* L, DecodeCall* call, int pCache) {
  const int top = lua_gettop(L);
  // The extra slot is for the id, which is stored before the fields.
  lua_createtable(L, 0, call->program->fields() + 1);
  PushIdKey(L, pCache);
  lua_pushinteger(L, call->id);
  lua_rawset(L, -3);
  ProtocolReader reader(L, call->payload, call->offset, pCache, call->budget);
  call->ok = reader.SetItemToLuaTable(-1, call->program);
  if (!call->ok) {
    call->error = reader.error();
    // Drops the partly filled table, so a failed decode leaves the stack as it was.
    lua_settop(L, top);
  }
}

// Argument: the DecodeCall. Result: the new table, or nil when the decode failed.
int DecodeProtected(lua_State* L) {
  auto* call = static_cast<DecodeCall*>(lua_touserdata(L, 1));
  PushLayoutKeyCache(L);
  DecodeOntoStack(L, call, lua_gettop(L));
  // With no result returned, lua_pcall pads the one it was asked for with nil, so the caller has
  // exactly one value to pop either way.
  return call->ok ? 1 : 0;
}

}  // namespace

// Compiles and indexes again even when BuildTables failed, because a failed reload may already
// have replaced the struct or encode table. The return value still reports that failure.
bool ProtocolMgr::Init(std::string_view pJsonText) {
  const bool built = BuildTables(pJsonText);
  std::vector<const Protocol*> layouts;
  for (const auto* table : {&m_Cts, &m_Stc}) {
    if (!*table) continue;
    for (const auto& [id, layout] : **table) layouts.push_back(layout.get());
  }
  m_Programs.Compile(m_Struct ? &*m_Struct : nullptr, layouts);
  m_DecodeEntries.clear();
  if (m_Stc) {
    for (const auto& [id, layout] : *m_Stc) {
      if (id < 0 || id > UINT16_MAX) continue;  // no payload can carry it
      const auto index = static_cast<std::size_t>(id);
      // The vector is indexed by id and may have gaps: ids 2 and 5 give six entries, of which 0,
      // 1, 3 and 4 keep a null layout and count as unknown.
      if (index >= m_DecodeEntries.size()) m_DecodeEntries.resize(index + 1);
      m_DecodeEntries[index] = {layout.get(), m_Programs.Find(*layout)};
    }
  }
  return built;
}

// Each table is replaced as soon as its section succeeds, with no rollback: if "encode" fails, the
// new structures stay beside the old message tables.
bool ProtocolMgr::BuildTables(std::string_view pJsonText) {
  std::optional<ProtocolJson> root = ProtocolDispose::GetJsonRoot(pJsonText);
  if (!root) return false;
  std::optional<NamedProtocols> structs = ProtocolDispose::GetSection(*root, "struct", nullptr);
  if (!structs) return false;
  // Must be filled before the message sections, which resolve structure names through it.
  m_Struct.emplace(structs->begin(), structs->end());
  std::optional<NamedProtocols> encode = ProtocolDispose::GetSection(*root, "encode", &*m_Struct);
  if (!encode) return false;
  m_Cts = ProtocolDispose::ProtocolsToIntId(*encode);
  std::optional<NamedProtocols> decode = ProtocolDispose::GetSection(*root, "decode", &*m_Struct);
  if (!decode) return false;
  m_Stc = ProtocolDispose::ProtocolsToIntId(*decode);
  return true;
}

const Protocol* ProtocolMgr::GetStruct(std::string_view pStructName) const {
  return FindStruct(m_Struct ? &*m_Struct : nullptr, pStructName);
}

// pBytes views the whole buffer and only its first pLen bytes are the message; the view holds
// until the next call clears the buffer. On failure pLen is 0. The Lua stack is left as it was
// found.
bool ProtocolMgr::LuaTableToBytes(lua_State* L, int pLuaTable, std::span<const std::uint8_t>& pBytes, int& pLen,
                                  std::string* pBridgeError) {
  m_PanelIndex = 0;
  m_TabBytePanel.fill(0);
  pBytes = m_TabBytePanel;
  pLen = 0;
  if (L == nullptr || lua_isnoneornil(L, pLuaTable)) return false;
  // Goes to the caller's string if there is one, otherwise to the log. It returns false so that a
  // failing check can return it directly.
  auto bridgeError = [&](std::string text) {
    if (pBridgeError != nullptr) {
      *pBridgeError = std::move(text);
    } else {
      Logger::LogError("{0}", text);
    }
    return false;
  };
  if (!lua_istable(L, pLuaTable)) return bridgeError("message is not a table");
  if (!m_Cts) {
    Logger::LogError("ctos can not find protocol Id: the protocol is not loaded");
    return false;
  }
  if (!lua_checkstack(L, 4)) return bridgeError("Lua stack overflow");
  EncodeCall call{this, &*m_Cts, m_TabBytePanel, &m_PanelIndex, EncodeCall::Status::kOk, 0, LUA_TNIL, {}};
  // Made absolute before anything is pushed: a relative index such as -1 would mean the function
  // after the next line.
  const int table = lua_absindex(L, pLuaTable);
  lua_pushcfunction(L, EncodeProtected);
  lua_pushvalue(L, table);
  lua_pushlightuserdata(L, &call);
  const int status = lua_pcall(L, 2, 0, 0);
  if (status != LUA_OK) {
    // Null when the error value is neither a string nor a number. The text belongs to Lua, so it
    // is used before the pop.
    const char* message = lua_tostring(L, -1);
    LogErrorWithStackTrace("协议id:" + std::to_string(call.id) + "参数错误 ：" + (message != nullptr ? message : ""));
    lua_pop(L, 1);
    return false;
  }
  switch (call.status) {
    case EncodeCall::Status::kBadId:
      return bridgeError(std::string("field '_id' of the message is not an integer (") +
                         (call.idType == LUA_TNIL ? "nil" : "wrong kind") + ")");
    case EncodeCall::Status::kUnknownId:
      Logger::LogError("ctos can not find protocol Id:{0}", call.id);
      return false;
    case EncodeCall::Status::kBadField:
      LogErrorWithStackTrace("协议id:" + std::to_string(call.id) + "参数错误 ：" + ProtocolWriter::Describe(call.error));
      return false;
    case EncodeCall::Status::kOk:
      break;
  }
  // Set only on success, and it counts the id bytes as well as the fields.
  pLen = static_cast<int>(m_PanelIndex);
  return true;
}

// pId is filled in before the lookup so that callers can name it in their own messages. The entry
// is borrowed and becomes stale at the next Init.
const ProtocolMgr::DecodeEntry* ProtocolMgr::FindDecodeEntry(std::span<const std::uint8_t> pBytes,
                                                             std::uint16_t& pId) const {
  std::size_t offset = 0;
  if (!ProtocolConver::GetUInt16(pBytes, offset, pId)) {
    Logger::LogError("stoc payload of {0} bytes has no protocol Id", pBytes.size());
    return nullptr;
  }
  if (pId < m_DecodeEntries.size() && m_DecodeEntries[pId].layout != nullptr) return &m_DecodeEntries[pId];
  Logger::LogError("stoc can not find protocol Id:{0}", pId);
  return nullptr;
}

// On success one new table is left on the stack, on failure nothing.
bool ProtocolMgr::BytesToLuaTable(lua_State* L, std::span<const std::uint8_t> pBytes) const {
  if (L == nullptr) return false;
  std::uint16_t id = 0;
  const DecodeEntry* entry = FindDecodeEntry(pBytes, id);
  if (entry == nullptr) return false;
  std::string error;
  if (!DecodeLayoutToLuaTable(L, *entry->layout, id, pBytes, kIdBytes, MaxDecodedValues(pBytes.size()) - 1,  // the message table
                              error)) {
    Logger::LogError("stoc protocol Id:{0} dropped: {1}", id, error);
    return false;
  }
  return true;
}

// Makes no protected call of its own, so the caller must already be inside one. pKeyCache has to
// be an absolute index, because the new table is pushed before the cache is used.
bool ProtocolMgr::BytesToLuaTableInProtectedCall(lua_State* L, int pKeyCache, std::span<const std::uint8_t> pBytes) const {
  std::uint16_t id = 0;
  const DecodeEntry* entry = FindDecodeEntry(pBytes, id);
  if (entry == nullptr) return false;
  DecodeCall call{entry->program, pBytes, kIdBytes, MaxDecodedValues(pBytes.size()) - 1, id, false, {}};
  DecodeOntoStack(L, &call, pKeyCache);
  if (!call.ok) Logger::LogError("stoc protocol Id:{0} dropped: {1}", id, ProtocolReader::Describe(call.error, pBytes.size()));
  return call.ok;
}

bool ProtocolMgr::DecodeLayoutToLuaTable(lua_State* L, const Protocol& pLayout, std::uint16_t pId,
                                         std::span<const std::uint8_t> pBytes, std::size_t pOffset,
                                         std::size_t pValueBudget, std::string& pError) const {
  if (!lua_checkstack(L, 3)) {
    pError = "Lua stack overflow";
    return false;
  }
  const LayoutProgram* program = m_Programs.Find(pLayout);
  // Declared outside the branch because the program found in it must live until the protected call
  // has finished. Such a layout is compiled anew on each call.
  CompiledLayouts ownPrograms;  // for a layout from elsewhere
  if (program == nullptr) {
    ownPrograms.Compile(m_Struct ? &*m_Struct : nullptr, {&pLayout});
    program = ownPrograms.Find(pLayout);
  }
  DecodeCall call{program, pBytes, pOffset, pValueBudget, pId, false, {}};
  lua_pushcfunction(L, DecodeProtected);
  lua_pushlightuserdata(L, &call);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    // Copies the text before the pop, after which Lua may free it.
    pError = message != nullptr ? message : "Lua error";
    lua_pop(L, 1);
    return false;
  }
  if (!call.ok) {
    // Removes the nil that stands for the missing table.
    lua_pop(L, 1);
    pError = ProtocolReader::Describe(call.error, pBytes.size());
    return false;
  }
  return true;
}

}  // namespace kingdoms
