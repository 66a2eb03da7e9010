// The decoders that turn an asset's bytes into the engine object of its type.
//
// Thread-safety: main thread only (decoders create engine objects).
// Private to its folder: only files of platform/assets include this header.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/asset_type.h"
#include "platform/assets/shared_bytes.h"
#include "platform/base/status.h"
#include "platform/core/object.h"

namespace kingdoms {

struct DecodeInput {
  std::string objectName;  // the asset's file name without folders and last extension
  SharedBytes bytes;       // the full (decompressed) bytes
  // Reads another asset of the same bundle (an atlas's texture); absent when there is none.
  std::function<Object*(std::string_view path, AssetType type)> loadSibling;
};

// The object, or the error that says why the bytes are not a valid asset of `type`.
Result<std::unique_ptr<Object>> DecodeAsset(AssetType type, const DecodeInput& input);

// "UI/Main.prefab.json" -> "Main.prefab".
std::string AssetObjectName(std::string_view path);

}  // namespace kingdoms
