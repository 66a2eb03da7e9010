/*
 * Publishes the asset classes to a Lua environment. The one public function builds a LuaClass per
 * C++ type, names Object as its base, and binds methods and properties through template arguments.
 * Where a member is overloaded or its result needs converting first, a small free function in the
 * unnamed namespace takes the object as its first parameter and is bound in the member's place. No
 * state is kept here between calls.
 */
#include "platform/assets/asset_type_bindings.h"

#include <optional>
#include <string>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/audio_clip.h"
#include "platform/assets/font.h"
#include "platform/assets/object_template.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/assets/text_asset.h"
#include "platform/assets/texture_2d.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/lua/lua_class.h"

namespace kingdoms {
namespace {

// LoadAsset also has a templated form that takes the wanted type; this wrapper pins the untyped
// one so that it can serve as a template argument.
Object* LoadBundleAsset(AssetBundle& bundle, std::string_view assetName) { return bundle.LoadAsset(assetName); }

std::string Text(const TextAsset& asset) { return std::string(asset.text()); }
// Built from the byte range, so zero bytes inside the asset stay in the string.
std::string Bytes(const TextAsset& asset) {
  const auto bytes = asset.bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The range check has to come before GetPixel. The 64-bit result keeps colours with a high red
// byte positive: 0xFF0000FF is 4278190335.
std::optional<std::int64_t> Pixel(const Texture2D& texture, int x, int y) {
  if (x < 0 || y < 0 || x >= texture.width() || y >= texture.height()) return std::nullopt;
  return texture.GetPixel(x, y);
}

std::int64_t FontSize(const Font& font) { return static_cast<std::int64_t>(font.bytes().size()); }

// A new tree of the template under `parent` (its local pose kept), or at the scene's root.
GameObject* InstantiateUnder(const ObjectTemplate& source, Transform* parent) { return source.Instantiate(parent); }
GameObject* InstantiateAtRoot(const ObjectTemplate& source) { return source.Instantiate(nullptr); }

}  // namespace

void RegisterAssetTypeBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  LuaClass<AssetBundle>(env, "AssetBundle")
      .Base<Object>()
      .Method<&AssetBundle::Contains>("Contains")
      .Method<&AssetBundle::GetAllAssetNames>("GetAllAssetNames")
      .Method<&LoadBundleAsset>("LoadAsset");
  LuaClass<TextAsset>(env, "TextAsset").Base<Object>().Property<&Text>("text").Property<&Bytes>("bytes");
  LuaClass<Texture2D>(env, "Texture2D")
      .Base<Object>()
      .Property<&Texture2D::width>("width")
      .Property<&Texture2D::height>("height")
      .Property<&Texture2D::isReadable>("isReadable")
      .Method<&Pixel>("GetPixel");
  LuaClass<Sprite>(env, "Sprite").Base<Object>().Property<&Sprite::texture>("texture");
  LuaClass<SpriteAtlas>(env, "SpriteAtlas")
      .Base<Object>()
      .Method<&SpriteAtlas::GetSprite>("GetSprite")
      .Property<&SpriteAtlas::spriteCount>("spriteCount")
      .Method<&SpriteAtlas::GetSpriteNames>("GetSpriteNames");
  LuaClass<AudioClip>(env, "AudioClip")
      .Base<Object>()
      .Property<&AudioClip::length>("length")
      .Property<&AudioClip::channels>("channels")
      .Property<&AudioClip::frequency>("frequency")
      .Property<&AudioClip::samples>("samples");
  LuaClass<Font>(env, "Font").Base<Object>().Property<&FontSize>("size");
  // Both wrappers register under one name, so a script may pass a parent or nothing.
  LuaClass<ObjectTemplate>(env, "ObjectTemplate")
      .Base<Object>()
      .Method<&InstantiateUnder>("Instantiate")
      .Method<&InstantiateAtRoot>("Instantiate");
}

}  // namespace kingdoms
