// Lower-casing text as the content naming rules need it: every letter, not only ASCII ones.
//
// Each code point of the UTF-8 text is mapped by Unicode's simple lower-case mapping ("Ä" -> "ä",
// "Σ" -> "σ", "ＡＢ" -> "ａｂ"); every other code point, and every byte that is not part of a
// well-formed UTF-8 sequence, stays as it is. Bundle names, atlas names and file extensions are
// lower-cased with it by the content pipeline and the client alike, so the names stored in a
// build and the names the client derives always agree.
//
// Thread-safety: may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kingdoms {

std::string ToLowerCase(std::string_view utf8);

}  // namespace kingdoms
