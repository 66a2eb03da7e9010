/*
 * Funnels changes of value and range through Set, which limits the value, stores it, moves the
 * visuals and then notifies. A press or drag becomes a fraction of the rectangle's width and takes
 * the same path through set_normalizedValue.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/screen_points.h"

namespace kingdoms {

float Slider::Clamped(float v) const {
  // std::clamp needs low <= high, so an inverted range collapses to its minimum: limits 5 and 3
  // give 5.
  const float hi = std::max(minValue_, maxValue_);
  v = std::clamp(v, minValue_, hi);
  return wholeNumbers_ ? std::round(v) : v;
}

void Slider::set_minValue(float v) {
  minValue_ = v;
  // The new limit may push the value, and then listeners hear of it; even an unchanged value needs
  // its visuals placed again, as its fraction differs.
  Set(value_, true);
}

void Slider::set_maxValue(float v) {
  maxValue_ = v;
  Set(value_, true);
}

void Slider::set_wholeNumbers(bool v) {
  wholeNumbers_ = v;
  Set(value_, true);
}

void Slider::set_value(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
  // NaN compares unequal to everything, so once stored it would count as a change on every call.
  if (std::isnan(v)) return;
  const float next = Clamped(v);
  const bool changed = next != value_;
  value_ = next;
  PlaceVisuals();
  // Runs last, so a listener reads the new value, and one that sets the same value again does not
  // recurse.
  if (changed && notify) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
  if (maxValue_ <= minValue_) return 0;
  return (value_ - minValue_) / (maxValue_ - minValue_);
}

void Slider::set_fillRect(RectTransform* rect) {
  fill_ = rect;
  PlaceVisuals();
}

void Slider::set_handleRect(RectTransform* rect) {
  handle_ = rect;
  PlaceVisuals();
}

void Slider::PlaceVisuals() const {
  const float t = normalizedValue();
  if (RectTransform* fill = fill_.Get()) {
    fill->set_anchorMin({0, 0});
    fill->set_anchorMax({t, 1});
  }
  if (RectTransform* handle = handle_.Get()) {
    handle->set_anchorMin({t, 0});
    handle->set_anchorMax({t, 1});
  }
}

void Slider::SetFromPointer(const PointerEventData& data) {
  const auto* rect = dynamic_cast<const RectTransform*>(transform());
  if (rect == nullptr) return;
  const Rect area = rect->rect();
  if (area.width <= 0) return;
  Vector2 local;
  if (!ScreenPointToLocalPoint(*rect, data.position, data.pressEventCamera.Get(), local)) return;
  // area.x is the left edge in local space: with x -100 and width 200, a local 50 gives 0.75.
  // Beyond the ends the limit holds.
  set_normalizedValue(std::clamp((local.x - area.x) / area.width, 0.0f, 1.0f));
}

void Slider::OnPointerDown(PointerEventData& data) {
  Selectable::OnPointerDown(data);
  if (data.button == PointerButton::Left && IsInteractable()) SetFromPointer(data);
}

void Slider::OnDrag(PointerEventData& data) {
  if (data.button == PointerButton::Left && IsInteractable()) SetFromPointer(data);
}

}  // namespace kingdoms
