/*
 * Checks that indexing creates a missing first key while ContainsKey leaves the map as it was,
 * using sizes to make any added entry visible.
 */
#include "diagnostics/multi_key_dictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace kingdoms {
namespace {

TEST(MultiKeyDictionaryTest, IndexingAddsEmptyInnerMapButContainsKeyAddsNothing) {
  MultiKeyDictionary<std::string, int, std::string> names;
  EXPECT_FALSE(names.ContainsKey("unit", 1));
  EXPECT_TRUE(names.empty());

  // The read alone leaves "unit" with an empty inner map, so the size becomes 1.
  EXPECT_TRUE(names["unit"].empty());
  EXPECT_EQ(names.size(), 1u);
  EXPECT_FALSE(names.ContainsKey("unit", 1));

  names["unit"][1] = "archer";
  names["hero"][7] = "general";
  EXPECT_TRUE(names.ContainsKey("unit", 1));
  EXPECT_FALSE(names.ContainsKey("unit", 7));
  EXPECT_FALSE(names.ContainsKey("building", 1));
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names["hero"][7], "general");
}

}  // namespace
}  // namespace kingdoms
