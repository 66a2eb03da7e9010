/*
 * Keeps the rebuild listeners and tells them when texture coordinates have gone stale.
 */
#include "platform/text/font_source.h"

#include <algorithm>

namespace kingdoms {

int FontSource::AddRebuildListener(std::function<void()> listener) {
  // Ids count up and are not reused, so an old id cannot remove a later listener.
  const int id = nextListenerId_++;
  listeners_.push_back({id, std::move(listener)});
  return id;
}

void FontSource::RemoveRebuildListener(int id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void FontSource::TextureRearranged() {
  ++textureGeneration_;
  // Callbacks may add or remove listeners, which would invalidate iteration over listeners_
  // itself.
  const std::vector<Listener> snapshot = listeners_;
  for (const Listener& listener : snapshot) {
    const bool stillRegistered =
        std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.id == listener.id; });
    if (stillRegistered) listener.call();
  }
}

}  // namespace kingdoms
