// Font: the bytes of a TrueType or OpenType font, checked by their table directory.
//
// Decode accepts an sfnt (version 0x00010000, "true" or "OTTO") whose table records all lie
// inside the bytes and which has a "head" table with the font magic number; the text layout
// reads the bytes themselves.
//
// Thread-safety: immutable after creation; main thread only (an engine object).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/assets/shared_bytes.h"
#include "platform/core/object.h"

namespace kingdoms {

class Font : public Object {
 public:
  // Absent with `error` set when the bytes are not a font.
  static std::unique_ptr<Font> Decode(std::string name, SharedBytes bytes, std::string& error);

  std::span<const std::uint8_t> bytes() const { return bytes_.bytes(); }

 private:
  Font(std::string name, SharedBytes bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

  SharedBytes bytes_;
};

}  // namespace kingdoms
