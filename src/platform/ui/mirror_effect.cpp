/*
 * Appends reflected copies of the graphic's mesh behind the original vertices and triangles, one
 * for a single axis and three for both.
 */
#include "platform/ui/mirror_effect.h"

#include <vector>

#include "platform/ui/graphic.h"

namespace kingdoms {
namespace {

void AddReflection(VertexBuffer& buffer, int vertexCount, const std::vector<std::uint32_t>& indices, Vector2 flip,
                   Vector2 centre) {
  // Copied vertices start here, so indices are offset by it: with four originals, index 2 becomes
  // 6.
  const auto first = static_cast<std::uint32_t>(buffer.vertexCount());
  for (int i = 0; i < vertexCount; ++i) {
    UIVertex v = buffer.Get(i);
    // Reflects about the centre: with centre 50, x = 10 becomes 90.
    if (flip.x != 0) v.position.x = 2 * centre.x - v.position.x;
    if (flip.y != 0) v.position.y = 2 * centre.y - v.position.y;
    buffer.AddVertex(v);
  }
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    buffer.AddTriangle(first + indices[t], first + indices[t + 1], first + indices[t + 2]);
  }
}

}  // namespace

void MirrorEffect::set_axis(MirrorAxis axis) {
  if (axis_ == axis) return;
  axis_ = axis;
  MarkGraphicDirty();
}

void MirrorEffect::ModifyMesh(VertexBuffer& buffer) {
  const Graphic* g = graphic();
  if (g == nullptr) return;
  const Vector2 centre = g->GetPixelAdjustedRect().Center();
  // Count and indices are taken before anything is added, so each reflection copies the original
  // mesh and not an earlier copy.
  const int count = buffer.vertexCount();
  const std::vector<std::uint32_t> indices(buffer.indices().begin(), buffer.indices().end());
  if (axis_ != MirrorAxis::Vertical) AddReflection(buffer, count, indices, {1, 0}, centre);
  if (axis_ != MirrorAxis::Horizontal) AddReflection(buffer, count, indices, {0, 1}, centre);
  if (axis_ == MirrorAxis::Both) AddReflection(buffer, count, indices, {1, 1}, centre);
}

}  // namespace kingdoms
