// Shared fixtures of the UI tests: a player with its UI system, a root canvas on a 1280 × 720
// screen, a renderer that records what it is asked to draw, and helpers that make widgets and
// push synthetic pointer input.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/core/rect_transform.h"
#include "platform/device/input.h"
#include "platform/device/log_capture.h"
#include "platform/device/screen.h"
#include "platform/render/renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_system.h"

namespace kingdoms::testing {

class RecordingRenderer : public Renderer {
 public:
  struct Batch {
    std::vector<UIVertex> vertices;
    std::vector<std::uint32_t> indices;
    const Texture2D* texture;
    bool clipped;
    Rect clip;
  };
  void BeginFrame(int, int, Color) override { batches.clear(); }
  void Draw(const DrawBatch& b) override {
    batches.push_back({{b.vertices.begin(), b.vertices.end()}, {b.indices.begin(), b.indices.end()}, b.texture,
                       b.clipped, b.clip});
  }
  void EndFrame() override { ++frames; }

  std::vector<Batch> batches;
  int frames = 0;
};

// A UI object under `parent` whose rectangle spans x..x+w, y..y+h of the parent's rectangle
// (bottom-left anchored).
inline GameObject* PlaceBox(const std::string& name, GameObject* parent, Rect area) {
  GameObject* go = GameObject::CreateUI(name);
  go->transform()->SetParent(parent->transform(), false);
  auto* rect = dynamic_cast<RectTransform*>(go->transform());
  rect->set_anchorMin({0, 0});
  rect->set_anchorMax({0, 0});
  rect->set_pivot({0, 0});
  rect->set_sizeDelta({area.width, area.height});
  rect->set_anchoredPosition({area.x, area.y});
  return go;
}

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    Screen::Reset();
    Input::ResetForTests();
    ui.AttachRenderer(&renderer);
    root = GameObject::CreateUI("UIRoot");
    canvas = root->AddComponent<Canvas>();
  }
  ~UiTest() override {
    Input::ResetForTests();
    Screen::Reset();
  }

  GameObject* Box(const std::string& name, GameObject* parent, Rect area) { return PlaceBox(name, parent, area); }
  static RectTransform* RectOf(GameObject* go) { return dynamic_cast<RectTransform*>(go->transform()); }

  void Frame() { player.Step(1.0 / 60); }
  void Click(float x, float y) {
    Input::PushPointer({PointerPhase::Down, x, y, kMousePointer});
    Input::PushPointer({PointerPhase::Up, x, y, kMousePointer});
    Frame();
  }

  LogCapture log;
  Player player;
  UiSystem ui{player};
  RecordingRenderer renderer;
  GameObject* root = nullptr;
  Canvas* canvas = nullptr;
};

}  // namespace kingdoms::testing
