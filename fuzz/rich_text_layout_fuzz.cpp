// Rich text as scripts and servers send it, laid out: the first byte picks the settings (rich
// text, wrapping, cutting, best fit, alignment), the rest is the string. Whatever the bytes, the
// layout must hold its promise of four vertices per laid-out character plus the closing four,
// with the laid-out characters a prefix of the string.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/text/dynamic_font.h"
#include "platform/text/text_layout.h"
#include "platform/text/utf8.h"

namespace {

std::shared_ptr<kingdoms::DynamicFont> Font() {
  static const auto font = [] {
    std::ifstream in("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto opened = kingdoms::DynamicFont::Open("fuzz", kingdoms::SharedBytes::FromVector(std::move(bytes)));
    if (!opened.ok()) __builtin_trap();
    return opened.value();
  }();
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  kingdoms::TextSettings s;
  s.font = Font();
  s.fontSize = 8 + (choice & 0x0F);
  s.richText = (choice & 0x10) != 0;
  s.horizontalOverflow = (choice & 0x20) != 0 ? kingdoms::HorizontalWrapMode::Wrap : kingdoms::HorizontalWrapMode::Overflow;
  s.verticalOverflow = (choice & 0x40) != 0 ? kingdoms::VerticalWrapMode::Truncate : kingdoms::VerticalWrapMode::Overflow;
  s.bestFit = (choice & 0x80) != 0;
  s.alignment = static_cast<kingdoms::TextAnchor>(choice % 9);
  s.extents = {120, 60};
  kingdoms::TextLayout layout;
  layout.Populate(text, s);
  const int characters = static_cast<int>(kingdoms::DecodeUtf8(text).size());
  if (layout.characterCount() != characters) __builtin_trap();
  if (layout.laidOutCharacterCount() > characters) __builtin_trap();
  if (layout.vertexCount() != 4 * layout.laidOutCharacterCount() + 4) __builtin_trap();
  if (s.verticalOverflow == kingdoms::VerticalWrapMode::Overflow && layout.laidOutCharacterCount() != characters) {
    __builtin_trap();
  }
  (void)kingdoms::TextLayout::PreferredWidth(text, s);
  (void)kingdoms::TextLayout::PreferredHeight(text, s);
  return 0;
}
