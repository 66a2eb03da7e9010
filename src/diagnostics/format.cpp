#include "diagnostics/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace kingdoms {
namespace {

// Limits on numbers inside an item, so that a hostile format cannot ask for a huge field.
constexpr int kMaxIndex = 999999;
constexpr int kMaxAlignment = 999999;
constexpr int kMaxPrecision = 99;

// Enough for the longest fixed-point text of a double: 309 integer digits and 99 decimals (the
// "P" form asks for two more).
constexpr int kMaxDigits = 512;

// A number as its decimal digits: value = 0.d1 d2 d3 ... * 10^scale, no leading or trailing zeros
// in `digits`; zero has no digits.
struct Decimal {
  std::array<char, kMaxDigits> digits;
  int count = 0;
  int scale = 0;
  bool negative = false;

  char DigitAt(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

struct Spec {
  char letter = '\0';   // '\0' for no spec
  int precision = -1;   // -1 when not given
};

bool ParseSpec(std::string_view text, Spec& spec) {
  if (text.empty()) return true;
  spec.letter = text[0];
  switch (spec.letter) {
    case 'D': case 'd': case 'X': case 'x': case 'F': case 'f': case 'N': case 'n':
    case 'G': case 'g': case 'E': case 'e': case 'P': case 'p':
      break;
    default:
      return false;
  }
  const std::string_view digits = text.substr(1);
  if (digits.empty()) return true;
  if (digits.size() > 2) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  spec.precision = value;
  return value <= kMaxPrecision;
}

char Upper(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter; }
bool IsLower(char letter) { return letter >= 'a' && letter <= 'z'; }

// Drops leading zeros (lowering the scale) and trailing zeros; a number without digits is zero.
void Normalize(Decimal& d) {
  int first = 0;
  while (first < d.count && d.digits[first] == '0') ++first;
  if (first > 0) {
    std::copy(d.digits.begin() + first, d.digits.begin() + d.count, d.digits.begin());
    d.count -= first;
    d.scale -= first;
  }
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  if (d.count == 0) d.scale = 0;
}

// Reads the digits of a non-negative to_chars text, fixed ("123.45") or scientific ("1.2345e+02").
void ParseDigits(std::string_view text, Decimal& d) {
  d.count = 0;
  int pointAt = -1;
  size_t i = 0;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      pointAt = d.count;
    } else {
      d.digits[d.count++] = text[i];
    }
  }
  int exponent = 0;
  if (i < text.size()) std::from_chars(text.data() + i + (text[i + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  d.scale = (pointAt < 0 ? d.count : pointAt) + exponent;
  Normalize(d);
}

void IntegerDigits(std::uint64_t magnitude, bool negative, Decimal& d) {
  const auto end = std::to_chars(d.digits.data(), d.digits.data() + d.digits.size(), magnitude).ptr;
  d.count = static_cast<int>(end - d.digits.data());
  d.scale = d.count;
  d.negative = negative && magnitude != 0;
  Normalize(d);
}

// Keeps the first `keep` digits, rounding the rest half away from zero (the digits are exact).
void RoundDigits(Decimal& d, int keep) {
  if (keep >= d.count) return;
  if (keep < 0) keep = 0;
  if (d.digits[keep] >= '5') {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') --i;
    if (i < 0) {
      d.digits[0] = '1';
      d.count = 1;
      ++d.scale;
      return;
    }
    ++d.digits[i];
    d.count = i + 1;
  } else {
    d.count = keep;
  }
  Normalize(d);
}

// The number of binary digits after the point in the exact value of a finite `v`.
int FractionalBits(double v) {
  int exponent = 0;
  const double mantissa = std::frexp(std::fabs(v), &exponent);
  const auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  if (bits == 0) return 0;
  const int lowest = exponent - 53 + std::countr_zero(bits);
  return lowest < 0 ? -lowest : 0;
}

// A finite double's exact value has exactly k = FractionalBits decimals, the last one a 5. So a
// rounding to f decimals meets a tie exactly when k == f + 1; to_chars breaks ties to even, and
// formatting the next double away from zero instead gives the away-from-zero result.
double AwayFromTie(double magnitude, int decimalsKept) {
  if (decimalsKept >= 0 && FractionalBits(magnitude) == decimalsKept + 1) {
    return std::nextafter(magnitude, std::numeric_limits<double>::infinity());
  }
  return magnitude;
}

bool IsIntegral(double v) { return std::trunc(v) == v; }

void ExactIntegralDigits(double magnitude, Decimal& d) {
  std::array<char, kMaxDigits> buffer;
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                 std::chars_format::fixed, 0).ptr;
  ParseDigits({buffer.data(), static_cast<size_t>(end - buffer.data())}, d);
}

// Digits of `v` rounded to `decimals` places after the point.
void FixedDigits(double v, int decimals, Decimal& d) {
  const double magnitude = std::fabs(v);
  d.negative = std::signbit(v);
  if (IsIntegral(magnitude)) {
    ExactIntegralDigits(magnitude, d);
    return;
  }
  std::array<char, kMaxDigits + 8> buffer;
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                 AwayFromTie(magnitude, decimals), std::chars_format::fixed, decimals).ptr;
  ParseDigits({buffer.data(), static_cast<size_t>(end - buffer.data())}, d);
}

// Digits of `v` rounded to `significant` digits (at least 1).
void SignificantDigits(double v, int significant, Decimal& d) {
  const double magnitude = std::fabs(v);
  d.negative = std::signbit(v);
  if (IsIntegral(magnitude)) {
    ExactIntegralDigits(magnitude, d);
    RoundDigits(d, significant);
    return;
  }
  std::array<char, kMaxDigits> buffer;
  auto print = [&](double value) {
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::scientific, significant - 1).ptr;
    ParseDigits({buffer.data(), static_cast<size_t>(end - buffer.data())}, d);
  };
  print(magnitude);
  // A rounding that carried into a new leading digit went away from zero already, and then the
  // scale is one too big for a tie to be seen.
  const double adjusted = AwayFromTie(magnitude, significant - d.scale);
  if (adjusted != magnitude) print(adjusted);
}

template <typename T>
void ShortestDigits(T v, Decimal& d) {
  d.negative = std::signbit(v);
  std::array<char, 64> buffer;
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(v),
                                 std::chars_format::scientific).ptr;
  ParseDigits({buffer.data(), static_cast<size_t>(end - buffer.data())}, d);
}

void AppendExponent(std::string& out, int exponent, char letter, int minDigits) {
  out += letter;
  out += exponent < 0 ? '-' : '+';
  std::array<char, 8> buffer;
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), exponent < 0 ? -exponent : exponent).ptr;
  const int length = static_cast<int>(end - buffer.data());
  out.append(static_cast<size_t>(std::max(0, minDigits - length)), '0');
  out.append(buffer.data(), end);
}

void AppendGeneral(std::string& out, const Decimal& d, int maxDigits, char exponentLetter) {
  if (d.negative) out += '-';
  int position = d.scale;
  const bool scientific = position > maxDigits || position < -3;
  if (scientific) position = 1;
  int i = 0;
  if (position > 0) {
    for (; position > 0; --position) out += d.DigitAt(i++);
  } else {
    out += '0';
  }
  if (i < d.count || position < 0) {
    out += '.';
    for (; position < 0; ++position) out += '0';
    for (; i < d.count; ++i) out += d.digits[i];
  }
  if (scientific) AppendExponent(out, d.scale - 1, exponentLetter, 2);
}

void AppendFixed(std::string& out, const Decimal& d, int decimals, bool groupThousands) {
  if (d.negative) out += '-';
  if (d.scale > 0) {
    for (int i = 0; i < d.scale; ++i) {
      if (groupThousands && i > 0 && (d.scale - i) % 3 == 0) out += ',';
      out += d.DigitAt(i);
    }
  } else {
    out += '0';
  }
  if (decimals > 0) {
    out += '.';
    for (int k = 0; k < decimals; ++k) out += d.DigitAt(d.scale + k);
  }
}

void AppendScientific(std::string& out, const Decimal& d, int decimals, char exponentLetter) {
  if (d.negative) out += '-';
  out += d.DigitAt(0);
  if (decimals > 0) {
    out += '.';
    for (int k = 1; k <= decimals; ++k) out += d.DigitAt(k);
  }
  AppendExponent(out, d.count == 0 ? 0 : d.scale - 1, exponentLetter, 3);
}

// What a number's digits are rounded to.
enum class Rounding { kDecimals, kSignificantDigits, kShortest };

// Lays out a number by its spec; digitsFor(d, rounding, amount) fills `d`, rounded to `amount`
// decimals or significant digits, or in the shortest round-trip form. Shared by integers and
// floating point. `shortestLimit` is the positional-form limit of the default form.
template <typename MakeDigits>
void AppendNumber(std::string& out, const Spec& spec, int shortestLimit, MakeDigits&& digitsFor) {
  Decimal d;
  const char exponentLetter = IsLower(spec.letter) ? 'e' : 'E';
  switch (Upper(spec.letter)) {
    case 'F':
    case 'N': {
      const int decimals = spec.precision < 0 ? 2 : spec.precision;
      digitsFor(d, Rounding::kDecimals, decimals);
      AppendFixed(out, d, decimals, Upper(spec.letter) == 'N');
      return;
    }
    case 'P': {
      const int decimals = spec.precision < 0 ? 2 : spec.precision;
      digitsFor(d, Rounding::kDecimals, decimals + 2);
      if (d.count > 0) d.scale += 2;
      AppendFixed(out, d, decimals, true);
      out += '%';
      return;
    }
    case 'E': {
      const int decimals = spec.precision < 0 ? 6 : spec.precision;
      digitsFor(d, Rounding::kSignificantDigits, decimals + 1);
      AppendScientific(out, d, decimals, exponentLetter);
      return;
    }
    default: {  // G or none
      if (spec.precision > 0) {
        digitsFor(d, Rounding::kSignificantDigits, spec.precision);
        AppendGeneral(out, d, spec.precision, exponentLetter);
      } else {
        digitsFor(d, Rounding::kShortest, 0);
        AppendGeneral(out, d, std::max(d.count, shortestLimit), exponentLetter);
      }
      return;
    }
  }
}

void AppendPadded(std::string& out, std::string_view digits, int width, bool negative) {
  if (negative) out += '-';
  out.append(static_cast<size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0');
  out += digits;
}

void AppendInteger(std::string& out, const FormatArg& arg, const Spec& spec) {
  const bool isSigned = arg.ArgKind() == FormatArg::Kind::kSigned;
  const bool negative = isSigned && arg.AsSigned() < 0;
  const std::uint64_t bits = isSigned ? static_cast<std::uint64_t>(arg.AsSigned()) : arg.AsUnsigned();
  const std::uint64_t magnitude = negative ? 0 - bits : bits;
  std::array<char, 24> buffer;
  const int width = std::max(spec.precision, 0);
  switch (Upper(spec.letter)) {
    case 'D': {
      const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude).ptr;
      AppendPadded(out, {buffer.data(), static_cast<size_t>(end - buffer.data())}, width, negative);
      return;
    }
    case 'X': {
      const std::uint64_t value = arg.IsNarrow() ? static_cast<std::uint32_t>(bits) : bits;
      const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16).ptr;
      if (spec.letter == 'X') std::transform(buffer.data(), end, buffer.data(), Upper);
      AppendPadded(out, {buffer.data(), static_cast<size_t>(end - buffer.data())}, width, false);
      return;
    }
    case 'F': case 'N': case 'P': case 'E':
      break;
    default:
      if (spec.precision <= 0) {  // the default form: the integer as it is
        if (negative) out += '-';
        out.append(buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude).ptr);
        return;
      }
      break;
  }
  AppendNumber(out, spec, 0, [&](Decimal& d, Rounding rounding, int amount) {
    IntegerDigits(magnitude, negative, d);
    if (rounding == Rounding::kSignificantDigits) RoundDigits(d, amount);
  });
}

template <typename T>
bool AppendFloatingPoint(std::string& out, T value, const Spec& spec) {
  const char letter = Upper(spec.letter);
  if (letter == 'D' || letter == 'X') return false;
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return true;
  }
  constexpr int shortestLimit = std::same_as<T, float> ? 7 : 15;
  AppendNumber(out, spec, shortestLimit, [&](Decimal& d, Rounding rounding, int amount) {
    switch (rounding) {
      case Rounding::kDecimals: FixedDigits(value, amount, d); return;
      case Rounding::kSignificantDigits: SignificantDigits(value, amount, d); return;
      case Rounding::kShortest: ShortestDigits(value, d); return;
    }
  });
  return true;
}

bool AppendArgument(std::string& out, const FormatArg& arg, std::string_view specText) {
  if (arg.ArgKind() == FormatArg::Kind::kNull) return true;
  Spec spec;
  if (!ParseSpec(specText, spec)) return false;
  switch (arg.ArgKind()) {
    case FormatArg::Kind::kSigned:
    case FormatArg::Kind::kUnsigned:
      AppendInteger(out, arg, spec);
      return true;
    case FormatArg::Kind::kDouble:
      return AppendFloatingPoint(out, arg.AsDouble(), spec);
    case FormatArg::Kind::kFloat:
      return AppendFloatingPoint(out, arg.AsFloat(), spec);
    case FormatArg::Kind::kBool:
      if (spec.letter != '\0') return false;
      out += arg.AsBool() ? "True" : "False";
      return true;
    case FormatArg::Kind::kString:
      if (spec.letter != '\0') return false;
      out += arg.AsString();
      return true;
    case FormatArg::Kind::kNull:
      break;
  }
  return true;
}

size_t CodePoints(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The position of the next brace at or after `pos`, or the end.
size_t NextBrace(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] != '{' && text[pos] != '}') ++pos;
  return pos;
}

// Reads a decimal number of at most `limit` at `pos`; false when there is no digit or it is too big.
bool ReadNumber(std::string_view format, size_t& pos, int limit, int& value) {
  if (pos >= format.size() || !IsDigit(format[pos])) return false;
  value = 0;
  while (pos < format.size() && IsDigit(format[pos])) {
    value = value * 10 + (format[pos++] - '0');
    if (value > limit) return false;
  }
  return true;
}

void SkipBlanks(std::string_view format, size_t& pos) {
  while (pos < format.size() && format[pos] == ' ') ++pos;
}

// Formats the item that starts after its "{" at `pos`; leaves `pos` after its "}".
bool AppendItem(std::string& out, std::string_view format, size_t& pos, std::span<const FormatArg> args) {
  int index = 0;
  if (!ReadNumber(format, pos, kMaxIndex, index)) return false;
  SkipBlanks(format, pos);
  int alignment = 0;
  if (pos < format.size() && format[pos] == ',') {
    ++pos;
    SkipBlanks(format, pos);
    const bool left = pos < format.size() && format[pos] == '-';
    if (left) ++pos;
    if (!ReadNumber(format, pos, kMaxAlignment, alignment)) return false;
    if (left) alignment = -alignment;
    SkipBlanks(format, pos);
  }
  std::string_view spec;
  if (pos < format.size() && format[pos] == ':') {
    const size_t close = NextBrace(format, ++pos);
    if (close == format.size() || format[close] == '{') return false;
    spec = format.substr(pos, close - pos);
    pos = close;
  }
  if (pos >= format.size() || format[pos] != '}') return false;
  ++pos;
  if (static_cast<size_t>(index) >= args.size()) return false;

  const size_t fieldStart = out.size();
  if (!AppendArgument(out, args[static_cast<size_t>(index)], spec)) return false;
  const size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
  if (width == 0) return true;
  const size_t length = CodePoints(std::string_view(out).substr(fieldStart));
  if (length < width) {
    if (alignment > 0) {
      out.insert(fieldStart, width - length, ' ');
    } else {
      out.append(width - length, ' ');
    }
  }
  return true;
}

}  // namespace

bool AppendComposite(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  const size_t originalSize = out.size();
  size_t pos = 0;
  while (pos < format.size()) {
    const size_t brace = NextBrace(format, pos);
    out.append(format.substr(pos, brace - pos));
    if (brace == format.size()) break;
    const char c = format[brace];
    const bool doubled = brace + 1 < format.size() && format[brace + 1] == c;
    if (doubled) {
      out += c;
      pos = brace + 2;
      continue;
    }
    pos = brace + 1;
    if (c == '}' || !AppendItem(out, format, pos, args)) {
      out.resize(originalSize);
      return false;
    }
  }
  return true;
}

std::optional<std::string> FormatComposite(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  if (!AppendComposite(out, format, args)) return std::nullopt;
  return out;
}

}  // namespace kingdoms
