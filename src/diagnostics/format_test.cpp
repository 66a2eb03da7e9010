/*
 * Pins down the composite formatter in three ways. A table pairs formats and arguments with the
 * exact text, or with a refusal, and runs through FormatComposite. A second test reuses one buffer
 * with AppendComposite, to show that output is added behind existing text and that a failure adds
 * nothing. The last feeds cut-off and random formats to both entry points and requires them to
 * agree, since no expected text can be listed for such input.
 */
#include "diagnostics/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kingdoms {
namespace {

struct Case {
  const char* format;
  // The element type matters as well as the value: std::int16_t{-2} is expected as eight hex
  // digits, and std::int64_t{-1} as sixteen. Text arguments are only referred to, so a row may use
  // literals or strings that outlive the table.
  std::vector<FormatArg> args;
  std::optional<std::string> expected;  // absent: the format must be refused
};

// At namespace scope because FormatArg keeps a pointer into the string. A temporary std::string
// written in the table would be destroyed once the table is built, before the loop formats the
// row.
const std::string kOwned = "owned";
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FormatCompositeTest, FormatsEveryFormatStringAlignmentAndEscapeAndRefusesMismatches) {
  // Several rows sit on either side of a limit. 1e15 has one digit and exponent 15, which is not
  // below 15, so it takes the exponent form; 1234567890123456.0 has the same exponent but 16
  // digits, which raises the limit to 16 and keeps it positional. For float, 1e7f and 16777216.0f
  // do the same around 7 and 8.
  const std::vector<Case> cases = {
      // Text, escapes, indexes.
      {"plain", {}, "plain"},
      {"", {}, ""},
      {"a{{b}}c", {}, "a{b}c"},
      {"{{{0}}}", {5}, "{5}"},
      {"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
      // Alignment counts characters, not bytes; longer items are not cut.
      {"[{0,5}]", {"ab"}, "[   ab]"},
      {"[{0,-5}]", {"ab"}, "[ab   ]"},
      {"[{0,2}]", {"abcd"}, "[abcd]"},
      {"[{0,4}]", {"你好"}, "[  你好]"},
      {"[{0,6:F1}]", {3.14159}, "[   3.1]"},
      {"[{0 , -4 :D2}]", {7}, "[07  ]"},
      {"[{0,6}]", {false}, "[ False]"},
      // D: zero padding after the sign.
      {"{0:D3}", {5}, "005"},
      {"{0:d3}", {-5}, "-005"},
      {"{0:D}", {42}, "42"},
      {"{0:D2}", {123}, "123"},
      {"{0:D}", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"{0:D}", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      // X: two's complement by the argument's type.
      {"{0:X2}", {255}, "FF"},
      {"{0:x4}", {255}, "00ff"},
      {"{0:X}", {-1}, "FFFFFFFF"},
      {"{0:X}", {std::int16_t{-2}}, "FFFFFFFE"},
      {"{0:X}", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"{0:X}", {std::uint8_t{200}}, "C8"},
      // F: rounding half away from zero on the exact value; sign kept when rounding to zero.
      {"{0:F2}", {3.14159}, "3.14"},
      {"{0:F}", {2.0}, "2.00"},
      {"{0:F0}", {2.5}, "3"},
      {"{0:F2}", {0.125}, "0.13"},
      {"{0:F2}", {1.005}, "1.00"},
      {"{0:F0}", {-1.5}, "-2"},
      {"{0:F2}", {-0.001}, "-0.00"},
      {"{0:F2}", {5}, "5.00"},
      {"{0:f1}", {-7}, "-7.0"},
      {"{0:F0}", {1e20}, "100000000000000000000"},
      {"{0:F10}", {0.1f}, "0.1000000015"},
      {"{0:F1}", {0.96}, "1.0"},
      // N: thousands separators.
      {"{0:N}", {1234567.891}, "1,234,567.89"},
      {"{0:N0}", {-1234}, "-1,234"},
      {"{0:N2}", {999.999}, "1,000.00"},
      {"{0:n}", {1234567}, "1,234,567.00"},
      {"{0:N1}", {0.25}, "0.3"},
      // G and the default form: shortest round trip.
      {"{0}", {0.5}, "0.5"},
      {"{0}", {3.0}, "3"},
      {"{0}", {1e-5}, "1E-05"},
      {"{0:g}", {1e-5}, "1e-05"},
      {"{0}", {0.0001}, "0.0001"},
      {"{0}", {1e15}, "1E+15"},
      {"{0}", {123456789012345.0}, "123456789012345"},
      {"{0}", {1234567890123456.0}, "1234567890123456"},
      {"{0}", {0.1 + 0.2}, "0.30000000000000004"},
      {"{0:G}", {1e100}, "1E+100"},
      {"{0}", {-2.5}, "-2.5"},
      {"{0}", {0.0}, "0"},
      {"{0}", {-0.0}, "-0"},
      {"{0}", {std::numeric_limits<double>::max()}, "1.7976931348623157E+308"},
      {"{0}", {std::numeric_limits<double>::denorm_min()}, "5E-324"},
      {"{0}", {0.1f}, "0.1"},
      {"{0}", {1e7f}, "1E+07"},
      {"{0}", {16777216.0f}, "16777216"},
      {"{0}", {1.5e-7f}, "1.5E-07"},
      {"{0:G3}", {1234.5}, "1.23E+03"},
      {"{0:G5}", {1.5}, "1.5"},
      {"{0:G0}", {0.5}, "0.5"},
      {"{0}", {1000}, "1000"},
      {"{0:G2}", {1234}, "1.2E+03"},
      {"{0:G}", {-12345}, "-12345"},
      {"{0}", {std::nan("")}, "NaN"},
      {"{0:F2}", {kInf}, "Infinity"},
      {"{0:E}", {-kInf}, "-Infinity"},
      // E: three exponent digits.
      {"{0:E}", {1234.5678}, "1.234568E+003"},
      {"{0:e2}", {1234.5678}, "1.23e+003"},
      {"{0:E2}", {0.0}, "0.00E+000"},
      {"{0:E2}", {12345}, "1.23E+004"},
      {"{0:E2}", {12355}, "1.24E+004"},
      {"{0:E1}", {1.25}, "1.3E+000"},
      {"{0:E0}", {9.5}, "1E+001"},
      {"{0:E1}", {-0.000123}, "-1.2E-004"},
      // P: times 100 by shifting the exact digits.
      {"{0:P}", {0.125}, "12.50%"},
      {"{0:P0}", {0.5}, "50%"},
      {"{0:p}", {1}, "100.00%"},
      {"{0:P2}", {12.345678}, "1,234.57%"},
      {"{0:P1}", {-0.0125}, "-1.3%"},
      // Booleans, strings, absent values.
      {"{0}/{1}", {true, false}, "True/False"},
      {"<{0}|{1}>", {std::string_view("view"), kOwned}, "<view|owned>"},
      {"[{0}]", {static_cast<const char*>(nullptr)}, "[]"},
      {"[{0:D2}]", {nullptr}, "[]"},
      {"[{0,3}]", {std::nullopt}, "[   ]"},
      {"{0}{1}", {std::optional<int>(5), std::optional<int>()}, "5"},
      // Refused: braces, items, indexes, specs.
      {"{", {1}, std::nullopt},
      {"}", {1}, std::nullopt},
      {"a}b", {1}, std::nullopt},
      {"{0", {1}, std::nullopt},
      {"{0,", {1}, std::nullopt},
      {"{0,}", {1}, std::nullopt},
      {"{0,-}", {1}, std::nullopt},
      {"{0,5x}", {1}, std::nullopt},
      {"{0 x}", {1}, std::nullopt},
      {"{0:D2", {1}, std::nullopt},
      {"{0:D2}}", {1}, std::nullopt},
      {"{{0}", {1}, std::nullopt},
      {"{0:{1}}", {1, 2}, std::nullopt},
      {"{x}", {1}, std::nullopt},
      {"{}", {1}, std::nullopt},
      {"{-1}", {1}, std::nullopt},
      {"{1}", {1}, std::nullopt},
      {"{0}", {}, std::nullopt},
      {"{1000000}", {1}, std::nullopt},
      {"[{0,1000000}]", {1}, std::nullopt},
      {"{0:Q}", {1}, std::nullopt},
      {"{0:D100}", {1}, std::nullopt},
      {"{0:F2x}", {1.0}, std::nullopt},
      {"{0: D2}", {1}, std::nullopt},
      {"{0:D2}", {1.5}, std::nullopt},
      {"{0:X}", {2.5f}, std::nullopt},
      {"{0:D}", {"abc"}, std::nullopt},
      {"{0:G}", {true}, std::nullopt},
  };
  for (const Case& c : cases) {
    // All rows share one expectation, so the trace adds the row's format to a failure message.
    SCOPED_TRACE(c.format);
    // Compares optionals, so a refusal and a successful empty result are different outcomes: the
    // row with the empty format needs a present empty string.
    EXPECT_EQ(FormatComposite(c.format, c.args), c.expected);
  }
}

TEST(FormatCompositeTest, AppendsToReusedBufferAndLeavesItUntouchedOnError) {
  std::string out = "keep:";
  EXPECT_TRUE(AppendComposite(out, "{0:D2}", std::vector<FormatArg>{3}));
  EXPECT_EQ(out, "keep:03");
  const std::vector<FormatArg> args{"a", 1};
  // Index 2 is the first one out of range, after two valid items, so text already produced for "a"
  // and 1 must not remain in the buffer.
  EXPECT_FALSE(AppendComposite(out, "{0}{1}{2}", args));
  EXPECT_EQ(out, "keep:03");
  // The temporary string lives until the end of the full expression, which covers the whole call
  // that reads it. 0.25 is exact in binary, so one decimal is a true tie and rounds away from zero
  // to 0.3.
  EXPECT_EQ(Format("{0}={1:F1}", std::string("temporary"), 0.25), "temporary=0.3");
}

// Every prefix of every format and random byte strings: the formatter must refuse or succeed
// cleanly, and a refusal must leave the buffer as it was.
TEST(FormatCompositeTest, PrefixesAndRandomBytesFailCleanly) {
  // Covers each argument kind. The order is tied to the formats below: {1:D5} needs an integer at
  // index 1, and a mismatch there would turn the full format into a refusal that the checks still
  // accept.
  const std::vector<FormatArg> args{42, -7, 3.5, 0.1f, true, "text", nullptr,
                                    std::numeric_limits<std::uint64_t>::max(), 1e300, std::nan("")};
  // Precision 99 is the largest allowed; with 1e300 at index 8, F99 gives 301 integer digits and
  // 99 decimals.
  const std::vector<std::string> formats = {
      "a{0}b{1:D5}c{2:F3}d{3,-8:E2}e{4}f{5,10}g{6:X}h{7:N0}i{8:P1}j{9:G17}",
      "{{{0}}}{{}}{1,3}", "{0:x16}{1:X}{2:N99}{8:F99}{8:E99}{3:G99}",
  };
  auto check = [&](std::string_view format) {
    std::string out = "pre";
    const std::optional<std::string> result = FormatComposite(format, args);
    const bool appended = AppendComposite(out, format, args);
    EXPECT_EQ(appended, result.has_value()) << format;
    // A refusal turns into an empty suffix, so one comparison covers both outcomes: "pre" plus the
    // text, or "pre" alone.
    EXPECT_EQ(out, "pre" + result.value_or("")) << format;
  };
  for (const std::string& format : formats) {
    // The bound is inclusive, so both the empty prefix and the whole format are tried.
    for (size_t n = 0; n <= format.size(); ++n) check(std::string_view(format).substr(0, n));
  }
  // A fixed seed with plain remainders, not library distributions, gives the same formats on each
  // run, so a failure can be repeated.
  std::mt19937 random(12345);
  // Mostly format syntax, so that random strings often come close to valid items. The last three
  // bytes form one UTF-8 character but are drawn singly, which mostly yields broken sequences.
  const std::string alphabet = "{}0123456789,:-. DdXxFfNnGgEePpQ\xe4\xbd\xa0";
  for (int round = 0; round < 20000; ++round) {
    std::string format(random() % 24, ' ');
    for (char& c : format) {
      // About one character in four is an arbitrary byte, zero included; the format is passed with
      // its length, so a zero byte does not end it.
      c = random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    }
    check(format);
    // Without braces there is nothing to substitute or refuse, so here the exact result is known:
    // the input unchanged, even when it is not valid UTF-8.
    if (format.find_first_of("{}") == std::string::npos) {
      EXPECT_EQ(FormatComposite(format, args), format);
    }
  }
}

}  // namespace
}  // namespace kingdoms
