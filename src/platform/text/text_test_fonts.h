// The fonts the text tests lay out with, read from the Debian font packages that
// scripts/bootstrap installs: DejaVu Sans (Latin, with kerning) and WenQuanYi Micro Hei (Chinese
// and Latin, a font collection).
#pragma once

#include <memory>
#include <string>

#include "platform/text/dynamic_font.h"

namespace kingdoms::testing {

inline constexpr const char* kLatinFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kChineseFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A new font (its own atlas) from a file; aborts the test program when the file is missing.
std::shared_ptr<DynamicFont> OpenFontFile(const std::string& path);

}  // namespace kingdoms::testing
