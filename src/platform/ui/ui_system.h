// UiSystem: the canvas update of every frame and the pointer event system, for one player.
//
// It hooks itself into the player's frame:
//   frame start  root canvases follow the screen (R1), then the event system handles every
//                pointer event of the frame's input in order and sends update-selected (R2);
//   UI update    root canvases follow the screen again (a late step may have changed it), the
//                layout pass for what is dirty, then mesh builds of the graphics marked dirty
//                (populate, effects, canvas renderer), repeated while builds mark more graphics
//                dirty (at most kMaxBuildRounds rounds; what is still dirty then builds next
//                frame);
//   draw         after the immediate-mode GUI pass: every sorting canvas, lowest sorting order
//                first, each renderer of its draw list as one batch, to the attached renderer.
// Nothing is rebuilt or re-sorted that was not marked, so a clean canvas costs one pass over its
// cached draw list, and nothing at all without a renderer.
//
//
// One UiSystem per player; Current() is the one of the current player (absent when none was
// made: graphics then build nothing and stay dirty until one exists).
//
// Thread-safety: main thread only.
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/ui/event_system.h"

namespace kingdoms {

class Canvas;
class Graphic;
class Player;
class Renderer;

class UiSystem {
 public:
  static constexpr int kMaxBuildRounds = 4;

  explicit UiSystem(Player& player);
  ~UiSystem();
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  static UiSystem* Current();

  // Draws every frame to `renderer` from now on (nullptr: draws nothing). Not owned.
  void AttachRenderer(Renderer* renderer) { renderer_ = renderer; }
  EventSystem& events() { return events_; }

  // The UI update and the drawing; the player calls both in every frame.
  void Update();
  void Draw();
  // The batches of every canvas, bottom first, into a frame that the caller begins and ends
  // (a host that draws other layers around the UI).
  void DrawBatches(Renderer& renderer) const;

  // Canvases in raycast order: the highest sorting order first, then later-enabled first.
  std::vector<Canvas*> SortingCanvasesTopFirst() const;

  // Called by canvases and graphics.
  void AddCanvas(Canvas* canvas);
  void RemoveCanvas(Canvas* canvas);
  void QueueRebuild(Graphic* graphic);
  void QueueLayout(Graphic* graphic);

 private:
  void FollowScreen();
  void RunLayout();
  void RunBuilds();
  std::vector<Canvas*> SortingCanvasesBottomFirst() const;

  Player& player_;
  int frameStartHook_ = 0;
  int uiUpdateHook_ = 0;
  int drawHook_ = 0;
  Renderer* renderer_ = nullptr;
  EventSystem events_;
  std::vector<Handle<Canvas>> canvases_;  // enabled, in the order they were enabled
  std::vector<Handle<Graphic>> rebuildQueue_;
  std::vector<Handle<Graphic>> layoutQueue_;
};

}  // namespace kingdoms
