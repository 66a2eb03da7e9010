// TextAsset: an asset's bytes as they are, readable as bytes or as UTF-8 text.
//
// Thread-safety: immutable after creation; main thread only (an engine object).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/assets/shared_bytes.h"
#include "platform/core/object.h"

namespace kingdoms {

class TextAsset : public Object {
 public:
  TextAsset(std::string name, SharedBytes bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

  std::span<const std::uint8_t> bytes() const { return bytes_.bytes(); }
  std::string_view text() const { return bytes_.text(); }

 private:
  SharedBytes bytes_;
};

}  // namespace kingdoms
