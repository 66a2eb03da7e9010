// SpriteAtlasRequests: how UI elements ask for an atlas they reference by name but that is not
// loaded. One handler (the asset manager) answers; without one, requests get nothing.
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <string>

namespace kingdoms {

class SpriteAtlas;

class SpriteAtlasRequests {
 public:
  using Callback = std::function<void(SpriteAtlas*)>;
  using Handler = std::function<void(const std::string& tag, const Callback& callback)>;

  static void SetHandler(Handler handler);
  // Asks the handler for the atlas `tag`; `callback` gets it, or absent.
  static void Request(const std::string& tag, const Callback& callback);
};

}  // namespace kingdoms
