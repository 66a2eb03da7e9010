// Composite formatting: the one message format of the system, used by every log line and message.
//
// A format is text with items "{index}", "{index,alignment}", "{index:spec}" and
// "{index,alignment:spec}"; "{{" and "}}" stand for one literal brace. Blanks are allowed after the
// index and around the alignment ("{0 , -5}"). The index picks an argument (0-based). A positive
// alignment right-aligns the item in a field of that many characters (code points), a negative
// one left-aligns it; longer items are not cut.
//
// Specs (letter case picks the case of hex digits and of the exponent letter):
//   (none), G/g   integers as they are; floating point in the shortest text that reads back to the
//                 same value. Positional form while the decimal exponent e of the first digit is
//                 in -5 < e < max(digits, 15) (7 for float), otherwise "d.dddE+XX" (at least two
//                 exponent digits): 0.5 -> "0.5", 3.0 -> "3", 1e-5 -> "1E-05", 1e15 -> "1E+15".
//                 Float arguments use float's shortest text (0.1f -> "0.1").
//   Gn            n significant digits, same layout rule with the limit n (n = 0: as without n).
//   Dn            integers only: at least n digits, zero-padded after the minus sign ("-005").
//   Xn            integers only: hex, at least n digits; a negative integer is written as the two's
//                 complement of its type: 32 bits for types up to 32 bits, 64 bits for 64-bit types.
//   Fn            fixed point with n decimals (default 2).
//   Nn            like F, with "," between thousands (default 2 decimals).
//   En            "d.ddddddE+ddd": n decimals (default 6), at least three exponent digits.
//   Pn            the value times 100 with n decimals (default 2), thousands separated, then "%".
// n is 0..99. Floating point is rounded half away from zero on its exact binary value
// (2.5:F0 -> "3", 0.125:F2 -> "0.13", 1.005:F2 -> "1.00"), and keeps its sign when it rounds to
// zero (-0.001:F2 -> "-0.00"). NaN and infinities are "NaN", "Infinity", "-Infinity".
// Booleans are "True"/"False", strings are copied; both take no spec. An absent (null) argument
// is empty text whatever its spec.
//
// Errors: an index beyond the arguments, an unclosed or stray brace, a malformed item, or a spec
// that does not apply to its argument makes the whole format fail: the result is absent, and
// nothing is thrown.
//
// Thread-safety: every function here is pure and may be called from any thread.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kingdoms {

template <typename T>
concept FormatCharacter = std::same_as<T, char> || std::same_as<T, wchar_t> ||
                          std::same_as<T, char8_t> || std::same_as<T, char16_t> ||
                          std::same_as<T, char32_t>;

template <typename T>
concept FormatInteger = std::integral<T> && !std::same_as<T, bool> && !FormatCharacter<T>;

// One argument of a composite format, built implicitly from a C++ value. It refers to the text it
// was built from without copying it, so it must not outlive that text: build it in the call.
// Characters are refused at compile time (is 'A' a letter or 65?); so are pointers other than
// C strings (a null C string is an absent argument).
class FormatArg {
 public:
  enum class Kind : std::uint8_t { kNull, kSigned, kUnsigned, kDouble, kFloat, kBool, kString };

  FormatArg() noexcept {}
  FormatArg(std::nullptr_t) noexcept {}
  FormatArg(std::nullopt_t) noexcept {}

  template <FormatInteger T>
  FormatArg(T value) noexcept : narrow_(sizeof(T) <= 4) {
    if constexpr (std::signed_integral<T>) {
      kind_ = Kind::kSigned;
      signed_ = value;
    } else {
      kind_ = Kind::kUnsigned;
      unsigned_ = value;
    }
  }
  template <std::same_as<bool> T>
  FormatArg(T value) noexcept : kind_(Kind::kBool), bool_(value) {}
  template <FormatCharacter T>
  FormatArg(T value) = delete;

  FormatArg(float value) noexcept : kind_(Kind::kFloat), float_(value) {}
  FormatArg(double value) noexcept : kind_(Kind::kDouble), double_(value) {}

  FormatArg(std::string_view text) noexcept : kind_(Kind::kString), text_{text.data(), text.size()} {}
  FormatArg(const std::string& text) noexcept : FormatArg(std::string_view(text)) {}
  FormatArg(const char* text) noexcept {
    if (text != nullptr) *this = FormatArg(std::string_view(text));
  }

  template <typename T>
  FormatArg(const std::optional<T>& value) noexcept {
    if (value.has_value()) *this = FormatArg(*value);
  }

  Kind ArgKind() const { return kind_; }
  // True when an integer came from a type of at most 32 bits.
  bool IsNarrow() const { return narrow_; }
  // Each REQUIRES: ArgKind() is the matching kind.
  std::int64_t AsSigned() const { return signed_; }
  std::uint64_t AsUnsigned() const { return unsigned_; }
  double AsDouble() const { return double_; }
  float AsFloat() const { return float_; }
  bool AsBool() const { return bool_; }
  std::string_view AsString() const { return {text_.data, text_.size}; }

 private:
  struct Text {
    const char* data;
    std::size_t size;
  };

  Kind kind_ = Kind::kNull;
  bool narrow_ = false;
  union {
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_;
    double double_;
    float float_;
    bool bool_;
    Text text_;
  };
};

// Appends `format` with `args` substituted to `out`. On a formatting error returns false and
// leaves `out` as it was. Callers reuse `out` to avoid allocations.
bool AppendComposite(std::string& out, std::string_view format, std::span<const FormatArg> args);

// The formatted text, or absent on a formatting error. The entry point for fuzzing.
std::optional<std::string> FormatComposite(std::string_view format, std::span<const FormatArg> args);

// FormatComposite with the arguments given in the call: Format("{0:D2}:{1}", 7, name).
template <typename... Args>
std::optional<std::string> Format(std::string_view format, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatComposite(format, list);
}

}  // namespace kingdoms
