#include "platform/core/math_types.h"

#include <algorithm>
#include <cmath>

namespace kingdoms {
namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

float NormalizeDegrees(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  // fmod of a value a hair below 360 can round up to 360 itself.
  if (d >= 360.0f) d -= 360.0f;
  return d;
}

}  // namespace

Quaternion EulerToQuaternion(Vector3 degrees) {
  const Quaternion qx = glm::angleAxis(degrees.x * kDegToRad, Vector3(1, 0, 0));
  const Quaternion qy = glm::angleAxis(degrees.y * kDegToRad, Vector3(0, 1, 0));
  const Quaternion qz = glm::angleAxis(degrees.z * kDegToRad, Vector3(0, 0, 1));
  return qy * qx * qz;
}

Vector3 QuaternionToEuler(Quaternion rotation) {
  // With R = Ry * Rx * Rz: R[1][2] = -sin x, R[0][2] = sin y cos x, R[2][2] = cos y cos x,
  // R[1][0] = cos x sin z, R[1][1] = cos x cos z (row, column). GLM stores columns first.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  auto at = [&](int row, int col) { return m[col][row]; };
  const float sinX = std::clamp(-at(1, 2), -1.0f, 1.0f);
  float x = std::asin(sinX);
  float y = 0;
  float z = 0;
  if (std::abs(sinX) < 0.9999f) {
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {
    // Gimbal lock: only y - z (or y + z) is defined; put it all into y.
    y = std::atan2(-at(2, 0), at(0, 0));
  }
  return {NormalizeDegrees(x * kRadToDeg), NormalizeDegrees(y * kRadToDeg), NormalizeDegrees(z * kRadToDeg)};
}

}  // namespace kingdoms
