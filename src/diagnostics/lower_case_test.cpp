#include "diagnostics/lower_case.h"

#include <gtest/gtest.h>

namespace kingdoms {
namespace {

TEST(LowerCaseTest, EveryLetterIsLowerCasedAndEverythingElseKept) {
  const struct {
    std::string text;
    std::string lower;
  } cases[] = {
      {"Lua/Main.LUA", "lua/main.lua"},
      {"ÄÖÜ ÀÉ", "äöü àé"},
      {"ΣΤΟΑ", "στοα"},
      {"ＡＢＣ", "ａｂｃ"},            // full-width letters
      {"三国 Ⅻ", "三国 ⅻ"},           // letters without case stay; Roman numerals have one
      {"𐐀", "𐐨"},                     // beyond the basic plane
      {"a\xff" "B\xc3", "a\xff" "b\xc3"},  // ill-formed bytes stay
      {"\xc0\xaf", "\xc0\xaf"},        // an overlong form is not a character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLowerCase(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace kingdoms
