/*
 * Turns changes to a graphic into a queued build and hands the result to the object's
 * CanvasRenderer. A setter or component hook sets a dirty flag and queues the graphic with the
 * current UiSystem; Rebuild then works off the pending flags. Vertices go through OnPopulateMesh
 * and the enabled mesh effects, the texture through UpdateMaterial. Raycast stands apart from the
 * build: it tests the rectangle and the filters, so a mesh still waiting for its rebuild does not
 * change a hit.
 */
#include "platform/ui/graphic.h"

#include <array>

#include "platform/core/game_object.h"
#include "platform/core/rect_transform.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_renderer.h"
#include "platform/ui/mesh_effect.h"
#include "platform/ui/screen_points.h"
#include "platform/ui/ui_system.h"

namespace kingdoms {

void Graphic::set_color(Color color) {
  if (color_ == color) return;
  color_ = color;
  SetVerticesDirty();
}

void Graphic::set_alpha(float alpha) {
  Color c = color_;
  c.a = alpha;
  set_color(c);
}

void Graphic::SetVerticesDirty() {
  // The flag is set even when QueueForRebuild turns the request down, so a change made while
  // disabled stays pending.
  verticesDirty_ = true;
  QueueForRebuild();
}

void Graphic::SetMaterialDirty() {
  materialDirty_ = true;
  QueueForRebuild();
}

void Graphic::SetLayoutDirty() {
  // No flag remembers a layout request dropped here; OnEnable asks again through SetAllDirty.
  if (gameObject() == nullptr || !isActiveAndEnabled()) return;
  if (UiSystem* ui = UiSystem::Current()) ui->QueueLayout(this);
}

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetVerticesDirty();
  SetMaterialDirty();
}

void Graphic::QueueForRebuild() {
  if (gameObject() == nullptr || !isActiveAndEnabled()) return;
  if (UiSystem* ui = UiSystem::Current()) ui->QueueRebuild(this);
}

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Rect Graphic::GetPixelAdjustedRect() const {
  const RectTransform* rect = rectTransform();
  return rect ? rect->rect() : Rect{};
}

Canvas* Graphic::canvas() const {
  const CanvasRenderer* renderer = canvasRenderer();
  return renderer ? renderer->canvas() : nullptr;
}

CanvasRenderer* Graphic::canvasRenderer() const { return GetComponent<CanvasRenderer>(); }

bool Graphic::Raycast(Vector2 screenPoint, const Camera* eventCamera) const {
  const RectTransform* rect = rectTransform();
  const Canvas* onCanvas = canvas();
  if (!raycastTarget_ || rect == nullptr || onCanvas == nullptr) return false;
  if (!RectangleContainsScreenPoint(*rect, screenPoint, eventCamera)) return false;
  const GameObject* canvasObject = onCanvas->rootCanvas()->gameObject();
  for (const GameObject* o = gameObject(); o != nullptr; o = o->parent()) {
    for (const auto& c : o->components()) {
      const auto* filter = dynamic_cast<const RaycastFilter*>(c.get());
      // A disabled filter accepts every point.
      if (filter != nullptr && c->isActiveAndEnabled() && !filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
    }
    // Checked after this object's filters have been asked, so those on the root canvas's own
    // object count too.
    if (o == canvasObject) break;
  }
  return true;
}

void Graphic::Rebuild() {
  CanvasRenderer* renderer = canvasRenderer();
  if (renderer == nullptr) return;
  if (verticesDirty_) {
    // Cleared before the mesh is made: a SetVerticesDirty from OnPopulateMesh or an effect then
    // sets it again and stays pending for the next round. Clearing it afterwards would lose that
    // request.
    verticesDirty_ = false;
    buffer_.Clear();
    OnPopulateMesh(buffer_);
    for (auto* effect : gameObject()->GetComponents<MeshEffect>()) {
      if (effect->isActiveAndEnabled()) effect->ModifyMesh(buffer_);
    }
    builtSize_ = GetPixelAdjustedRect().Size();
    ++buildCount_;
    renderer->SetVertices(buffer_);
  }
  if (materialDirty_) {
    materialDirty_ = false;
    UpdateMaterial();
  }
}

void Graphic::OnPopulateMesh(VertexBuffer& buffer) {
  const Rect r = GetPixelAdjustedRect();
  const Color32 c = color_.ToColor32();
  const std::array<UIVertex, 4> quad = {
      UIVertex{{r.x, r.y + r.height, 0}, c, {0, 1}},
      UIVertex{{r.x + r.width, r.y + r.height, 0}, c, {1, 1}},
      UIVertex{{r.x + r.width, r.y, 0}, c, {1, 0}},
      UIVertex{{r.x, r.y, 0}, c, {0, 0}},
  };
  buffer.AddQuad(quad);
}

void Graphic::UpdateMaterial() {
  if (CanvasRenderer* renderer = canvasRenderer()) renderer->SetTexture(mainTexture());
}

void Graphic::OnCreated() {
  if (canvasRenderer() == nullptr) gameObject()->AddComponent<CanvasRenderer>();
}

void Graphic::OnEnable() { SetAllDirty(); }

void Graphic::OnDisable() {
  if (CanvasRenderer* renderer = canvasRenderer()) renderer->Clear();
}

void Graphic::OnTransformChanged(TransformChange) {
  // Compares with the size of the last build, so a move that keeps the size costs no rebuild,
  // while going from 80 × 40 to 100 × 40 asks for both layout and vertices.
  if (isActiveAndEnabled() && GetPixelAdjustedRect().Size() != builtSize_) {
    SetLayoutDirty();
    SetVerticesDirty();
  }
}

}  // namespace kingdoms
