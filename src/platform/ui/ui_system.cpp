/*
 * Drives the UI of one player through three hooks in its frame: pointer events at the start,
 * layout and mesh building in the rebuild phase, and drawing at the end. Graphics put themselves
 * into queues during the frame, and Update works these off, layout before builds, so that meshes
 * are built from final sizes. Canvases and queued graphics are held through handles, which may
 * turn null before they are used. Drawing then goes through the sorting canvases from the lowest
 * order to the highest.
 */
#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/core/player.h"
#include "platform/device/screen.h"
#include "platform/render/renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_renderer.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"

namespace kingdoms {
namespace {

UiSystem* g_current = nullptr;

}  // namespace

UiSystem::UiSystem(Player& player) : player_(player), events_(*this) {
  g_current = this;
  frameStartHook_ = player_.AddPhaseHook(Player::Phase::FrameStart, [this] {
    // The canvases take on the screen size first, so that pointer events meet them at their
    // current size.
    FollowScreen();
    events_.Process(Input::PointerEvents());
  });
  uiUpdateHook_ = player_.AddPhaseHook(Player::Phase::UiRebuild, [this] { Update(); });
  drawHook_ = player_.AddPhaseHook(Player::Phase::Draw, [this] { Draw(); });
}

UiSystem::~UiSystem() {
  player_.RemovePhaseHook(frameStartHook_);
  player_.RemovePhaseHook(uiUpdateHook_);
  player_.RemovePhaseHook(drawHook_);
  // A newer system may already have taken this place, and destroying the older one must not clear
  // it.
  if (g_current == this) g_current = nullptr;
}

UiSystem* UiSystem::Current() {
  // The UI system belongs to a player; without one there is none to answer.
  return Player::CurrentOrNull() != nullptr ? g_current : nullptr;
}

void UiSystem::AddCanvas(Canvas* canvas) {
  // Adding a canvas twice leaves one entry, moved to the end, which counts when sorting orders are
  // equal.
  RemoveCanvas(canvas);
  canvases_.emplace_back(canvas);
}

void UiSystem::RemoveCanvas(Canvas* canvas) {
  std::erase_if(canvases_, [canvas](const Handle<Canvas>& h) { return h.Get() == canvas || h.Get() == nullptr; });
}

void UiSystem::QueueRebuild(Graphic* graphic) {
  // The flag keeps a graphic from being queued twice; RunBuilds clears it.
  if (graphic->queuedForRebuild_) return;
  graphic->queuedForRebuild_ = true;
  rebuildQueue_.emplace_back(graphic);
}
void UiSystem::QueueLayout(Graphic* graphic) { layoutQueue_.emplace_back(graphic); }

void UiSystem::FollowScreen() {
  const Vector2 screen(Screen::Width(), Screen::Height());
  for (const Handle<Canvas>& h : canvases_) {
    Canvas* canvas = h.Get();
    if (canvas != nullptr && canvas->isRootCanvas()) canvas->FollowScreen(screen);
  }
}

void UiSystem::Update() {
  FollowScreen();
  RunLayout();
  RunBuilds();
}

void UiSystem::RunLayout() {
  std::vector<Handle<Graphic>> queue;
  // Layout requests made while this loop runs go into the emptied queue and wait for the next
  // Update.
  queue.swap(layoutQueue_);
  std::vector<LayoutController*> applied;
  for (const Handle<Graphic>& h : queue) {
    Graphic* graphic = h.Get();
    if (graphic == nullptr || !graphic->isActiveAndEnabled()) continue;
    LayoutController* controller = FindLayoutController(*graphic->gameObject());
    // Many graphics can share one controller; it is applied once per run.
    if (controller == nullptr || std::find(applied.begin(), applied.end(), controller) != applied.end()) continue;
    applied.push_back(controller);
    controller->ApplyLayout();
  }
}

void UiSystem::RunBuilds() {
  // A rebuild may queue further graphics, which get another round. The limit stops endless
  // requeuing; what is left waits for the next Update.
  for (int round = 0; round < kMaxBuildRounds && !rebuildQueue_.empty(); ++round) {
    std::vector<Handle<Graphic>> queue;
    queue.swap(rebuildQueue_);
    for (const Handle<Graphic>& h : queue) {
      Graphic* graphic = h.Get();
      if (graphic == nullptr) continue;
      // Cleared before Rebuild, so the graphic can queue itself again from inside it.
      graphic->queuedForRebuild_ = false;
      if (graphic->isActiveAndEnabled()) graphic->Rebuild();
    }
  }
}

std::vector<Canvas*> UiSystem::SortingCanvasesBottomFirst() const {
  std::vector<Canvas*> sorting;
  for (const Handle<Canvas>& h : canvases_) {
    Canvas* canvas = h.Get();
    if (canvas != nullptr && canvas->isActiveAndEnabled() && canvas->sortingCanvas() == canvas) sorting.push_back(canvas);
  }
  // Stable, so canvases of equal order keep the order in which they were added.
  std::stable_sort(sorting.begin(), sorting.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  return sorting;
}

std::vector<Canvas*> UiSystem::SortingCanvasesTopFirst() const {
  std::vector<Canvas*> sorting = SortingCanvasesBottomFirst();
  std::reverse(sorting.begin(), sorting.end());
  return sorting;
}

void UiSystem::Draw() {
  if (renderer_ == nullptr) return;
  renderer_->BeginFrame(Screen::Width(), Screen::Height(), Color::Black());
  DrawBatches(*renderer_);
  renderer_->EndFrame();
}

void UiSystem::DrawBatches(Renderer& renderer) const {
  for (Canvas* canvas : SortingCanvasesBottomFirst()) {
    for (CanvasRenderer* part : canvas->drawOrder()) {
      if (part->vertexCount() == 0) continue;
      renderer.Draw(part->ScreenBatch());
    }
  }
}

}  // namespace kingdoms
