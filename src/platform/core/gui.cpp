/*
 * Answers each control from input gathered once per pass. BeginPass clears the last record and
 * turns pointer events into presses and clicks in GUI pixels; Button and TextField then test their
 * rectangles against those, so it must run before them. A held press and the keyboard focus
 * outlast the pass, since both may span frames.
 */
#include "platform/core/gui.h"

namespace kingdoms {
namespace {

bool Inside(const Rect& r, Vector2 p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

// The GUI reacts to the mouse and the first finger.
bool Drives(const PointerEvent& e) { return e.pointerId == kMousePointer || e.pointerId == 0; }

void DropLastCodePoint(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    // UTF-8 continuation bytes have the top bits 10: for C3 A9, A9 is dropped and the loop goes
    // on, then C3 is dropped and ends it.
    if ((byte & 0xC0) != 0x80) return;  // stop after the lead byte
  }
}

}  // namespace

void Gui::BeginPass(const std::vector<PointerEvent>& pointers, const std::string& typed,
                    const std::vector<KeyCode>& keys, int screenHeight) {
  labels_.clear();
  controls_.clear();
  clicks_.clear();
  downs_.clear();
  for (const PointerEvent& e : pointers) {
    if (!Drives(e)) continue;
    // Flips y: on a screen 1080 high, 1000 becomes 80.
    const Vector2 p(e.x, static_cast<float>(screenHeight) - e.y);
    if (e.phase == PointerPhase::Down) {
      holding_ = true;
      heldDown_ = p;
      downs_.push_back(p);
    } else if (e.phase == PointerPhase::Up && holding_) {
      holding_ = false;
      clicks_.push_back({heldDown_, p});
    }
  }
  typed_ = typed;
  backspaces_ = 0;
  for (KeyCode key : keys) {
    if (key == KeyCode::Backspace) ++backspaces_;
  }
}

bool Gui::Button(Rect position, std::string text) {
  controls_.push_back({GuiControlKind::Button, position, std::move(text)});
  for (const Press& press : clicks_) {
    if (Inside(position, press.down) && Inside(position, press.up)) return true;
  }
  return false;
}

std::string Gui::TextField(Rect position, std::string text) {
  for (Vector2 down : downs_) {
    if (Inside(position, down)) {
      hasFocus_ = true;
      focus_ = position;
    } else if (hasFocus_ && focus_ == position) {
      hasFocus_ = false;
    }
  }
  // A field is known by its rectangle alone, so one that moves loses the keyboard.
  const bool focused = hasFocus_ && focus_ == position;
  if (focused) {
    for (int i = 0; i < backspaces_; ++i) DropLastCodePoint(text);
    text += typed_;
  }
  controls_.push_back({GuiControlKind::TextField, position, text, focused});
  return text;
}

}  // namespace kingdoms
