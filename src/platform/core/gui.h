// The immediate-mode GUI pass: components' OnGUI calls record what they want drawn, and the
// renderer (or a test) reads the record of the last pass.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math_types.h"

namespace kingdoms {

struct GuiLabel {
  Rect position;
  std::string text;
};

class Gui {
 public:
  void Label(Rect position, std::string text) { labels_.push_back({position, std::move(text)}); }
  const std::vector<GuiLabel>& labels() const { return labels_; }
  void Clear() { labels_.clear(); }

 private:
  std::vector<GuiLabel> labels_;
};

}  // namespace kingdoms
