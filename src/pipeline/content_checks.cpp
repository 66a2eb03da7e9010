/*
 * Decides at build time whether one content file is acceptable. CheckContent sends scripts to
 * CheckLua, JSON types to CheckJson and pictures to the texture decoder; what they parse or decode
 * is dropped and just the verdict is returned.
 */
#include "pipeline/content_checks.h"

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <memory>

#include "platform/assets/texture_2d.h"
#include "platform/base/json_text.h"

namespace kingdoms {
namespace {

Status CheckJson(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Runs on the raw text, so a file nested too deeply is refused before a tree is built from it.
  // The builder's recursive search for references relies on this limit.
  if (Status depth = CheckJsonDepth(text); !depth) return depth;
  const auto parsed = ParseJsonText<nlohmann::json>(text);
  if (!parsed) return Status::Error("not valid JSON (" + parsed.error() + ")");
  return Status::Ok();
}

Status CheckLua(const std::string& packagePath, std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, LUA_SIGNATURE)) {
    return Status::Error("a precompiled Lua chunk; the client loads Lua source only");
  }
  const std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), &lua_close);
  if (!lua) return Status::Error("cannot start Lua to check the script");
  // Named after the source file, as the author knows it ("Lua/Main.lua", not its packed name).
  std::string source = packagePath;
  // Six is the length of ".bytes": "Lua/Main.lua.bytes" becomes "Lua/Main.lua".
  if (source.ends_with(".lua.bytes")) source.resize(source.size() - 6);
  const std::string chunkName = "@" + source;
  // Loading compiles the chunk without running it. The "@" makes Lua treat the name as a file
  // name, so messages begin like "Lua/Main.lua:12:". Mode "t" admits text only.
  if (luaL_loadbufferx(lua.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size(), chunkName.c_str(), "t") !=
      LUA_OK) {
    return Status::Error(lua_tostring(lua.get(), -1));
  }
  return Status::Ok();
}

}  // namespace

Status CheckContent(const std::string& packagePath, AssetType type, bool isScript, std::span<const std::uint8_t> bytes) {
  // Comes before the switch because a script is packed as a TextAsset, which the default case
  // would accept without compiling it.
  if (isScript) return CheckLua(packagePath, bytes);
  switch (type) {
    case AssetType::ObjectTemplate:
    case AssetType::SpriteAtlas:
    case AssetType::DataAsset:
      return CheckJson(bytes);
    case AssetType::Texture2D:
      return Texture2D::Decode(packagePath, bytes).status();
    default:
      return Status::Ok();
  }
}

}  // namespace kingdoms
