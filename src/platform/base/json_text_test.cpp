/*
 * Checks the depth scan on its own, then the parse functions built on it, at and just past the
 * limit. Nested builds the bracket runs that most depth cases need, so the expected depth can be
 * read from the call.
 */
#include "platform/base/json_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kingdoms {
namespace {

using ::testing::HasSubstr;

// Nested(2) is "[[]]": the deepest level equals `levels`, and the opening bracket of level n sits
// at byte n - 1.
std::string Nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonTextTest, DepthLimitCountsArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool accepted;
  };
  const Case cases[] = {
      {Nested(3), 3, true},
      {Nested(4), 3, false},
      {R"({"a":{"b":[1,{"c":2}]}})", 4, true},
      {R"({"a":{"b":[1,{"c":2}]}})", 3, false},
      // Brackets inside strings, also after escaped quotes and backslashes, are text.
      {R"(["[[[[", "\"[[[[", "\\", "{{{{"])", 1, true},
      {R"(["\\"], [[[]]])", 2, false},
      // Closing more than was opened does not lower the count below zero.
      {"]]]]" + Nested(2), 2, true},
      {"", 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckJsonDepth(c.text, c.limit).ok(), c.accepted) << c.text << " limit " << c.limit;
  }
}

TEST(JsonTextTest, DeepDocumentsAreRefusedBeforeParsingWithTheByteNamed) {
  // Deep enough to overflow the stack in the recursive destructor and in every walker.
  const Result<nlohmann::ordered_json> deep = ParseJsonText<nlohmann::ordered_json>(Nested(200000, '[', ']'));
  ASSERT_FALSE(deep.ok());
  // Bytes 0 to 255 open the 256 allowed levels, so the bracket at byte 256 is the first one too
  // many.
  EXPECT_EQ(deep.error(), "JSON nested deeper than 256 levels (at byte 256)");

  const Result<nlohmann::json> atLimit = ParseJsonText(Nested(kMaxJsonDepth));
  EXPECT_TRUE(atLimit.ok()) << atLimit.error();
}

TEST(JsonTextTest, ParsesDocumentsAndAnswersTheParserErrorOtherwise) {
  const Result<nlohmann::ordered_json> parsed = ParseJsonText<nlohmann::ordered_json>(R"({"b": 1, "a": [true]})");
  ASSERT_TRUE(parsed.ok());
  // ordered_json keeps the order of the text; the default json type sorts its keys and would begin
  // with "a".
  EXPECT_EQ(parsed->begin().key(), "b");
  EXPECT_TRUE((*parsed)["a"][0].get<bool>());

  const Result<nlohmann::json> broken = ParseJsonText(R"({"a": )");
  ASSERT_FALSE(broken.ok());
  EXPECT_THAT(broken.error(), HasSubstr("parse error"));

  // 300 levels fail in the depth scan and "nul" fails in the parser; both come back as the same
  // discarded value.
  EXPECT_TRUE(ParseJsonTextOrDiscarded(Nested(300)).is_discarded());
  EXPECT_TRUE(ParseJsonTextOrDiscarded("nul").is_discarded());
  EXPECT_EQ(ParseJsonTextOrDiscarded("[7]")[0], 7);
}

}  // namespace
}  // namespace kingdoms
