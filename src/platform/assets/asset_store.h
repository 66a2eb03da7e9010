// AssetStore: the owner of loaded assets whose bundle was unloaded without them.
//
// AssetBundle::Unload(false) hands its loaded objects here, so that handles to them keep
// resolving; they live until DestroyAsset or the end of the process.
//
// Thread-safety: main thread only.
// Private to its folder: only files of platform/assets include this header.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/core/object.h"

namespace kingdoms {

class AssetStore {
 public:
  static void Adopt(std::unique_ptr<Object> object);
  // Destroys an adopted asset now (its handles resolve to nothing); false when the store does
  // not hold it.
  static bool DestroyAsset(Object* object);
  static std::size_t Count();
};

}  // namespace kingdoms
