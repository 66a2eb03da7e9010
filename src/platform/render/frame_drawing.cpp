#include "platform/render/frame_drawing.h"

#include <algorithm>

#include "platform/core/player.h"
#include "platform/device/screen.h"

namespace kingdoms {

FrameDrawing::FrameDrawing(Player& player, Renderer& renderer) : player_(player), renderer_(renderer) {
  hookId_ = player_.AddPhaseHook(Player::Phase::Draw, [this] { DrawFrame(); });
}

FrameDrawing::~FrameDrawing() { player_.RemovePhaseHook(hookId_); }

int FrameDrawing::AddLayer(int order, DrawLayer draw) {
  const int id = nextLayerId_++;
  // After every layer of a lower or equal order.
  auto at = std::upper_bound(layers_.begin(), layers_.end(), order, [](int o, const Layer& l) { return o < l.order; });
  layers_.insert(at, Layer{id, order, std::move(draw)});
  return id;
}

void FrameDrawing::RemoveLayer(int id) {
  std::erase_if(layers_, [id](const Layer& l) { return l.id == id; });
}

void FrameDrawing::DrawFrame() {
  const int width = Screen::Width();
  const int height = Screen::Height();
  renderer_.BeginFrame(width, height, background_);
  // A layer may add or remove layers; this frame draws the list as it was.
  const std::vector<Layer> layers = layers_;
  for (const Layer& layer : layers) layer.draw(renderer_, width, height);
  renderer_.EndFrame();
}

}  // namespace kingdoms
