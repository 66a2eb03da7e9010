// Camera: a viewpoint onto the world, for turning world points into screen points and back.
//
// The camera sits at its object's world position and looks along the object's forward axis
// (+z), with the object's +y up and +x to the right on the screen. The camera's own scale plays
// no part. The view is orthographic (2 × orthographicSize world units high whatever the
// distance) or perspective (fieldOfView degrees from the bottom to the top edge). Its width is
// its height × aspect, where aspect is the screen's width ÷ height, read when asked, so the
// camera follows resizes without being told.
//
// Screen points are pixels with the origin at the bottom-left and y up (as Screen and Input
// count them), with z the distance in front of the camera along its forward axis. Viewport
// points are the same with x and y as fractions of the screen (0..1 across the view). A world
// point behind a perspective camera has a negative z and mirrored x and y; a point in the
// camera's own plane (z = 0) has no screen position and answers the screen centre.
//
// The near and far clip planes bound what a drawing would show; rays start on the near plane.
// Nothing here draws: the camera serves point conversions (UI canvases seen through a camera,
// scripts placing UI over world points).
//
// A copied camera (tree_copy.h) has the same view.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/core/component.h"
#include "platform/core/math_types.h"

namespace kingdoms {

// A half-line: points origin + direction × t for t ≥ 0; direction has length 1.
struct Ray {
  Vector3 origin{0, 0, 0};
  Vector3 direction{0, 0, 1};
};

class Camera : public Component {
 public:
  static constexpr float kMinFieldOfView = 0.01f;
  static constexpr float kMaxFieldOfView = 179;

  bool orthographic() const { return orthographic_; }
  void set_orthographic(bool value) { orthographic_ = value; }
  // Half the view's height in world units, for orthographic views.
  float orthographicSize() const { return orthographicSize_; }
  void set_orthographicSize(float size) { orthographicSize_ = size; }
  // The vertical angle of perspective views in degrees, kept within kMinFieldOfView..kMaxFieldOfView.
  float fieldOfView() const { return fieldOfView_; }
  void set_fieldOfView(float degrees);
  float nearClipPlane() const { return near_; }
  void set_nearClipPlane(float distance) { near_ = distance; }
  float farClipPlane() const { return far_; }
  void set_farClipPlane(float distance) { far_ = distance; }

  // The screen's width ÷ height.
  float aspect() const;
  int pixelWidth() const;
  int pixelHeight() const;

  // The height of the view in world units at `distance` in front of the camera.
  float ViewHeightAt(float distance) const;

  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  // The ray from the near plane through the screen point.
  Ray ScreenPointToRay(Vector2 screen) const;

 protected:
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  bool orthographic_ = false;
  float orthographicSize_ = 5;
  float fieldOfView_ = 60;
  float near_ = 0.3f;
  float far_ = 1000;
};

}  // namespace kingdoms
