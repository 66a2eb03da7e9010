// Vector, quaternion and rectangle types of the engine layer.
//
// Vectors and quaternions are GLM's; the aliases give them the names the rest of the code uses.
// Rotations are unit quaternions; Euler angles are in degrees and apply z, then x, then y.
#pragma once

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace kingdoms {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4x4 = glm::mat4;

// An axis-aligned rectangle: x, y is the minimum corner.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  Vector2 Min() const { return {x, y}; }
  Vector2 Max() const { return {x + width, y + height}; }
  Vector2 Size() const { return {width, height}; }
  Vector2 Center() const { return {x + width / 2, y + height / 2}; }
  bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Rotation from Euler degrees (z first, then x, then y) and back; angles come back in [0, 360).
Quaternion EulerToQuaternion(Vector3 degrees);
Vector3 QuaternionToEuler(Quaternion rotation);

}  // namespace kingdoms
