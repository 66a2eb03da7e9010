// FrameDrawing: the player's draw step. Every frame it starts a frame of the screen's size on a
// renderer, lets the layers draw in order, and ends the frame.
//
// Layers are ordered by their number (lower first, so higher numbers are on top); layers of the
// same number draw in the order they were added. Canvases draw below kGuiLayer; the
// immediate-mode GUI draws at kGuiLayer, over everything.
//
// Lifetime: attaches a draw hook to the player at construction and removes it at destruction;
// REQUIRES: the player and the renderer outlive it. Thread-safety: main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/color.h"
#include "platform/render/renderer.h"

namespace kingdoms {

class Player;

class FrameDrawing {
 public:
  static constexpr int kGuiLayer = 1000000;
  using DrawLayer = std::function<void(Renderer& renderer, int width, int height)>;

  FrameDrawing(Player& player, Renderer& renderer);
  ~FrameDrawing();
  FrameDrawing(const FrameDrawing&) = delete;
  FrameDrawing& operator=(const FrameDrawing&) = delete;

  int AddLayer(int order, DrawLayer draw);
  void RemoveLayer(int id);
  void SetBackground(Color background) { background_ = background; }
  // One frame now (the draw hook calls it).
  void DrawFrame();

 private:
  struct Layer {
    int id;
    int order;
    DrawLayer draw;
  };
  Player& player_;
  Renderer& renderer_;
  int hookId_ = 0;
  int nextLayerId_ = 1;
  std::vector<Layer> layers_;
  Color background_ = Color::Black();
};

}  // namespace kingdoms
