// ScrollView: moves a content rectangle inside a viewport by dragging, the wheel and inertia.
//
// Dragging moves the content with the pointer along the enabled axes. Beyond the content's
// bounds the movement type decides: Unrestricted lets it go, Clamped stops it at the edge,
// Elastic lets it stretch with growing resistance and springs it back in `elasticity` seconds
// after release. With inertia, the content keeps the release velocity and slows by
// decelerationRate per second (the factor left of the velocity after one second); it stops when
// slower than one unit per second. The wheel moves the content by scrollDelta × scrollSensitivity.
//
// The motion runs in the scroll view's late step (before the UI update, so the content's new
// place is drawn in the same frame). onValueChanged raises the normalised position whenever the
// content's anchored position differs from the last raised one, checked at the end of every drag
// and wheel event and in the late step, so moves by code and tweens raise it too.
//
// Normalised position per axis: 0 shows the content's left (bottom) edge, 1 its right (top) edge;
// an axis along which the content fits the viewport reads 0. The viewport defaults to the scroll
// view's own rectangle.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/core/rect_transform.h"
#include "platform/lua/native_event.h"
#include "platform/ui/pointer_event.h"

namespace kingdoms {

enum class ScrollMovement { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollView : public Component,
                   public InitializePotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
 public:
  NativeEvent<Vector2> onValueChanged;

  RectTransform* content() const { return content_.Get(); }
  void set_content(RectTransform* content) { content_ = content; }
  RectTransform* viewport() const;
  void set_viewport(RectTransform* viewport) { viewport_ = viewport; }

  bool horizontal = true;
  bool vertical = true;
  ScrollMovement movementType = ScrollMovement::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1;

  Vector2 velocity() const { return velocity_; }
  void set_velocity(Vector2 v) { velocity_ = v; }
  bool dragging() const { return dragging_; }
  // Stops inertia and the elastic spring.
  void StopMovement() { velocity_ = {0, 0}; }

  Vector2 normalizedPosition() const;
  void set_normalizedPosition(Vector2 position);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  void set_horizontalNormalizedPosition(float v) { SetNormalized(0, v); }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void set_verticalNormalizedPosition(float v) { SetNormalized(1, v); }

  void OnInitializePotentialDrag(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;

 protected:
  void LateUpdate() override;
  void OnDisable() override;
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  struct Bounds {
    Vector2 min{0, 0};
    Vector2 max{0, 0};
    Vector2 size() const { return max - min; }
  };
  Bounds ViewBounds() const;
  Bounds ContentBounds() const;
  // How far the content must move to be back inside, after moving by `delta`.
  Vector2 OffsetFor(Vector2 delta) const;
  // The pointer's point in the viewport, seen through the press camera.
  bool PointerInViewport(const PointerEventData& data, Vector2& local) const;
  void SetContentPosition(Vector2 position);
  void SetNormalized(int axis, float value);
  void RaiseIfMoved();

  Handle<RectTransform> content_;
  Handle<RectTransform> viewport_;
  Vector2 velocity_{0, 0};
  bool dragging_ = false;
  Vector2 pointerStart_{0, 0};
  Vector2 contentStart_{0, 0};
  Vector2 previousPosition_{0, 0};
  Vector2 lastRaised_{0, 0};
  bool raisedOnce_ = false;
};

}  // namespace kingdoms
