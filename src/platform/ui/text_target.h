// TextTarget: a component that shows a string (the text graphic), as widgets that display text
// (input fields, drop-down captions) see it.
#pragma once

#include <string>

namespace kingdoms {

class TextTarget {
 public:
  virtual ~TextTarget() = default;
  virtual const std::string& text() const = 0;
  virtual void set_text(std::string text) = 0;
};

}  // namespace kingdoms
