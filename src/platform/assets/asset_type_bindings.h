// The asset types that scripts see under Native:
//
//   AssetBundle   name, Contains(assetName), GetAllAssetNames() (a sequence), LoadAsset(assetName)
//                 (the object or nil; the bundle's owner closes it, scripts cannot)
//   TextAsset     text, bytes (the same bytes as a Lua string)
//   Texture2D     width, height, isReadable, GetPixel(x, y) (0xRRGGBBAA; nil outside the picture)
//   Sprite        texture
//   SpriteAtlas   GetSprite(name), spriteCount, GetSpriteNames()
//   AudioClip     length (seconds), channels, frequency, samples
//   Font          size (bytes of the TrueType data)
// All derive from Object, so a destroyed asset tests as Native.IsNull and raises when used.
//
// Thread-safety: main thread only. REQUIRES: RegisterEngineBindings ran on `env`.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterAssetTypeBindings(LuaEnv& env);

}  // namespace kingdoms
