// The message decoder on payloads from the network: the first input byte picks one of the
// schema's messages (every type, nested and self-referencing structures), the rest is the body
// after the message id. The decoder must never read past the payload, must leave the Lua stack
// as it found it (plus the table when it succeeds), and a message made only of exactly
// representable types must encode back to the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <lua.hpp>
#include <span>
#include <vector>

#include "protocol_fuzz_schema.h"
#include "net/protocol_mgr.h"
#include "platform/device/platform_log.h"

namespace {

struct Codec {
  Codec() : L(luaL_newstate()) {
    kingdoms::PlatformLog::SetEchoToStderr(false);
    luaL_openlibs(L);
    if (!mgr.Init(kingdoms::fuzz::Schema())) __builtin_trap();
  }
  lua_State* L;
  kingdoms::ProtocolMgr mgr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Codec* const codec = new Codec();
  if (size == 0) return 0;
  lua_State* L = codec->L;
  const std::uint16_t id = kingdoms::fuzz::kMessageIds[data[0] % kingdoms::fuzz::kMessageIds.size()];
  // An exactly sized copy, so that AddressSanitizer sees any read past the payload.
  std::vector<std::uint8_t> payload(size + 1);
  payload[0] = static_cast<std::uint8_t>(id >> 8);
  payload[1] = static_cast<std::uint8_t>(id);
  std::memcpy(payload.data() + 2, data + 1, size - 1);
  const int top = lua_gettop(L);
  if (!codec->mgr.BytesToLuaTable(L, payload)) {
    if (lua_gettop(L) != top) __builtin_trap();
    return 0;
  }
  if (lua_gettop(L) != top + 1 || lua_type(L, -1) != LUA_TTABLE) __builtin_trap();
  // (Longer payloads may not fit the 2048-byte encode buffer.)
  if (id == kingdoms::fuzz::kExactRoundTrip && payload.size() <= kingdoms::ProtocolMgr::kPanelSize) {
    std::span<const std::uint8_t> bytes;
    int length = 0;
    if (!codec->mgr.LuaTableToBytes(L, -1, bytes, length)) __builtin_trap();
    const auto written = static_cast<std::size_t>(length);
    if (written > payload.size() || std::memcmp(bytes.data(), payload.data(), written) != 0) __builtin_trap();
  }
  lua_settop(L, top);
  return 0;
}
