// Slider: a selectable with a value between minValue and maxValue, set by pressing or dragging
// along its rectangle (left to right).
//
// The value is clamped to the range (and rounded when wholeNumbers); a new value raises
// onValueChanged once; SetValueWithoutNotify raises nothing. The fill rectangle's anchors span
// from the left to the normalised value; the handle rectangle's anchors sit at it. A range whose
// maximum is not above its minimum has the normalised value 0.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/core/rect_transform.h"
#include "platform/lua/native_event.h"
#include "platform/ui/selectable.h"

namespace kingdoms {

class Slider : public Selectable, public InitializePotentialDragHandler, public DragHandler {
 public:
  NativeEvent<float> onValueChanged;

  float minValue() const { return minValue_; }
  void set_minValue(float v);
  float maxValue() const { return maxValue_; }
  void set_maxValue(float v);
  bool wholeNumbers() const { return wholeNumbers_; }
  void set_wholeNumbers(bool v);
  float value() const { return value_; }
  void set_value(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void set_normalizedValue(float v) { set_value(minValue_ + (maxValue_ - minValue_) * v); }

  RectTransform* fillRect() const { return fill_.Get(); }
  void set_fillRect(RectTransform* rect);
  RectTransform* handleRect() const { return handle_.Get(); }
  void set_handleRect(RectTransform* rect);

  void OnPointerDown(PointerEventData& data) override;
  void OnInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }
  void OnDrag(PointerEventData& data) override;

 protected:
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  float Clamped(float v) const;
  // Sets the value from the pointer's point on the slider, seen through the press camera.
  void SetFromPointer(const PointerEventData& data);
  void Set(float v, bool notify);
  void PlaceVisuals() const;

  float minValue_ = 0;
  float maxValue_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
  Handle<RectTransform> fill_;
  Handle<RectTransform> handle_;
};

}  // namespace kingdoms
