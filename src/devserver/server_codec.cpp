/*
 * Turns one schema document into two message codecs for the server, one for reading what clients
 * send and one for writing what they read. Load builds each from its own rewritten copy of the
 * schema, so it must succeed before either direction finds a layout. Decode reads the identifier,
 * finds the layout, counts the values against a budget and only then builds the Lua table. Encode
 * goes the other way through the fixed buffer panel_, with the field writing inside a protected
 * Lua call so that script errors come back as text.
 */
#include "devserver/server_codec.h"

#include <optional>
#include <string>
#include <utility>

#include "devserver/decode_budget.h"
#include "diagnostics/format.h"
#include "net/layout_keys.h"
#include "net/protocol_conver.h"
#include "net/protocol_dispose.h"
#include "net/protocol_writer.h"

namespace kingdoms {
namespace {

// Every list whose element type is "float" takes `elementType` instead, in every body.
void RetypeFloatLists(ProtocolJson& value, const char* elementType) {
  // The empty check must precede front(), which is undefined on an empty array. Only the element
  // name inside a list is replaced: ["float"] becomes ["float64"], while "at": "float" is a plain
  // string and stays.
  if (value.is_array() && !value.empty() && value.front() == "float") value.front() = elementType;
  if (value.is_array() || value.is_object()) {
    for (ProtocolJson& member : value) RetypeFloatLists(member, elementType);
  }
}

// The document one side of the server loads: the structures, and the client's section
// `clientSection` under the name `ownSection`, float lists retyped. The side's other message
// section is left empty (the other side builds it); a missing member stays missing, so the load
// fails as the client's would.
std::string OneSide(const ProtocolJson& root, const char* clientSection, const char* ownSection,
                    const char* floatElementType) {
  ProtocolJson side = ProtocolJson::object();
  if (root.contains("struct")) side["struct"] = root.at("struct");
  if (root.contains(clientSection)) side[ownSection] = root.at(clientSection);
  if (root.contains(ownSection)) side[clientSection] = ProtocolJson::object();
  RetypeFloatLists(side, floatElementType);
  // The replace handler substitutes invalid UTF-8 in the schema's strings; the default handler
  // would throw from dump.
  return side.dump(-1, ' ', false, ProtocolJson::error_handler_t::replace);
}

const Protocol* Find(const std::optional<MessageTable>& table, std::uint16_t id) {
  if (!table) return nullptr;
  auto found = table->find(id);
  return found != table->end() ? found->second.get() : nullptr;
}

// Plain data, so that a Lua error raised inside the protected calls skips no destructor.
struct EncodeCall {
  const LayoutProgram* program;
  std::span<std::uint8_t> panel;
  std::size_t offset;
  bool ok;
  ProtocolWriter::Error error;
};

// Arguments: the message table, the EncodeCall.
int EncodeProtected(lua_State* L) {
  auto* call = static_cast<EncodeCall*>(lua_touserdata(L, 2));
  PushLayoutKeyCache(L);
  ProtocolWriter writer(L, call->panel, call->offset, lua_gettop(L));
  call->ok = writer.SetLuaTableToProtocol(1, call->program);
  if (!call->ok) call->error = writer.error();
  return 0;
}

std::string LuaErrorText(lua_State* L) {
  // An error object that is neither a string nor a number gives null here. The text is copied
  // before the pop, since Lua may free the string once it leaves the stack.
  const char* text = lua_tostring(L, -1);
  std::string message = text != nullptr ? text : "Lua error";
  lua_pop(L, 1);
  return message;
}

}  // namespace

bool ServerCodec::Load(std::string_view pSchemaJson) {
  const std::optional<ProtocolJson> root = ProtocolDispose::GetJsonRoot(pSchemaJson);
  if (!root) return false;
  if (!root->is_object()) return incoming_.Init(pSchemaJson);  // fails with the client's texts
  // The second codec is not built when the first fails, so after a false result the two directions
  // may differ in what they know.
  return incoming_.Init(OneSide(*root, "encode", "decode", "float64")) &&
         outgoing_.Init(OneSide(*root, "decode", "encode", "float32"));
}

const Protocol* ServerCodec::IncomingLayout(std::uint16_t pId) const { return Find(incoming_.GetAllSTC(), pId); }

const Protocol* ServerCodec::OutgoingLayout(std::uint16_t pId) const { return Find(outgoing_.GetAllCTS(), pId); }

bool ServerCodec::KnowsIncoming(std::uint16_t pId) const { return IncomingLayout(pId) != nullptr; }

bool ServerCodec::KnowsOutgoing(std::uint16_t pId) const { return OutgoingLayout(pId) != nullptr; }

bool ServerCodec::Decode(lua_State* L, std::span<const std::uint8_t> pPayload, std::string& pError) {
  std::size_t offset = 0;
  std::uint16_t id = 0;
  const Protocol* layout = nullptr;
  // The layout lookup runs only when two bytes could be read as the identifier, and offset then
  // points at the first field.
  if (!ProtocolConver::GetUInt16(pPayload, offset, id) || (layout = IncomingLayout(id)) == nullptr) {
    pError = "no layout for the message";
    return false;
  }
  const std::size_t budget = DecodeBudgetFor(pPayload.size());
  if (!DecodesWithinBudget(incoming_, *layout, pPayload, offset, budget)) {
    pError = Format("it would decode into more than {0} values ({1} per payload byte)", budget, kValuesPerPayloadByte)
                 .value_or("");
    return false;
  }
  return incoming_.DecodeLayoutToLuaTable(L, *layout, id, pPayload, offset, budget, pError);
}

bool ServerCodec::Encode(lua_State* L, int pTable, std::vector<std::uint8_t>& pPayload, std::string& pError) {
  if (!lua_istable(L, pTable)) {
    pError = "the message is not a table";
    return false;
  }
  // Callers may pass a relative index such as -1, which would name another value after the push
  // below.
  const int table = lua_absindex(L, pTable);
  lua_pushliteral(L, "_id");
  // The raw read runs no metamethod, so no script code can raise an error here, outside the
  // protected call.
  lua_rawget(L, table);
  int isInteger = 0;
  const lua_Integer id = lua_tointegerx(L, -1, &isInteger);
  lua_pop(L, 1);
  if (isInteger == 0) {
    pError = "field '_id' of the message is not an integer";
    return false;
  }
  // The range is tested before narrowing: 65543 cast to 16 bits would be 7 and select the wrong
  // layout.
  const Protocol* layout = id >= 0 && id <= 0xFFFF ? OutgoingLayout(static_cast<std::uint16_t>(id)) : nullptr;
  if (layout == nullptr) {
    pError = Format("message {0} is not in the schema's \"decode\" section", id).value_or("");
    return false;
  }
  if (!lua_checkstack(L, 4)) {
    pError = "Lua stack overflow";
    return false;
  }
  // The buffer is reused between calls, so bytes of the previous message are cleared first.
  panel_.fill(0);
  EncodeCall call{outgoing_.CompiledLayout(*layout), panel_, 0, false, {}};
  ProtocolConver::SetUInt16(call.panel, call.offset, static_cast<std::uint16_t>(id));
  lua_pushcfunction(L, EncodeProtected);
  lua_pushvalue(L, table);
  lua_pushlightuserdata(L, &call);
  if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
    pError = Format("message not encoded: message {0}, {1}", id, LuaErrorText(L)).value_or("");
    return false;
  }
  if (!call.ok) {
    pError = Format("message not encoded: message {0}, {1}", id, ProtocolWriter::Describe(call.error)).value_or("");
    return false;
  }
  // After the writes, call.offset is the encoded length, identifier included. Every failure
  // returns earlier, so pPayload then keeps its old content.
  pPayload.assign(panel_.begin(), panel_.begin() + static_cast<std::ptrdiff_t>(call.offset));
  return true;
}

}  // namespace kingdoms
