#include "devserver/server_codec.h"

#include <optional>
#include <string>
#include <utility>

#include "net/protocol_dispose.h"

namespace kingdoms {
namespace {

bool Knows(const std::optional<MessageTable>& table, std::uint16_t id) {
  return table && table->contains(id);
}

}  // namespace

bool ServerCodec::Load(std::string_view pSchemaJson) {
  std::optional<ProtocolJson> root = ProtocolDispose::GetJsonRoot(pSchemaJson);
  if (!root) return false;
  // The two message sections trade names; a missing one stays missing on the other side, so
  // the load fails as the client's would.
  if (root->is_object()) {
    ProtocolJson turned = ProtocolJson::object();
    for (auto& member : root->items()) {
      const std::string& name = member.key();
      turned[name == "encode" ? "decode" : name == "decode" ? "encode" : name] = std::move(member.value());
    }
    *root = std::move(turned);
  }
  return mgr_.Init(root->dump());
}

bool ServerCodec::KnowsIncoming(std::uint16_t pId) const { return Knows(mgr_.GetAllSTC(), pId); }

bool ServerCodec::KnowsOutgoing(std::uint16_t pId) const { return Knows(mgr_.GetAllCTS(), pId); }

bool ServerCodec::Decode(lua_State* L, std::span<const std::uint8_t> pPayload) {
  return mgr_.BytesToLuaTable(L, pPayload);
}

bool ServerCodec::Encode(lua_State* L, int pTable, std::vector<std::uint8_t>& pPayload, std::string& pError) {
  std::span<const std::uint8_t> bytes;
  int length = 0;
  if (!mgr_.LuaTableToBytes(L, pTable, bytes, length, &pError)) return false;
  pPayload.assign(bytes.begin(), bytes.begin() + length);
  return true;
}

}  // namespace kingdoms
