/*
 * Pins the string hash to fixed numbers, checks the decoding beneath it on valid and malformed
 * text, and ties the message constants to the hashes of their texts.
 */
#include "scripting/string_hash.h"

#include <gtest/gtest.h>

#include <set>

#include "scripting/message_name.h"

namespace kingdoms {
namespace {

// The empty text leaves both halves at 5381, and 5381 + 5381 * 1566083941 wraps to 371857150.
TEST(StringHash, MatchesTheReferenceValues) {
  // Expected values from an independent implementation of the same hash.
  struct Case {
    std::string_view text;
    std::int32_t hash;
  };
  const Case cases[] = {
      {"", 371857150},
      {"a", 372029373},
      {"TestMsg", -1393296469},
      {"MnOnPlayerWon", -627445365},
      {"OnOpenWinUi", -873657027},
      {"三国", -1328056988},
      {"\xF0\x9F\x98\x80x", 1131360249},  // a character outside the basic plane, then "x"
      {std::string_view("ab\0cd", 5), 1093630535},  // stops at the first zero unit
  };
  for (const Case& c : cases) EXPECT_EQ(GetSting2Hash(c.text), c.hash) << c.text;
}

TEST(StringHash, Utf16UnitsAndMalformedInput) {
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
  // The literals are split because a hex escape would take the following "b" as another digit.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), std::u16string(u"a\xFFFD" u"b"));
  EXPECT_EQ(Utf8ToUtf16("\xE4\xB8"), std::u16string(u"\xFFFD\xFFFD")) << "a cut sequence";
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), std::u16string(u"\xFFFD\xFFFD")) << "an overlong form";
}

TEST(MessageName, ConstantsAreTheHashesOfTheirTexts) {
  EXPECT_EQ(MessageName::MN_TEST_MSG, GetSting2Hash("TestMsg"));
  EXPECT_EQ(MessageName::MnOnPlayerWon, -627445365);
  // The constant's name differs from its text here; the text alone determines the value.
  EXPECT_EQ(MessageName::OnUpdateGameBattleData2Ui, GetSting2Hash("OnUIUpdateScoreFromGameBattleData"));
  EXPECT_EQ(MessageName::OnOpenEndGameAwardPopup, GetSting2Hash("OpenEndGameAwardPopup"));
  const auto all = MessageName::All();
  // A new constant changes this count.
  ASSERT_EQ(all.size(), 18u);
  std::set<std::int32_t> distinct;
  for (const auto& [name, value] : all) distinct.insert(value);
  // Equal values would make two messages indistinguishable by identifier.
  EXPECT_EQ(distinct.size(), all.size());
  EXPECT_EQ(all[2].first, "MnOnPlayerWon");
}

}  // namespace
}  // namespace kingdoms
