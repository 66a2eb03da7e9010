// Checks that a content file is something the client will load, made at build time so that a
// bad file fails the build with its name and the reason instead of failing on a phone.
//
//   object templates, sprite atlases, data assets: JSON, nested at most kMaxJsonDepth levels
//   (platform/base/json_text.h);
//   pictures: a PNG or JPEG that decodes, at most Texture2D::kMaxDimension on a side;
//   Lua scripts: source text that compiles (precompiled chunks are refused; the client loads
//   source only).
//
// Thread-safety: none; the builder calls it from one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/assets/asset_type.h"
#include "platform/base/status.h"

namespace kingdoms {

// Ok, or why the client would refuse the file `packagePath` of type `type` with these bytes.
Status CheckContent(const std::string& packagePath, AssetType type, bool isScript, std::span<const std::uint8_t> bytes);

}  // namespace kingdoms
