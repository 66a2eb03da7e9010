// ParseHtmlColor: the one reader of colour texts, for rich-text colour tags and for scripts.
//
// Accepts "#" followed by exactly 6 (RRGGBB, opaque) or 8 (RRGGBBAA) hexadecimal digits in any
// letter case, or one of the names of kColorNames (ASCII letters in any case). Anything else,
// including surrounding blanks, is absent.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/color.h"

namespace kingdoms {

struct NamedColor {
  std::string_view name;
  Color32 color;
};

inline constexpr NamedColor kColorNames[] = {
    {"aqua", {0, 255, 255, 255}},     {"black", {0, 0, 0, 255}},       {"blue", {0, 0, 255, 255}},
    {"brown", {165, 42, 42, 255}},    {"clear", {0, 0, 0, 0}},         {"cyan", {0, 255, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},   {"fuchsia", {255, 0, 255, 255}}, {"gray", {128, 128, 128, 255}},
    {"green", {0, 128, 0, 255}},      {"grey", {128, 128, 128, 255}},  {"lightblue", {173, 216, 230, 255}},
    {"lime", {0, 255, 0, 255}},       {"magenta", {255, 0, 255, 255}}, {"maroon", {128, 0, 0, 255}},
    {"navy", {0, 0, 128, 255}},       {"olive", {128, 128, 0, 255}},   {"orange", {255, 165, 0, 255}},
    {"purple", {128, 0, 128, 255}},   {"red", {255, 0, 0, 255}},       {"silver", {192, 192, 192, 255}},
    {"teal", {0, 128, 128, 255}},     {"white", {255, 255, 255, 255}}, {"yellow", {255, 255, 0, 255}},
};

std::optional<Color32> ParseHtmlColor(std::string_view text);

}  // namespace kingdoms
