#include "platform/assets/sprite_atlas_requests.h"

namespace kingdoms {
namespace {
SpriteAtlasRequests::Handler& CurrentHandler() {
  static SpriteAtlasRequests::Handler handler;
  return handler;
}
}  // namespace

void SpriteAtlasRequests::SetHandler(Handler handler) { CurrentHandler() = std::move(handler); }

void SpriteAtlasRequests::Request(const std::string& tag, const Callback& callback) {
  // A copy: the handler may replace itself while it answers.
  const Handler handler = CurrentHandler();
  if (handler) {
    handler(tag, callback);
  } else if (callback) {
    callback(nullptr);
  }
}

}  // namespace kingdoms
