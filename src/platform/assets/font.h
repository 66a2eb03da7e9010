// Font: the bytes of a TrueType or OpenType font, checked by their table directory.
//
// Decode accepts an sfnt (version 0x00010000, "true" or "OTTO") whose table records all lie
// inside the bytes and which has a "head" table with the font magic number, or a collection of
// them ("ttcf"), checked by its first font; the text layout reads the bytes themselves and uses
// the first font of a collection.
//
// Thread-safety: the bytes are immutable; main thread only (an engine object).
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
  const SharedBytes& sharedBytes() const { return bytes_; }

  // What the text layout keeps with the font for as long as the font lives (its glyph atlas),
  // set by the text layout on first use; absent before.
  class Attachment {
   public:
    virtual ~Attachment() = default;
  };
  Attachment* attachment() const { return attachment_.get(); }
  void SetAttachment(std::unique_ptr<Attachment> attachment) const { attachment_ = std::move(attachment); }

 private:
  Font(std::string name, SharedBytes bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

  SharedBytes bytes_;
  mutable std::unique_ptr<Attachment> attachment_;
};

}  // namespace kingdoms
