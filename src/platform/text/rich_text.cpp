/*
 * Walks a text once and gives every code point its kind and the style, size and colour in force
 * there. At each '<' the text up to the next '>' goes through ReadTag, which yields a Tag or
 * nothing. MarkUp applies the tag to its running state: counters for bold and italic, stacks for
 * colour and size. Where no tag results, only the '<' itself becomes a glyph and reading goes on
 * with the next character, so the output always has the length of the input.
 */
#include "platform/text/rich_text.h"

#include <charconv>
#include <optional>
#include <string>

#include "platform/text/html_color.h"
#include "platform/text/utf8.h"

namespace kingdoms {
namespace {

enum class TagKind { Bold, Italic, Color, Size };

// Which fields count depends on the form: an opening tag uses color or size according to kind, a
// closing tag only kind, and a quad only quadSize and quadWidth.
struct Tag {
  enum class Form { Open, Close, Quad } form = Form::Open;
  TagKind kind = TagKind::Bold;
  Color32 color;
  float size = 0;
  float quadSize = 0;  // 0: the current size
  float quadWidth = 1;
};

// Accepts a number above 0 and up to kMaxTagSize, with or without double quotes. The whole text
// must be consumed, so "24px" is absent, and the negated comparison also turns NaN away.
std::optional<float> ReadNumber(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value > 0) || value > kMaxTagSize) {
    return std::nullopt;
  }
  return value;
}

std::optional<Tag> ReadQuad(std::string_view attributes) {
  // attributes: " name=x size=24 width=1.2/"
  if (attributes.empty() || attributes.back() != '/') return std::nullopt;
  attributes.remove_suffix(1);
  Tag tag;
  tag.form = Tag::Form::Quad;
  while (!attributes.empty()) {
    // Each round starts at the blank in front of an attribute; the caller leaves the blank after
    // "quad" in place for the first one.
    if (attributes.front() != ' ') return std::nullopt;
    attributes.remove_prefix(1);
    const std::size_t end = std::min(attributes.find(' '), attributes.size());
    const std::string_view attribute = attributes.substr(0, end);
    attributes.remove_prefix(end);
    // Two blanks in a row give an empty attribute, which is skipped.
    if (attribute.empty()) continue;
    const std::size_t equals = attribute.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = attribute.substr(0, equals);
    const std::string_view value = attribute.substr(equals + 1);
    if (key == "size" || key == "width") {
      const auto number = ReadNumber(value);
      if (!number) return std::nullopt;
      (key == "size" ? tag.quadSize : tag.quadWidth) = *number;
    }
  }
  return tag;
}

// `inside` is the text between '<' and '>'.
std::optional<Tag> ReadTag(std::string_view inside) {
  Tag tag;
  if (inside == "b" || inside == "i") {
    tag.kind = inside == "b" ? TagKind::Bold : TagKind::Italic;
    return tag;
  }
  if (inside == "/b" || inside == "/i" || inside == "/color" || inside == "/size") {
    tag.form = Tag::Form::Close;
    tag.kind = inside == "/b" ? TagKind::Bold : inside == "/i" ? TagKind::Italic : inside == "/color" ? TagKind::Color : TagKind::Size;
    return tag;
  }
  if (inside.starts_with("color=")) {
    std::string_view value = inside.substr(6);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const auto color = ParseHtmlColor(value);
    if (!color) return std::nullopt;
    tag.kind = TagKind::Color;
    tag.color = *color;
    return tag;
  }
  if (inside.starts_with("size=")) {
    const auto size = ReadNumber(inside.substr(5));
    if (!size) return std::nullopt;
    tag.kind = TagKind::Size;
    tag.size = *size;
    return tag;
  }
  // Dropping 4 characters, not 5, keeps the blank that ReadQuad expects first.
  if (inside.starts_with("quad ")) return ReadQuad(inside.substr(4));
  return std::nullopt;
}

}  // namespace

std::vector<MarkedChar> MarkUp(std::u32string_view text, bool richText, const MarkUpBase& base) {
  std::vector<MarkedChar> out(text.size());
  std::vector<Color32> colors;
  std::vector<float> sizes;
  int bold = 0;
  int italic = 0;
  // Builds an entry from the state at the moment of the call, so the order of calling it and
  // changing the counters or stacks matters.
  auto current = [&](char32_t code, CharKind kind) {
    MarkedChar m;
    m.code = code;
    m.kind = kind;
    m.style = CombineStyle(IsBold(base.style) || bold > 0, IsItalic(base.style) || italic > 0);
    m.size = sizes.empty() ? base.size : sizes.back();
    m.color = colors.empty() ? base.color : colors.back();
    return m;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (richText && text[i] == U'<') {
      const std::size_t close = text.find(U'>', i + 1);
      // Tags are ASCII; anything else inside makes the '<' plain text.
      std::optional<Tag> tag;
      if (close != std::u32string_view::npos) {
        std::string inside;
        bool ascii = true;
        for (std::size_t k = i + 1; k < close && ascii; ++k) {
          // A second '<' ends the attempt, so in "<<b>" the first '<' is text and the tag is found
          // on the next round.
          ascii = text[k] < 0x80 && text[k] != U'<';
          inside.push_back(static_cast<char>(text[k]));
        }
        if (ascii) tag = ReadTag(inside);
      }
      if (tag && tag->form == Tag::Form::Close) {
        // A closing tag is markup only when it closes something.
        bool closes = false;
        switch (tag->kind) {
          case TagKind::Bold:
            closes = bold > 0;
            if (closes) --bold;
            break;
          case TagKind::Italic:
            closes = italic > 0;
            if (closes) --italic;
            break;
          case TagKind::Color:
            closes = !colors.empty();
            if (closes) colors.pop_back();
            break;
          case TagKind::Size:
            closes = !sizes.empty();
            if (closes) sizes.pop_back();
            break;
        }
        if (!closes) tag.reset();
      }
      if (tag) {
        // Taken after a closing tag has been undone and before an opening tag is applied, so the
        // characters of both carry the outer style.
        const MarkedChar markup = current(0, CharKind::Markup);
        for (std::size_t k = i; k <= close; ++k) {
          out[k] = markup;
          out[k].code = text[k];
        }
        if (tag->form == Tag::Form::Quad) {
          out[i].kind = CharKind::Quad;
          // Without a size the box takes the size in force here, for example 28 inside a base of
          // 28.
          out[i].quadSize = tag->quadSize > 0 ? tag->quadSize : out[i].size;
          out[i].quadWidth = tag->quadWidth;
        } else if (tag->form == Tag::Form::Open) {
          switch (tag->kind) {
            case TagKind::Bold: ++bold; break;
            case TagKind::Italic: ++italic; break;
            case TagKind::Color: colors.push_back(tag->color); break;
            case TagKind::Size: sizes.push_back(tag->size); break;
          }
        }
        i = close + 1;
        continue;
      }
    }
    out[i] = current(text[i], CharKind::Glyph);
    ++i;
  }
  return out;
}

}  // namespace kingdoms
