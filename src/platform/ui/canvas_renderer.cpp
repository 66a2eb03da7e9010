/*
 * Keeps a mesh in local space and derives from it the screen-space vertices and clip rectangle
 * that a canvas draws. Setters only replace data and raise screenDirty_; the work waits until
 * ScreenBatch or ScreenClip is called, so several changes cost one refresh. The refresh applies
 * the transform, camera projection, group alpha and masks together. The canvas handle is looked up
 * on enabling and on hierarchy changes, and the canvases concerned are told to sort again.
 */
#include "platform/ui/canvas_renderer.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/device/platform_log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/screen_points.h"

namespace kingdoms {
namespace {

// Both corners are computed before out is written, so out may alias a, as it does in
// RefreshScreenCopy. Spans 0..10 and 20..30 give a size of 0, not -10, and the result is false.
bool Intersect(const Rect& a, const Rect& b, Rect& out) {
  const Vector2 lo = glm::max(a.Min(), b.Min());
  const Vector2 hi = glm::min(a.Max(), b.Max());
  const Vector2 size = glm::max(hi - lo, Vector2(0, 0));
  out = {lo.x, lo.y, size.x, size.y};
  return size.x > 0 && size.y > 0;
}

}  // namespace

void CanvasRenderer::SetMesh(const UiMesh& mesh) {
  vertices_.clear();
  indices_.clear();
  vertices_.reserve(mesh.positions.size());
  const bool colored = mesh.colors.size() == mesh.positions.size();
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    UIVertex v;
    v.position = mesh.positions[i];
    if (i < mesh.uvs.size()) v.uv0 = mesh.uvs[i];
    if (colored) v.color = mesh.colors[i];
    vertices_.push_back(v);
  }
  bool dropped = false;
  const auto count = static_cast<std::uint32_t>(vertices_.size());
  // Stops before an incomplete last triangle: 7 indices yield two triangles, and the remainder of
  // 1 triggers the warning below.
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    if (a >= count || b >= count || c >= count) {
      dropped = true;
      continue;
    }
    indices_.insert(indices_.end(), {a, b, c});
  }
  if (dropped || mesh.indices.size() % 3 != 0) {
    PlatformLog::Write(LogType::Warning, "A mesh set on '" + gameObject()->name() +
                                             "' has triangles naming missing vertices; they are not drawn");
  }
  screenDirty_ = true;
}

void CanvasRenderer::SetVertices(VertexBuffer& built) {
  vertices_.assign(built.vertices().begin(), built.vertices().end());
  indices_.assign(built.indices().begin(), built.indices().end());
  built.Clear();
  screenDirty_ = true;
}

void CanvasRenderer::Clear() {
  vertices_.clear();
  indices_.clear();
  screenVertices_.clear();
  screenDirty_ = true;
}

bool CanvasRenderer::ScreenClip(Rect& clip) {
  if (screenDirty_) RefreshScreenCopy();
  clip = clip_;
  return clipped_;
}

DrawBatch CanvasRenderer::ScreenBatch() {
  if (screenDirty_) RefreshScreenCopy();
  DrawBatch batch;
  batch.vertices = screenVertices_;
  batch.indices = indices_;
  batch.texture = texture_.Get();
  batch.clipped = clipped_;
  batch.clip = clip_;
  return batch;
}

void CanvasRenderer::RefreshScreenCopy() {
  // Lowered before the work, so a mark made during the refresh is kept for the next call.
  screenDirty_ = false;
  const Matrix4x4 toWorld = transform()->localToWorldMatrix();
  const Canvas* canvas = canvas_.Get();
  // Seen through a camera, or (overlay) world units are screen pixels.
  const Camera* camera = canvas != nullptr ? canvas->eventCamera() : nullptr;
  const float alpha = CanvasGroup::AlphaFor(*gameObject());
  screenVertices_.resize(vertices_.size());
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    UIVertex v = vertices_[i];
    v.position = Vector3(toWorld * Vector4(v.position, 1));
    if (camera != nullptr) v.position = ProjectToScreen(*camera, v.position);
    // Rounded to nearest: 255 at alpha 0.5 is 127.5 and becomes 128. The clamp keeps a negative
    // alpha from wrapping in the byte.
    if (alpha < 1) v.color.a = static_cast<std::uint8_t>(std::lround(v.color.a * std::clamp(alpha, 0.0f, 1.0f)));
    screenVertices_[i] = v;
  }
  // Masks from the object up to its canvas (a canvas stops clipping from outside it).
  clipped_ = false;
  for (const GameObject* o = gameObject(); o != nullptr; o = o->parent()) {
    for (auto* mask : o->GetComponents<RectMask>()) {
      if (!mask->isActiveAndEnabled()) continue;
      const Rect area = mask->ScreenRect();
      if (!clipped_) {
        clip_ = area;
        clipped_ = true;
      } else {
        // The result is ignored on purpose of the flag: masks that do not overlap leave a
        // zero-sized clip with clipped_ still true.
        Intersect(clip_, area, clip_);
      }
    }
    // Tested after the masks of this object, so a mask on the root canvas's own object still
    // clips. Nested canvases do not end the walk.
    if (canvas != nullptr && o == canvas->rootCanvas()->gameObject()) break;
  }
}

Canvas* CanvasRenderer::canvas() const { return canvas_.Get(); }

void CanvasRenderer::RefreshCanvas() {
  Canvas* found = Canvas::FindFor(*gameObject());
  // The old canvas is marked before the handle is replaced, since its order still lists this
  // renderer.
  if (Canvas* old = canvas_.Get()) old->sortingCanvas()->MarkOrderDirty();
  canvas_ = found;
  if (found != nullptr) found->sortingCanvas()->MarkOrderDirty();
  screenDirty_ = true;
}

void CanvasRenderer::OnEnable() { RefreshCanvas(); }

void CanvasRenderer::OnDisable() {
  if (Canvas* canvas = canvas_.Get()) canvas->sortingCanvas()->MarkOrderDirty();
}

void CanvasRenderer::OnTransformChanged(TransformChange change) {
  screenDirty_ = true;
  if (change == TransformChange::Hierarchy) RefreshCanvas();
}

}  // namespace kingdoms
