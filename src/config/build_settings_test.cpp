/*
 * Checks that settings survive being written and parsed again, that missing members take their
 * defaults, and that each invalid text gives its exact error. The refusals run from a table of
 * text and expected message.
 */
#include "config/build_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kingdoms {
namespace {

TEST(BuildSettings, RoundTripDefaultsAndRefusals) {
  BuildSettings custom;
  custom.scriptKey = 7;
  // The line breaks must be escaped in the JSON and restored on reading, which a one-line value
  // would not test.
  custom.contentPublicKey = "-----BEGIN PUBLIC KEY-----\nabc\n-----END PUBLIC KEY-----\n";
  std::vector<std::string> errors;
  const auto back = BuildSettings::Parse(custom.ToJson(), errors);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->scriptKey, 7);
  EXPECT_EQ(back->contentPublicKey, custom.contentPublicKey);
  EXPECT_EQ(back->defaultStartupUrl, custom.defaultStartupUrl);

  const auto partial = BuildSettings::Parse(R"({"defaultLoginServer": "10.0.0.1:7000"})", errors);
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->defaultLoginServer, "10.0.0.1:7000");
  EXPECT_EQ(partial->scriptKey, BuildSettings{}.scriptKey);
  // Both parses above share this list, so one check covers them.
  EXPECT_TRUE(errors.empty());

  struct Case {
    const char* json;
    const char* error;
  };
  // "[1]" is valid JSON of the wrong kind and "{" is cut short, yet both give the same message.
  // 256 is the first value above the allowed range.
  for (const Case& c : {Case{"[1]", "build settings are not a JSON object"},
                        Case{"{", "build settings are not a JSON object"},
                        Case{R"({"scriptKey": 256})", "scriptKey must be an integer from 0 to 255"},
                        Case{R"({"scriptKey": "5"})", "scriptKey must be an integer from 0 to 255"},
                        Case{R"({"contentPublicKey": 5})", "contentPublicKey must be a string"}}) {
    // Parse appends to the list, so without clearing it the exact match below would also see the
    // previous case's error.
    errors.clear();
    EXPECT_FALSE(BuildSettings::Parse(c.json, errors).has_value()) << c.json;
    EXPECT_THAT(errors, ::testing::ElementsAre(c.error)) << c.json;
  }
}

}  // namespace
}  // namespace kingdoms
