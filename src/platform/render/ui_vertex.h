// UIVertex and VertexBuffer: the mesh a UI graphic builds and the renderer draws.
//
// A vertex has a 3-D position (canvas units), an 8-bit RGBA colour, two texture-coordinate sets,
// a normal and a tangent. Texture coordinates put (0, 0) at the bottom-left of a picture.
// The buffer collects vertices and triangles (three indices each, counter-clockwise or not: the
// renderer draws both faces); AddQuad takes corners in the order top-left, top-right,
// bottom-right, bottom-left and adds the two triangles 0-1-2 and 2-3-0.
//
// Vertex counts are not limited to 16-bit indices; indices are 32-bit.
//
// Thread-safety: a plain value; no sharing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/color.h"
#include "platform/core/math_types.h"

namespace kingdoms {

struct UIVertex {
  Vector3 position{0, 0, 0};
  Color32 color = Color32::White();
  Vector2 uv0{0, 0};
  Vector2 uv1{0, 0};
  Vector3 normal{0, 0, -1};
  Vector4 tangent{1, 0, 0, -1};
};

class VertexBuffer {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  int triangleCount() const { return static_cast<int>(indices_.size() / 3); }

  // REQUIRES: 0 <= i < vertexCount().
  const UIVertex& Get(int i) const { return vertices_[static_cast<std::size_t>(i)]; }
  void Set(int i, const UIVertex& vertex) { vertices_[static_cast<std::size_t>(i)] = vertex; }

  void AddVertex(const UIVertex& vertex) { vertices_.push_back(vertex); }
  // REQUIRES: the three indices name vertices already added.
  void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    indices_.insert(indices_.end(), {a, b, c});
  }
  void AddQuad(std::span<const UIVertex, 4> corners) {
    const auto first = static_cast<std::uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), corners.begin(), corners.end());
    AddTriangle(first, first + 1, first + 2);
    AddTriangle(first + 2, first + 3, first);
  }

  std::span<const UIVertex> vertices() const { return vertices_; }
  std::span<const std::uint32_t> indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace kingdoms
